#include "services/hotkey_gestures.h"

namespace quelvar {

std::string toString(HotkeyTriggerMode mode) {
    switch (mode) {
        case HotkeyTriggerMode::both: return "HotkeyTriggerMode.both";
        case HotkeyTriggerMode::f8Only: return "HotkeyTriggerMode.f8Only";
        case HotkeyTriggerMode::capsLockOnly: return "HotkeyTriggerMode.capsLockOnly";
        case HotkeyTriggerMode::custom: return "HotkeyTriggerMode.custom";
    }
    return "HotkeyTriggerMode.both";
}

void HotkeyGestures::_clearGesture() {
    _f8WasDown = false;
    _capsWasDown = false;
    _tapCount = 0;
    _handsFreeLocked = false;
    _holdActive = false;
    _pressStartedHandsFree = false;
    _stoodDown = false;
}

void HotkeyGestures::setMode(HotkeyTriggerMode mode) {
    _mode = mode;
    _clearGesture();  // a light still to put out at the release stays so
}

void HotkeyGestures::setCustomTrigger(const HotkeyTrigger& trigger) {
    _custom = trigger;
    _clearGesture();
}

void HotkeyGestures::restart() {
    _clearGesture();
    _f8Read = false;
    _capsRead = false;
    _correctionEchoReads = 0;
    _capsLightAtRelease = false;
    _capsDownAtMs = 0;
    _lastCapsReleaseMs = 0;
    _settling = false;
}

void HotkeyGestures::restartAfterAway() {
    restart();
    _settling = true;
}

// A hold released or a hands-free dictation stopped by the next press.
void HotkeyGestures::_endCapsGesture(HotkeyActions& actions) {
    _handsFreeLocked = false;
    _holdActive = false;
    _tapCount = 0;
    actions.push(HotkeyAction::stop);
}

bool HotkeyGestures::_capsPressed(Millis now, HotkeyActions& actions) {
    _capsWasDown = true;
    _capsDownAtMs = now;
    _pressStartedHandsFree = false;
    _stoodDown = false;
    if (_handsFreeLocked) {
        _capsLightAtRelease = _holdIsCaps();
        _endCapsGesture(actions);
        return true;
    }
    if (now - _lastCapsReleaseMs < _doubleTapMs && _tapCount == 1) {
        _tapCount = 2;
        _handsFreeLocked = true;
        _holdActive = false;
        _pressStartedHandsFree = true;
        _capsLightAtRelease = _holdIsCaps();
        actions.push(HotkeyAction::start);
        return true;
    }
    // A first tap that waited too long (its expiry had not run yet) was a
    // single press.
    if (_tapCount == 1 && _tapToggles()) actions.push(HotkeyAction::toggle);
    _tapCount = 1;
    return false;
}

void HotkeyGestures::_standDown(HotkeyActions& actions) {
    _stoodDown = true;
    if (_holdActive || _pressStartedHandsFree) actions.push(HotkeyAction::cancel);
    if (_pressStartedHandsFree) _handsFreeLocked = false;
    _holdActive = false;
    _pressStartedHandsFree = false;
    _tapCount = 0;
    // The light stays as the user's own presses left it.
    _capsLightAtRelease = false;
}

void HotkeyGestures::_capsReleased(Millis now, HotkeyActions& actions) {
    _capsWasDown = false;
    _lastCapsReleaseMs = now;
    _pressStartedHandsFree = false;
    if (_stoodDown) {
        _stoodDown = false;
        return;  // the key was part of a combination: nothing more of it
    }
    // The press that started or ended a dictation lit the light (a hold or
    // hands-free start always sets the flag).
    const bool lightOff = _capsLightAtRelease;
    _capsLightAtRelease = false;
    if (_holdActive) _endCapsGesture(actions);
    if (lightOff) actions.push(HotkeyAction::capsLockOff);
}

HotkeyActions HotkeyGestures::step(HotkeyKeys keys, Millis now) {
    HotkeyActions actions;

    if (_settling) {
        if ((watchesF8() && keys.f8Down) || (watchesCapsLock() && keys.capsDown)) return actions;
        // Every key up: from here on presses count (the "went down since"
        // marks of this read are not fresh, as after any restart).
        _settling = false;
    }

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
    if (watchesCapsLock() || watchesCustom()) {
        const bool custom = watchesCustom();
        const bool down = custom ? keys.customDown : keys.capsDown;
        const bool pressedSince = custom ? keys.customPressedSinceLastRead : keys.capsPressedSinceLastRead;
        // A whole tap between two reads: the key is up, was up at the last
        // read, and went down since. Only a fresh mark counts (the first read
        // may return one left from long before), and the mark of a held key
        // is its auto-repeat, not a new press.
        bool tappedBetweenReads = _capsRead && pressedSince && !down && !_capsWasDown;
        _capsRead = true;
        if (_correctionEchoReads > 0 && !custom) {
            if (tappedBetweenReads || down) {
                // The correction's press, or a real press that the mark of
                // the correction is merged into (the key is down: seen below).
                _correctionEchoReads = 0;
                tappedBetweenReads = false;
            } else {
                --_correctionEchoReads;
            }
        }
        if (tappedBetweenReads) {
            // The press, then its release at once; a press that stopped or
            // started a dictation ends the step as a seen press does.
            const bool endsStep = _capsPressed(now, actions);
            _capsReleased(now, actions);
            if (endsStep) return actions;
        } else if (down && !_capsWasDown) {
            if (keys.otherKeyDown && !_handsFreeLocked) {
                // A key already held with it: a combination, not a gesture
                // (a press that stops hands-free still stops it).
                _capsWasDown = true;
                _capsDownAtMs = now;
                _pressStartedHandsFree = false;
                _standDown(actions);
            } else if (_capsPressed(now, actions)) {
                return actions;
            }
        } else if (down && _capsWasDown) {
            if (keys.otherKeyDown && !_stoodDown) _standDown(actions);
            if (!_stoodDown && now - _capsDownAtMs >= kHoldMs && !_handsFreeLocked && !_holdActive) {
                _holdActive = true;
                _tapCount = 0;
                _capsLightAtRelease = _holdIsCaps();
                actions.push(HotkeyAction::start);
            }
        } else if (!down && _capsWasDown) {
            if (keys.otherKeyDown && !_stoodDown) _standDown(actions);
            _capsReleased(now, actions);
        }
    } else {
        _capsRead = false;
        _correctionEchoReads = 0;
    }

    // A first tap not followed in time is forgotten, or, for a trigger that
    // toggles, was a single press.
    if (!_capsWasDown && _tapCount == 1 && now - _lastCapsReleaseMs > _doubleTapMs) {
        _tapCount = 0;
        if (_tapToggles()) actions.push(HotkeyAction::toggle);
    }
    return actions;
}

}  // namespace quelvar
