/*
 * Turns bar states into window messages for the host window, and lets states other than hidden
 * through only while the preference is on. Both show and hide end in _send, which gets the window
 * from _getHwnd and logs a failed post instead of throwing it. The preference is loaded at its
 * first read and replaced by either setter path.
 */
#include "services/hud_service.h"

#include <string>

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "host_messages.h"
#include "services/window_helper.h"

namespace quelvar {

platform::WindowHandle HudService::_hwnd = 0;
LazyValue<bool> HudService::_enabled{&HudService::_loadEnabled};

bool HudService::_loadEnabled() { return AppSettings::read().showFloatingHUD; }

void HudService::show(HudState state) {
    if (state == HudState::hidden) hide();
    else if (_enabled.get()) _send(static_cast<int>(state));
}

void HudService::hide() { _send(static_cast<int>(HudState::hidden)); }

void HudService::setEnabled(bool value) {
    _enabled = value;
    try {
        AppStorage::writeSetting(settingKeys::showFloatingHUD, value);
    } catch (...) {
        // The preference then holds for this run only.
    }
    if (!value) hide();
}

void HudService::onSettingsChanged(const AppSettings& settings) {
    // A preference not read yet counts as on: loading it here could already give the new value,
    // and the hide would be skipped.
    const bool was = _enabled.loaded() ? _enabled.get() : true;
    _enabled = settings.showFloatingHUD;
    if (was && !settings.showFloatingHUD) hide();
}

void HudService::setHwnd(platform::WindowHandle hwnd) { _hwnd = hwnd; }

platform::WindowHandle HudService::_getHwnd() {
    // A handle once found is reused until setHwnd or the test reset changes it; 0 means search
    // again.
    if (_hwnd != 0) return _hwnd;
    try {
        _hwnd = WindowHelper::findHostWindow();
    } catch (...) {
        // Not bound: nothing is shown this time; the next state looks again.
    }
    return _hwnd;
}

void HudService::_send(int state) {
    try {
        const platform::WindowHandle hwnd = _getHwnd();
        if (hwnd == 0) return;
        platform::user32::postMessage(hwnd, WM_HUD_STATE, static_cast<std::uintptr_t>(state), 0);
    } catch (...) {
        debugLog("HudService: the bar's state could not be posted: " + describeError(std::current_exception()));
    }
}

void HudService::_resetForTests() {
    _hwnd = 0;
    _enabled.unload();
}

}  // namespace quelvar
