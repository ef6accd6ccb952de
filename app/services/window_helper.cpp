/*
 * Finds the host's main window through the window system on each call, keeping no handle, and
 * posts it the request to show itself.
 */
#include "services/window_helper.h"

#include <string>

#include "host_messages.h"

namespace quelvar {

platform::WindowHandle WindowHelper::getActiveHwnd() { return platform::user32::getActiveWindow(); }

platform::WindowHandle WindowHelper::findHostWindow() {
    // The names are held in their own UTF-16 buffers for the calls.
    const std::wstring className = kMainWindowClass;
    // A null title matches any title, so the class alone decides here.
    if (const platform::WindowHandle found = platform::user32::findWindow(className.c_str(), nullptr)) return found;
    const std::wstring title = kMainWindowTitle;
    return platform::user32::findWindow(nullptr, title.c_str());
}

bool WindowHelper::showHostWindow() {
    try {
        const platform::WindowHandle host = findHostWindow();
        // The zero test comes first: a post to a null handle goes to this thread's queue and could
        // report success.
        return host != 0 && platform::user32::postMessage(host, WM_SHOW_MAIN_WINDOW, 0, 0);
    } catch (...) {
        return false;
    }
}

}  // namespace quelvar
