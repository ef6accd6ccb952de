#include "services/hotkey_gestures.h"

namespace quelvar {

std::string toString(HotkeyTriggerMode mode) {
    switch (mode) {
        case HotkeyTriggerMode::both: return "HotkeyTriggerMode.both";
        case HotkeyTriggerMode::f8Only: return "HotkeyTriggerMode.f8Only";
        case HotkeyTriggerMode::capsLockOnly: return "HotkeyTriggerMode.capsLockOnly";
    }
    return "HotkeyTriggerMode.both";
}

void HotkeyGestures::_clearGesture() {
    _f8WasDown = false;
    _capsWasDown = false;
    _tapCount = 0;
    _handsFreeLocked = false;
    _holdActive = false;
}

void HotkeyGestures::setMode(HotkeyTriggerMode mode) {
    _mode = mode;
    _clearGesture();  // a light still to put out at the release stays so
}

void HotkeyGestures::restart() {
    _clearGesture();
    _f8Read = false;
    _capsLightAtRelease = false;
    _capsDownAtMs = 0;
    _lastCapsReleaseMs = 0;
}

// A hold released or a hands-free dictation stopped by the next press.
void HotkeyGestures::_endCapsGesture(HotkeyActions& actions) {
    _handsFreeLocked = false;
    _holdActive = false;
    _tapCount = 0;
    actions.push(HotkeyAction::stop);
}

HotkeyActions HotkeyGestures::step(HotkeyKeys keys, Millis now) {
    HotkeyActions actions;

    if (watchesF8()) {
        const bool tappedBetweenSteps = _f8Read && keys.f8PressedSinceLastRead;
        _f8Read = true;
        if ((keys.f8Down || tappedBetweenSteps) && !_f8WasDown) {
            // F8 ends any Caps Lock gesture without a stop: the toggle decides.
            _f8WasDown = keys.f8Down;
            _handsFreeLocked = false;
            _holdActive = false;
            _tapCount = 0;
            actions.push(HotkeyAction::toggle);
        } else if (!keys.f8Down && _f8WasDown) {
            _f8WasDown = false;
        }
    } else {
        _f8Read = false;
    }

    if (!watchesCapsLock() && _capsLightAtRelease && !keys.capsDown) {
        // The shortcut changed while the key was held: only its release counts.
        _capsLightAtRelease = false;
        actions.push(HotkeyAction::capsLockOff);
    }
    if (watchesCapsLock()) {
        const bool down = keys.capsDown;
        if (down && !_capsWasDown) {
            _capsWasDown = true;
            _capsDownAtMs = now;
            if (_handsFreeLocked) {
                _capsLightAtRelease = true;
                _endCapsGesture(actions);
                return actions;
            }
            if (now - _lastCapsReleaseMs < _doubleTapMs && _tapCount == 1) {
                _tapCount = 2;
                _handsFreeLocked = true;
                _holdActive = false;
                _capsLightAtRelease = true;
                actions.push(HotkeyAction::start);
                return actions;
            }
            _tapCount = 1;
        } else if (down && _capsWasDown) {
            if (now - _capsDownAtMs >= kHoldMs && !_handsFreeLocked && !_holdActive) {
                _holdActive = true;
                _tapCount = 0;
                _capsLightAtRelease = true;
                actions.push(HotkeyAction::start);
            }
        } else if (!down && _capsWasDown) {
            _capsWasDown = false;
            _lastCapsReleaseMs = now;
            // The press that started or ended a dictation lit the light (a
            // hold or hands-free start always sets the flag).
            const bool lightOff = _capsLightAtRelease;
            _capsLightAtRelease = false;
            if (_holdActive) _endCapsGesture(actions);
            if (lightOff) actions.push(HotkeyAction::capsLockOff);
        }
    }

    // A first tap not followed in time is forgotten.
    if (!_capsWasDown && _tapCount == 1 && now - _lastCapsReleaseMs > _doubleTapMs) _tapCount = 0;
    return actions;
}

}  // namespace quelvar
