#include "services/engine_state_service.h"

#include <exception>
#include <string>

#include "core/debug_log.h"
#include "services/window_helper.h"

namespace quelvar {

bool EngineStateService::tellHost(EngineState state) {
    try {
        const platform::WindowHandle hwnd = WindowHelper::findHostWindow();
        if (hwnd == 0) return false;
        return platform::user32::postMessage(hwnd, WM_ENGINE_STATE, static_cast<std::uintptr_t>(state), 0);
    } catch (...) {
        debugLog("EngineStateService: the engine's state could not be posted: " +
                 describeError(std::current_exception()));
        return false;
    }
}

}  // namespace quelvar
