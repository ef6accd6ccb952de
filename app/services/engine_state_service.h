#pragma once
// The module's side of the tray icon's engine state: posts WM_ENGINE_STATE
// to the host's main window, which names the state in the icon's tooltip.
#include "host_messages.h"
#include "platform/user32.h"

namespace quelvar {

class EngineStateService {
public:
    // Posts the state to the host's main window (found by its class, shown
    // or not). False when there is no such window or the post failed; the
    // caller tells the state again at its next change of mind. Never fails.
    static bool tellHost(EngineState state);
};

}  // namespace quelvar
