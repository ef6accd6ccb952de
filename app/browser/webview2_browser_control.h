#pragma once
// The WebView2 backend of the browser control (Windows). The runtime is found
// through Microsoft's WebView2Loader.dll, loaded only from the program's own
// folder by its full path. Natively there is no runtime.
#include <memory>
#include <optional>
#include <string>

#include "browser/browser_control.h"
#include "core/loop.h"

namespace quelvar {

// The installed runtime's version, or none (also when the loader is missing).
std::optional<std::string> webView2RuntimeVersion();

// True when WebView2Loader.dll was loaded from the program's folder and has
// the two functions used here.
bool webView2LoaderLoaded();

// The control placed in `parentWindow` (an HWND); null natively.
std::unique_ptr<BrowserControl> createWebView2Control(Loop& loop, void* parentWindow);

}  // namespace quelvar
