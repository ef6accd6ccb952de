#pragma once
// The hotkey gestures: a Caps Lock hold (hold to talk), a Caps Lock
// double-tap (hands-free until the next press) and F8 (toggle), recognised
// from the keys' physical state at each poll tick. In the custom mode the
// user's own trigger takes Caps Lock's place (hold, double-tap) and, when it
// is not a modifier or Caps Lock, a single press toggles. A hold during
// which another key goes down is no dictation (Caps Lock+A, Right Ctrl+C):
// the gestures stand down, and cancel what the hold had started. The object only decides:
// step() takes the keys and the time and answers what is to be done, in
// order; reading the keys, calling back and switching the Caps Lock light
// off are the caller's (HotkeyService).
#include <array>
#include <cstdint>
#include <string>

#include "constants/app_settings.h"
#include "core/loop.h"

namespace quelvar {

// "HotkeyTriggerMode.both" etc.
std::string toString(HotkeyTriggerMode mode);

// The physical state of the keys at one tick (a key the mode does not watch
// may be left false; it is ignored).
struct HotkeyKeys {
    bool f8Down = false;
    bool capsDown = false;
    // F8 went down since the previous read (GetAsyncKeyState's low bit): a
    // tap shorter than the poll, on a busy thread, still counts.
    bool f8PressedSinceLastRead = false;
    // The same for Caps Lock: a tap that began and ended between two reads.
    bool capsPressedSinceLastRead = false;
    // The custom trigger (all of its keys) is down, and went down since the
    // previous read (or its claim saw a press).
    bool customDown = false;
    bool customPressedSinceLastRead = false;
    // A key other than the hold key's own (and F8 where F8 is watched) is
    // down or went down since the previous read. Read only while the hold
    // key is down or was down at the previous step.
    bool otherKeyDown = false;
};

enum class HotkeyAction : std::uint8_t {
    start,        // a dictation starts (hold or double-tap)
    stop,         // it ends (hold released, hands-free stopped by a press)
    toggle,       // F8
    capsLockOff,  // switch the Caps Lock light off if it is on
    cancel,       // what the hold started is no dictation: abandon it, nothing pasted
};

// What one step asks for, in the order it is to be done. A step asks for at
// most a toggle, a start or a stop, and a correction of the light.
class HotkeyActions {
public:
    static constexpr std::size_t kCapacity = 6;
    void push(HotkeyAction action) { _items[_count++] = action; }
    const HotkeyAction* begin() const { return _items.data(); }
    const HotkeyAction* end() const { return _items.data() + _count; }
    std::size_t size() const { return _count; }
    bool empty() const { return _count == 0; }

private:
    std::array<HotkeyAction, kCapacity> _items{};
    std::uint8_t _count = 0;
};

class HotkeyGestures {
public:
    static constexpr Millis kHoldMs = 220;

    explicit HotkeyGestures(HotkeyTriggerMode mode = HotkeyTriggerMode::both,
                            Millis doubleTapMs = kDefaultDoubleTapMs)
        : _mode(mode), _doubleTapMs(doubleTapMs) {}

    HotkeyTriggerMode mode() const { return _mode; }
    Millis doubleTapThreshold() const { return _doubleTapMs; }
    bool watchesF8() const { return _mode == HotkeyTriggerMode::both || _mode == HotkeyTriggerMode::f8Only; }
    bool watchesCapsLock() const {
        return _mode == HotkeyTriggerMode::both || _mode == HotkeyTriggerMode::capsLockOnly ||
               (_mode == HotkeyTriggerMode::custom && _custom.isCapsLock());
    }
    // The custom trigger is read as HotkeyKeys::customDown (a custom Caps
    // Lock is read as Caps Lock).
    bool watchesCustom() const { return _mode == HotkeyTriggerMode::custom && !_custom.isCapsLock(); }
    const HotkeyTrigger& customTrigger() const { return _custom; }
    // The hold key (Caps Lock or the custom trigger) is down as far as the
    // gestures know: the caller reads the other keys while it is.
    bool holdKeyDown() const { return _capsWasDown; }
    // Caps Lock's release is still awaited to put its light out, whatever the
    // mode: the caller reads the key while this is true.
    bool awaitsCapsRelease() const { return _capsLightAtRelease; }

    // The settings screen's change of shortcut: the new mode and a clean
    // gesture, so a key held across the change is a fresh press and nothing
    // in progress is stopped (no callback). The time stamps stay.
    void setMode(HotkeyTriggerMode mode);
    // The trigger of the custom mode, with a clean gesture like setMode.
    void setCustomTrigger(const HotkeyTrigger& trigger);
    // The largest gap from a release to the next press that still makes a
    // double-tap (exclusive). Takes effect at the next step.
    void setDoubleTapThreshold(Millis ms) { _doubleTapMs = ms; }

    // Forgets every gesture and time stamp (a new poll starts); keeps the
    // mode and the threshold.
    void restart();
    // After the user was away (the session locked, another user, sleep):
    // restart(), and a watched key already down starts nothing; the gestures
    // begin again once every watched key has been read up.
    void restartAfterAway();
    bool settling() const { return _settling; }

    // The caller switched the light off with a synthetic press and release
    // (after a capsLockOff action). That press marks Caps Lock as "went down
    // since the last read" like a real one; the next read that shows only
    // that mark is not taken for a tap.
    void capsCorrectionSent() { _correctionEchoReads = kCorrectionEchoReads; }

    // One tick at monotonic time `now` (milliseconds, never going back).
    // Changes only this object.
    HotkeyActions step(HotkeyKeys keys, Millis now);

    // What is going on, for the tests and the log.
    int pendingTaps() const { return _tapCount; }  // 1: a first tap awaits its second
    bool holding() const { return _holdActive; }    // a hold to talk is on
    bool handsFree() const { return _handsFreeLocked; }
    bool stoodDown() const { return _stoodDown; }

private:
    // Reads after a correction that may still show its press: the first
    // normally does; one more allows for input that is delivered late.
    static constexpr int kCorrectionEchoReads = 2;

    void _clearGesture();
    void _endCapsGesture(HotkeyActions& actions);
    // A Caps Lock press edge; true when it ends the step.
    bool _capsPressed(Millis now, HotkeyActions& actions);
    void _capsReleased(Millis now, HotkeyActions& actions);
    // Another key during the hold: nothing of this press is a gesture.
    void _standDown(HotkeyActions& actions);
    bool _holdIsCaps() const { return !watchesCustom(); }
    bool _tapToggles() const { return watchesCustom() && _custom.tapToggles(); }

    HotkeyTriggerMode _mode;
    HotkeyTrigger _custom;
    Millis _doubleTapMs;
    bool _f8WasDown = false;
    bool _capsWasDown = false;
    Millis _capsDownAtMs = 0;
    Millis _lastCapsReleaseMs = 0;
    int _tapCount = 0;
    bool _handsFreeLocked = false;
    bool _holdActive = false;
    // The press now held started hands-free (a double-tap's second press).
    bool _pressStartedHandsFree = false;
    // Another key went down during the press now held (or just released).
    bool _stoodDown = false;
    // F8 was read at the previous step, so its "went down since" bit is fresh
    // (not left from before the poll started or from a mode without F8).
    bool _f8Read = false;
    // The same for Caps Lock's.
    bool _capsRead = false;
    // Reads left in which a lone "went down since" mark of Caps Lock is the
    // echo of the light correction rather than a tap.
    int _correctionEchoReads = 0;
    // The light goes out at the release of the Caps Lock press that started
    // or ended a dictation, never while the key is held: a synthetic release
    // sent then makes Windows report the held key as up, which would end a
    // hold to talk at the next tick.
    bool _capsLightAtRelease = false;
    // Keys pressed while the user was away are not gestures: steps do
    // nothing until every watched key reads up.
    bool _settling = false;
};

}  // namespace quelvar
