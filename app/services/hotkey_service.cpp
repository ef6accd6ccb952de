#include "services/hotkey_service.h"

#include <exception>

#include "constants/app_storage.h"
#include "platform/stack_trace.h"

namespace quelvar {

using platform::kKeyDownBit;
using platform::kKeyEventKeyUp;
using platform::kToggledBit;
using platform::kVkCapital;
using platform::kVkF8;

std::string toString(HotkeyTriggerMode mode) {
    switch (mode) {
        case HotkeyTriggerMode::both: return "HotkeyTriggerMode.both";
        case HotkeyTriggerMode::f8Only: return "HotkeyTriggerMode.f8Only";
        case HotkeyTriggerMode::capsLockOnly: return "HotkeyTriggerMode.capsLockOnly";
    }
    return "HotkeyTriggerMode.both";
}

LazyValue<HotkeyTriggerMode> HotkeyService::_triggerMode{&HotkeyService::_loadTriggerMode};
LazyValue<Millis> HotkeyService::_doubleTapThresholdMs{&HotkeyService::_loadDoubleTapThreshold};
TimerId HotkeyService::_pollTimer = 0;
std::shared_ptr<const HotkeyService::Callbacks> HotkeyService::_callbacks;
Loop* HotkeyService::_pollLoop = nullptr;
bool HotkeyService::_f8WasDown = false;
bool HotkeyService::_capsWasDown = false;
Millis HotkeyService::_capsDownAtMs = 0;
Millis HotkeyService::_lastCapsReleaseMs = 0;
int HotkeyService::_tapCount = 0;
bool HotkeyService::_handsFreeLocked = false;
bool HotkeyService::_holdActive = false;
platform::LibraryHandle HotkeyService::_user32 = nullptr;
platform::user32::GetAsyncKeyStateFn HotkeyService::_getAsyncKeyState = nullptr;
platform::user32::GetKeyStateFn HotkeyService::_getKeyState = nullptr;
platform::user32::KeybdEventFn HotkeyService::_keybdEvent = nullptr;

HotkeyTriggerMode HotkeyService::triggerModeFromSetting(const std::optional<Json>& value) {
    if (!value || !value->is_string()) return HotkeyTriggerMode::both;
    const std::string& text = value->get_ref<const std::string&>();
    if (text == "F8 only" || text == "f8Only") return HotkeyTriggerMode::f8Only;
    if (text == "Caps Lock only" || text == "capsLockOnly") return HotkeyTriggerMode::capsLockOnly;
    return HotkeyTriggerMode::both;
}

Millis HotkeyService::doubleTapThresholdFromText(const std::string& text) {
    if (text.find("250") != std::string::npos) return 250;
    if (text.find("600") != std::string::npos) return 600;
    return 400;
}

Millis HotkeyService::doubleTapThresholdFromSetting(const std::optional<Json>& value) {
    if (!value || !value->is_string()) return 400;
    return doubleTapThresholdFromText(value->get_ref<const std::string&>());
}

HotkeyTriggerMode HotkeyService::_loadTriggerMode() {
    try {
        return triggerModeFromSetting(AppStorage::readSettingValue("primaryTrigger"));
    } catch (...) {
        return HotkeyTriggerMode::both;
    }
}

Millis HotkeyService::_loadDoubleTapThreshold() {
    try {
        return doubleTapThresholdFromSetting(AppStorage::readSettingValue("doubleTapSpeed"));
    } catch (...) {
        return 400;
    }
}

void HotkeyService::applyTriggerMode(HotkeyTriggerMode mode) {
    _triggerMode = mode;
    _capsWasDown = false;
    _handsFreeLocked = false;
    _holdActive = false;
    _f8WasDown = false;
    _tapCount = 0;
}

Task<void> HotkeyService::init(Callback onStart, Callback onStop, Callback onToggle) {
    AppStorage::log("Native HotkeyService.init starting...");
    const char* step = "stop";
    try {
        stop();
        step = "reset";
        _capsWasDown = false;
        _capsDownAtMs = 0;
        _lastCapsReleaseMs = 0;
        _tapCount = 0;
        _handsFreeLocked = false;
        _holdActive = false;
        _f8WasDown = false;
        step = "startTimer";
        Loop& loop = Loop::current();
        _callbacks = std::make_shared<const Callbacks>(
            Callbacks{std::move(onStart), std::move(onStop), std::move(onToggle)});
        // The closure captures nothing, so a loop that copies it for every
        // tick of a periodic timer never allocates.
        _pollTimer = loop.startTimer(kPollMs, [] { _tick(); }, true);
        _pollLoop = &loop;
        AppStorage::log("Native HotkeyService.init OK (Kestrane Caps Lock Engine active)");
    } catch (const std::exception& e) {
        _logInitError(e.what(), step);
    } catch (...) {
        _logInitError("unknown error", step);
    }
    return readyTask();
}

// The error, a line break and the stack: C++ exceptions carry no stack, so
// the step that failed leads the stack taken where the error was caught.
void HotkeyService::_logInitError(const std::string& error, const char* step) {
    std::string trace;
    try {
        trace = platform::currentStackTrace(1);
        while (!trace.empty() && trace.back() == '\n') trace.pop_back();
    } catch (...) {
    }
    AppStorage::log("Native HotkeyService ERROR: " + error + "\n" + "  at HotkeyService.init (" + step + ")" +
                    (trace.empty() ? "" : "\n" + trace));
}

void HotkeyService::stop() {
    if (_pollTimer != 0 && _pollLoop) _pollLoop->cancelTimer(_pollTimer);
    _pollTimer = 0;
}

void HotkeyService::_tick() {
    // Kept alive through the tick even if a callback calls stop() or init().
    std::shared_ptr<const Callbacks> callbacks = _callbacks;
    if (callbacks) _checkHotkeys(callbacks->onStart, callbacks->onStop, callbacks->onToggle);
}

void HotkeyService::_checkHotkeys(const Callback& onStart, const Callback& onStop, const Callback& onToggle) {
    Loop* loop = _pollLoop ? _pollLoop : (Loop::hasCurrent() ? &Loop::current() : nullptr);
    if (!loop) return;
    _checkHotkeysAt(loop->now(), onStart, onStop, onToggle);
}

void HotkeyService::_checkHotkeysAt(Millis now, const Callback& onStart, const Callback& onStop,
                                    const Callback& onToggle) {
    try {
        _checkHotkeysUnguarded(now, onStart, onStop, onToggle);
    } catch (...) {
        // The tick ends here; the next one runs normally.
    }
}

void HotkeyService::_checkHotkeysUnguarded(Millis now, const Callback& onStart, const Callback& onStop,
                                           const Callback& onToggle) {
    const HotkeyTriggerMode mode = _triggerMode.get();
    const Millis threshold = _doubleTapThresholdMs.get();

    if (mode == HotkeyTriggerMode::both || mode == HotkeyTriggerMode::f8Only) {
        auto getAsyncKeyState = platform::bindUser32(_user32, _getAsyncKeyState, "GetAsyncKeyState");
        const bool down = (getAsyncKeyState(kVkF8) & kKeyDownBit) != 0;
        if (down && !_f8WasDown) {
            _f8WasDown = true;
            _handsFreeLocked = false;
            _holdActive = false;
            _tapCount = 0;
            if (onToggle) onToggle();
        } else if (!down && _f8WasDown) {
            _f8WasDown = false;
        }
    }

    if (mode == HotkeyTriggerMode::both || mode == HotkeyTriggerMode::capsLockOnly) {
        auto getAsyncKeyState = platform::bindUser32(_user32, _getAsyncKeyState, "GetAsyncKeyState");
        const bool down = (getAsyncKeyState(kVkCapital) & kKeyDownBit) != 0;
        if (down && !_capsWasDown) {
            _capsWasDown = true;
            _capsDownAtMs = now;
            if (_handsFreeLocked) {
                _endCapsGesture(onStop);
                return;
            }
            if (now - _lastCapsReleaseMs < threshold && _tapCount == 1) {
                _tapCount = 2;
                _handsFreeLocked = true;
                _holdActive = false;
                if (onStart) onStart();
                _ensureCapsLockOff();
                return;
            }
            _tapCount = 1;
        } else if (down && _capsWasDown) {
            if (now - _capsDownAtMs >= kHoldMs && !_handsFreeLocked && !_holdActive) {
                _holdActive = true;
                _tapCount = 0;
                if (onStart) onStart();
                _ensureCapsLockOff();
            }
        } else if (!down && _capsWasDown) {
            _capsWasDown = false;
            _lastCapsReleaseMs = now;
            if (_holdActive) {
                _endCapsGesture(onStop);
            } else if (_handsFreeLocked) {
                _ensureCapsLockOff();
            }
        }
    }

    if (!_capsWasDown && _tapCount == 1 && now - _lastCapsReleaseMs > threshold) _tapCount = 0;
}

// A hold released or a hands-free dictation stopped by the next press.
void HotkeyService::_endCapsGesture(const Callback& onStop) {
    _handsFreeLocked = false;
    _holdActive = false;
    _tapCount = 0;
    if (onStop) onStop();
    _ensureCapsLockOff();
}

void HotkeyService::_ensureCapsLockOff() {
    try {
        auto getKeyState = platform::bindUser32(_user32, _getKeyState, "GetKeyState");
        if ((getKeyState(kVkCapital) & kToggledBit) == 0) return;
        auto keybdEvent = platform::bindUser32(_user32, _keybdEvent, "keybd_event");
        keybdEvent(static_cast<std::uint8_t>(kVkCapital), 0, 0, 0);
        keybdEvent(static_cast<std::uint8_t>(kVkCapital), 0, kKeyEventKeyUp, 0);
    } catch (...) {
    }
}

void HotkeyService::_resetForTests() {
    _pollTimer = 0;
    _callbacks.reset();
    _pollLoop = nullptr;
    _triggerMode.unload();
    _doubleTapThresholdMs.unload();
    _f8WasDown = false;
    _capsWasDown = false;
    _capsDownAtMs = 0;
    _lastCapsReleaseMs = 0;
    _tapCount = 0;
    _handsFreeLocked = false;
    _holdActive = false;
    _user32 = nullptr;
    _getAsyncKeyState = nullptr;
    _getKeyState = nullptr;
    _keybdEvent = nullptr;
}

}  // namespace quelvar
