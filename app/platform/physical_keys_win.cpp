#include <windows.h>

#include <array>

#include "platform/physical_keys.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

namespace {

// Keys the keyboard itself released while a watch was on. A low-level hook
// is called on the thread that set it, so one watch at a time, on the UI
// thread, needs no lock.
std::array<bool, 256> g_releasedByUser{};
int g_watches = 0;

LRESULT CALLBACK keyboardHook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        if ((key->flags & LLKHF_INJECTED) == 0) {
            const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
            g_releasedByUser[key->vkCode & 0xff] = up;
        }
    }
    return CallNextHookEx(nullptr, code, message, data);
}

}  // namespace

struct PhysicalKeyWatch::State {
    HHOOK hook = nullptr;
};

PhysicalKeyWatch::PhysicalKeyWatch() : _state(std::make_unique<State>()) {
    if (standin::active()) return;
    if (g_watches++ == 0) g_releasedByUser.fill(false);
    _state->hook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHook, GetModuleHandleW(nullptr), 0);
}

PhysicalKeyWatch::~PhysicalKeyWatch() {
    if (standin::active()) return;
    if (_state->hook) UnhookWindowsHookEx(_state->hook);
    --g_watches;
}

bool PhysicalKeyWatch::stillHeld(int vk) const {
    if (standin::active()) return standin::desktop().physicallyDown[vk & 0xff];
    if (!_state->hook) return false;
    return !g_releasedByUser[vk & 0xff];
}

}  // namespace quelvar::platform
