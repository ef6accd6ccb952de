#pragma once
// The global hotkey engine: polls the key state every 20 ms on the UI loop
// and hands it to the gestures (services/hotkey_gestures.h), then does what
// they ask: the callbacks and the Caps Lock correction. While F8 is a
// trigger it is claimed with RegisterHotKey, so the window in front does not
// receive it too; when another program holds F8 it is polled like Caps Lock
// and the user is told once. No keyboard hook. One engine per process,
// touched on the UI thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/loop.h"
#include "core/task.h"
#include "platform/registered_hotkey.h"
#include "services/hotkey_gestures.h"

namespace quelvar {

class HotkeyService {
public:
    using Callback = std::function<void()>;
    using Notice = std::function<void(const std::string&)>;
    struct Callbacks {
        Callback onStart;
        Callback onStop;
        Callback onToggle;
        Notice onNotice;  // a message for the user (a toast)
        // A hold that had started a dictation turned out to be a combination
        // (Right Ctrl+C): the dictation is abandoned, nothing is pasted.
        Callback onCancel;
        // The Paste Last Dictation shortcut was pressed.
        Callback onPasteLast;
    };

    // Told once per run when F8 cannot be claimed.
    static constexpr const char* kF8SharedNotice =
        "F8 is taken by another program: Quelvar still reacts to it, but the app in front receives it too";

    static constexpr Millis kPollMs = 20;
    static constexpr Millis kHoldMs = HotkeyGestures::kHoldMs;

    // Starts (or restarts) the 20 ms poll with the three gesture callbacks,
    // from a clean gesture. Never fails: an error is written to the
    // diagnostic log and leaves the engine without a timer.
    static Task<void> init(Callback onStart, Callback onStop, Callback onToggle, Notice onNotice = {},
                           Callback onCancel = {}, Callback onPasteLast = {});

    // Cancels the poll, if any.
    static void stop();
    // The user is back (unlocked, switched back, resumed) or left: the
    // gestures start clean, and keys pressed meanwhile start nothing
    // (HotkeyGestures::restartAfterAway). The poll goes on as it was.
    static void restartGesturesAfterAway();

    // Whether the poll is running.
    static bool running() { return _pollTimer != 0; }
    // Whether F8 is claimed system-wide now.
    static bool f8Claimed() { return _f8Claim != nullptr; }

    // The two preferences, read from the settings file at the first use of
    // either and changed by the settings screen afterwards.
    static HotkeyTriggerMode triggerMode();
    // The new mode and a clean gesture (time stamps and timer untouched).
    static void applyTriggerMode(HotkeyTriggerMode mode);
    // The trigger of the custom mode (customTrigger), with a clean gesture;
    // claimed with RegisterHotKey while it is live and claimable.
    static void applyCustomTrigger(const HotkeyTrigger& trigger);
    // Whether the custom trigger is claimed system-wide now.
    static bool customClaimed() { return _customClaim != nullptr; }
    // The recorder is open: the poll reads no gestures, so the keys the
    // user tries out start nothing. Off again when it closes.
    static void setPaused(bool paused);

    // The Paste Last Dictation shortcut (pasteLastShortcut): claimed with
    // RegisterHotKey while the engine runs; none: unassigned. Read from the
    // settings file at the first use like the trigger.
    static std::optional<HotkeyTrigger> pasteLastShortcut();
    static void applyPasteLastShortcut(const std::optional<HotkeyTrigger>& shortcut);
    static bool pasteLastClaimed() { return _pasteLastClaim != nullptr; }
    static bool paused() { return _paused; }
    static Millis doubleTapThreshold();
    // The settings file changed (a write, the factory reset): the mode and
    // the double-tap window follow it; a gesture under way is left alone
    // when neither changed.
    static void onSettingsChanged(const AppSettings& settings);
    static void setDoubleTapThreshold(Millis ms);

    // Switches the Caps Lock light off when it is on: a synthetic Caps Lock
    // press and release, or Shift's where the keyboard setting "press Shift
    // to turn off Caps Lock" is on. True when it sent a Caps Lock press.
    // Errors are swallowed.
    static bool ensureCapsLockOff();
    // Whether that keyboard setting is on (read at each correction).
    static bool shiftTurnsCapsLockOff();

    // The gestures' state, read only.
    static const HotkeyGestures& gestures() { return _gestureState(); }

    // One poll tick at loop time `now`, as the timer runs it: reads the keys
    // the mode watches, steps the gestures, and does what they ask. A key
    // that cannot be read ends the tick; a callback that throws costs only
    // its own action.
    static void _pollAt(Millis now, const Callbacks& callbacks);

    // Back to the state of a fresh process (no timer, no callbacks, the two
    // preferences unread). For tests.
    static void _resetForTests();

private:
    static std::optional<HotkeyGestures> _gestures;  // made at the first use, from the settings file
    static TimerId _pollTimer;                        // 0: none
    static Loop* _pollLoop;                           // the loop the timer runs on
    static std::shared_ptr<const Callbacks> _callbacks;  // those of the last init

    // A gap between two polls from which on it is logged.
    static constexpr Millis kLateTickMs = 250;
    static Millis _lastTickAt;     // loop time of the last poll (0: none yet)
    static Millis _lastLateLogAt;  // of the last late-poll line

    // F8 claimed while the engine runs and the mode has F8; released
    // otherwise. A press seen by the claim waits for the next poll.
    static std::unique_ptr<platform::RegisteredHotkey> _f8Claim;
    static bool _f8ClaimPressed;
    static bool _toldF8Shared;
    static void _updateF8Claim();
    // The custom trigger's claim, the same way.
    static std::unique_ptr<platform::RegisteredHotkey> _customClaim;
    static bool _customClaimPressed;
    static bool _paused;
    static std::unique_ptr<platform::RegisteredHotkey> _pasteLastClaim;
    static std::optional<std::optional<HotkeyTrigger>> _pasteLast;  // outer: read yet
    static void _updatePasteLastClaim();
    static void _updateCustomClaim();
    // Reads the keys of the custom trigger, and the other keys while the
    // hold key is down.
    static void _readCustomTrigger(const HotkeyGestures& gestures, HotkeyKeys& keys);
    // The first other key down (0: none).
    static int _otherKeyDown(const HotkeyTrigger& holdKey, int alsoWatched);
    static int _lastStandDownKey;  // the key of the last stand-down logged
    static bool _otherKeysPrimed;  // the other keys' marks were cleared in this hold
    static void _cancelPoll();

    static HotkeyGestures& _gestureState();
    static void _tick();
    static void _noteTickGap(Millis now);
    static void _logInitError(const std::string& error, const char* step);
};

}  // namespace quelvar
