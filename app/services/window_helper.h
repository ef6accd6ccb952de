#pragma once
// The host's main window, which the floating-bar and tray clients talk to:
// found by its class (then its title) whether it is shown or hidden, or the
// active window of the module's thread.
#include "platform/user32.h"

namespace quelvar {

class WindowHelper {
public:
    // The active window of the calling thread, or 0. Throws when
    // GetActiveWindow cannot be bound.
    static platform::WindowHandle getActiveHwnd();

    // The host's main window by its class name, else by its title, or 0.
    // Throws when FindWindowW cannot be bound.
    static platform::WindowHandle findHostWindow();

    // Asks the host to show and raise its main window (hidden in the tray
    // or not). False when the window was not found or the post refused;
    // never throws.
    static bool showHostWindow();
};

}  // namespace quelvar
