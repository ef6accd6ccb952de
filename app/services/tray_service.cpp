#include "services/tray_service.h"

#include <exception>
#include <string>

#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "host_messages.h"
#include "services/window_helper.h"

namespace quelvar {

bool TrayService::getKeepInTray() { return AppStorage::readBool("keepInTray", true); }

void TrayService::setKeepInTray(bool value) {
    try {
        AppStorage::writeSetting("keepInTray", value);
    } catch (...) {
        debugLog("TrayService persist error: " + describeError(std::current_exception()));
    }
    try {
        const platform::WindowHandle hwnd = WindowHelper::getActiveHwnd();
        if (hwnd == 0) return;
        platform::user32::postMessage(hwnd, WM_KEEP_IN_TRAY, value ? 1 : 0, 0);
    } catch (...) {
        debugLog("TrayService post message error: " + describeError(std::current_exception()));
    }
}

}  // namespace quelvar
