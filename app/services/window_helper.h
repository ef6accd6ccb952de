#pragma once
// The active window of the module's thread: the host's main window while it
// is active, which the floating-bar and tray clients talk to.
#include "platform/user32.h"

namespace quelvar {

class WindowHelper {
public:
    // The active window of the calling thread, or 0. Throws when
    // GetActiveWindow cannot be bound.
    static platform::WindowHandle getActiveHwnd();
};

}  // namespace quelvar
