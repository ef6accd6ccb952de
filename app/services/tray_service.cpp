#include "services/tray_service.h"

#include <exception>
#include <string>

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "host_messages.h"
#include "services/window_helper.h"

namespace quelvar {

bool TrayService::getKeepInTray() { return AppSettings::read().keepInTray; }

void TrayService::setKeepInTray(bool value) {
    try {
        AppStorage::writeSetting("keepInTray", value);
    } catch (...) {
        debugLog("TrayService persist error: " + describeError(std::current_exception()));
    }
    try {
        // The host's main window by its class, shown or not: at a start from
        // the Run value the window is hidden and no window is active, and
        // the host must still learn the stored preference.
        const platform::WindowHandle hwnd = WindowHelper::findHostWindow();
        if (hwnd == 0) {
            debugLog("TrayService: the host's window was not found; the preference applies at its next start");
            return;
        }
        platform::user32::postMessage(hwnd, WM_KEEP_IN_TRAY, value ? 1 : 0, 0);
    } catch (...) {
        debugLog("TrayService post message error: " + describeError(std::current_exception()));
    }
}

}  // namespace quelvar
