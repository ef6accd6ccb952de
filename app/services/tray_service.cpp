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

std::optional<bool> TrayService::_toldHost;

void TrayService::setKeepInTray(bool value) {
    // The host first: the write then tells the observers, and this one
    // finds the host told already.
    _tellHost(value);
    try {
        AppStorage::writeSetting(settingKeys::keepInTray, value);
    } catch (...) {
        debugLog("TrayService persist error: " + describeError(std::current_exception()));
    }
}

void TrayService::onSettingsChanged(const AppSettings& settings) {
    // Also when no post reached the host yet (its window was not there).
    if (_toldHost != settings.keepInTray) _tellHost(settings.keepInTray);
}

void TrayService::_tellHost(bool value) {
    try {
        // The host's main window by its class, shown or not: at a start from
        // the Run value the window is hidden and no window is active, and
        // the host must still learn the stored preference.
        const platform::WindowHandle hwnd = WindowHelper::findHostWindow();
        if (hwnd == 0) {
            debugLog("TrayService: the host's window was not found; the preference applies at its next start");
            return;
        }
        if (platform::user32::postMessage(hwnd, WM_KEEP_IN_TRAY, value ? 1 : 0, 0)) _toldHost = value;
    } catch (...) {
        debugLog("TrayService post message error: " + describeError(std::current_exception()));
    }
}

}  // namespace quelvar
