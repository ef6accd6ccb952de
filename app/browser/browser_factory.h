#pragma once
// Chooses the browser control the main screen uses, in this order: the
// WebView2 control when a WebView2 runtime is installed (inside a
// FallbackBrowserControl that moves to the DevTools backend when WebView2
// cannot start); else a
// Chromium-family browser driven over the DevTools protocol when one is
// found; else a control whose initialize() fails with a text that names
// both. The choice is written to the module's diagnostic log.
#include <memory>

#include "browser/browser_control.h"
#include "core/loop.h"

namespace quelvar {

// `mainWindow` is the host's main window (an HWND on Windows; the WebView2
// control is placed in it). It may be null natively.
std::unique_ptr<BrowserControl> createBrowserControl(Loop& loop, void* mainWindow);

// The text initialize() fails with when neither backend is available.
extern const char* const kNoBrowserError;

}  // namespace quelvar
