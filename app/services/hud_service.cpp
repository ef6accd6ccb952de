#include "services/hud_service.h"

#include <string>

#include "constants/app_storage.h"
#include "host_messages.h"

namespace quelvar {

platform::WindowHandle HudService::_hwnd = 0;
LazyValue<bool> HudService::_enabled{&HudService::_loadEnabled};
platform::LibraryHandle HudService::_user32 = nullptr;
platform::user32::FindWindowWFn HudService::_findWindow = nullptr;
platform::user32::PostMessageWFn HudService::_postMessage = nullptr;

bool HudService::_loadEnabled() { return AppStorage::readBool("showFloatingHUD", true); }

void HudService::showListening() {
    if (_enabled.get()) _send(static_cast<int>(HudState::listening));
}

void HudService::showTranscribing() {
    if (_enabled.get()) _send(static_cast<int>(HudState::transcribing));
}

void HudService::showPasted() {
    if (_enabled.get()) _send(static_cast<int>(HudState::pasted));
}

void HudService::hide() { _send(static_cast<int>(HudState::hidden)); }

void HudService::setEnabled(bool value) {
    _enabled = value;
    try {
        AppStorage::writeSetting("showFloatingHUD", value);
    } catch (...) {
        // The preference then holds for this run only.
    }
    if (!value) hide();
}

void HudService::setHwnd(platform::WindowHandle hwnd) { _hwnd = hwnd; }

platform::WindowHandle HudService::_getHwnd() {
    if (_hwnd != 0) return _hwnd;
    try {
        auto findWindow = platform::bindUser32(_user32, _findWindow, "FindWindowW");
        // The class name is held in its own UTF-16 buffer for the call.
        const std::wstring className = kMainWindowClass;
        auto found = reinterpret_cast<platform::WindowHandle>(findWindow(className.c_str(), nullptr));
        if (found != 0) {
            _hwnd = found;
            return found;
        }
    } catch (...) {
    }
    try {
        auto findWindow = platform::bindUser32(_user32, _findWindow, "FindWindowW");
        const std::wstring title = kMainWindowTitle;
        auto found = reinterpret_cast<platform::WindowHandle>(findWindow(nullptr, title.c_str()));
        if (found != 0) {
            _hwnd = found;
            return found;
        }
    } catch (...) {
    }
    return 0;
}

void HudService::_send(int state) {
    try {
        const platform::WindowHandle hwnd = _getHwnd();
        if (hwnd == 0) return;
        auto postMessage = platform::bindUser32(_user32, _postMessage, "PostMessageW");
        postMessage(reinterpret_cast<void*>(hwnd), WM_HUD_STATE, static_cast<std::uintptr_t>(state), 0);
    } catch (...) {
    }
}

void HudService::_resetForTests() {
    _hwnd = 0;
    _enabled.unload();
    _user32 = nullptr;
    _findWindow = nullptr;
    _postMessage = nullptr;
}

}  // namespace quelvar
