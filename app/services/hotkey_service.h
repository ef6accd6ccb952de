#pragma once
// The global hotkey engine: polls the key state every 20 ms on the UI loop
// and recognises a Caps Lock hold (hold to talk), a Caps Lock double-tap
// (hands-free until the next press) and F8 (toggle). No keyboard hook and
// no registered hotkey. All state is static and touched on the UI thread
// only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/loop.h"
#include "core/task.h"
#include "platform/user32.h"
#include "services/lazy_value.h"

namespace quelvar {

enum class HotkeyTriggerMode { both, f8Only, capsLockOnly };

// "HotkeyTriggerMode.both" etc.
std::string toString(HotkeyTriggerMode mode);

class HotkeyService {
public:
    using Callback = std::function<void()>;

    static constexpr Millis kPollMs = 20;
    static constexpr Millis kHoldMs = 220;

    // Starts (or restarts) the 20 ms poll with the three gesture callbacks.
    // Never fails: an error is written to the diagnostic log and leaves the
    // engine without a timer.
    static Task<void> init(Callback onStart, Callback onStop, Callback onToggle);

    // Cancels the poll, if any.
    static void stop();

    // Whether the poll is running.
    static bool running() { return _pollTimer != 0; }

    // The settings screen's step when the user picks a shortcut: the new mode
    // and a clean gesture state (time stamps and timer untouched).
    static void applyTriggerMode(HotkeyTriggerMode mode);

    // Readers of the two stored preferences.
    static HotkeyTriggerMode triggerModeFromSetting(const std::optional<Json>& value);
    static Millis doubleTapThresholdFromText(const std::string& text);
    static Millis doubleTapThresholdFromSetting(const std::optional<Json>& value);

    // --- State (UI thread only). The mode and the threshold are read from
    // the settings file at their first read and assignable afterwards. ---
    static LazyValue<HotkeyTriggerMode> _triggerMode;
    static LazyValue<Millis> _doubleTapThresholdMs;
    static TimerId _pollTimer;  // 0: none
    static Loop* _pollLoop;     // the loop the timer runs on
    static bool _f8WasDown;
    static bool _capsWasDown;
    static Millis _capsDownAtMs;
    static Millis _lastCapsReleaseMs;
    static int _tapCount;
    static bool _handsFreeLocked;
    static bool _holdActive;

    // One poll tick at loop time `now`. Errors end the tick silently.
    static void _checkHotkeys(const Callback& onStart, const Callback& onStop, const Callback& onToggle);
    static void _checkHotkeysAt(Millis now, const Callback& onStart, const Callback& onStop,
                                const Callback& onToggle);

    // Switches the Caps Lock light off with a synthetic press and release
    // when it is on. Errors are swallowed.
    static void _endCapsGesture(const Callback& onStop);
    static void _ensureCapsLockOff();

    // Back to the state of a fresh process (no timer, nothing bound, the
    // two preferences unread). For tests.
    static void _resetForTests();

private:
    struct Callbacks {
        Callback onStart;
        Callback onStop;
        Callback onToggle;
    };
    static std::shared_ptr<const Callbacks> _callbacks;  // those of the last init
    static void _tick();

    static platform::LibraryHandle _user32;
    static platform::user32::GetAsyncKeyStateFn _getAsyncKeyState;
    static platform::user32::GetKeyStateFn _getKeyState;
    static platform::user32::KeybdEventFn _keybdEvent;

    static void _logInitError(const std::string& error, const char* step);
    static HotkeyTriggerMode _loadTriggerMode();
    static Millis _loadDoubleTapThreshold();
    static void _checkHotkeysUnguarded(Millis now, const Callback& onStart, const Callback& onStop,
                                       const Callback& onToggle);
};

}  // namespace quelvar
