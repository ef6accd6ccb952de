#include "services/hotkey_service.h"

#include <cstdio>
#include <exception>

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "platform/registry.h"
#include "platform/stack_trace.h"
#include "platform/user32.h"

namespace quelvar {

using platform::kKeyDownBit;
using platform::kToggledBit;
using platform::kVkCapital;
using platform::kVkF8;

std::optional<HotkeyGestures> HotkeyService::_gestures;
TimerId HotkeyService::_pollTimer = 0;
Loop* HotkeyService::_pollLoop = nullptr;
Millis HotkeyService::_lastTickAt = 0;
Millis HotkeyService::_lastLateLogAt = 0;
std::shared_ptr<const HotkeyService::Callbacks> HotkeyService::_callbacks;
std::unique_ptr<platform::RegisteredHotkey> HotkeyService::_f8Claim;
bool HotkeyService::_f8ClaimPressed = false;
bool HotkeyService::_toldF8Shared = false;
std::unique_ptr<platform::RegisteredHotkey> HotkeyService::_customClaim;
bool HotkeyService::_customClaimPressed = false;
bool HotkeyService::_paused = false;
int HotkeyService::_lastStandDownKey = 0;
bool HotkeyService::_otherKeysPrimed = false;
std::unique_ptr<platform::RegisteredHotkey> HotkeyService::_pasteLastClaim;
std::optional<std::optional<HotkeyTrigger>> HotkeyService::_pasteLast;

HotkeyGestures& HotkeyService::_gestureState() {
    if (!_gestures) {
        const AppSettings settings = AppSettings::read();
        _gestures.emplace(settings.triggerMode(), settings.doubleTapMs());
        if (settings.customTrigger) _gestures->setCustomTrigger(*settings.customTrigger);
    }
    return *_gestures;
}

HotkeyTriggerMode HotkeyService::triggerMode() { return _gestureState().mode(); }

void HotkeyService::applyTriggerMode(HotkeyTriggerMode mode) {
    _gestureState().setMode(mode);
    _updateF8Claim();
    _updateCustomClaim();
    _updatePasteLastClaim();
}

void HotkeyService::applyCustomTrigger(const HotkeyTrigger& trigger) {
    if (trigger == _gestureState().customTrigger()) return;
    _gestureState().setCustomTrigger(trigger);
    _customClaim.reset();  // the old combination goes back to the other programs
    _customClaimPressed = false;
    _updateCustomClaim();
}

std::optional<HotkeyTrigger> HotkeyService::pasteLastShortcut() {
    if (!_pasteLast) _pasteLast = AppSettings::read().pasteLastShortcut;
    return *_pasteLast;
}

void HotkeyService::applyPasteLastShortcut(const std::optional<HotkeyTrigger>& shortcut) {
    if (_pasteLast && *_pasteLast == shortcut) return;
    _pasteLast = shortcut;
    _pasteLastClaim.reset();
    _updatePasteLastClaim();
}

void HotkeyService::_updatePasteLastClaim() {
    const std::optional<HotkeyTrigger> shortcut = pasteLastShortcut();
    if (_pollTimer == 0 || !shortcut || !shortcut->claimable()) {
        _pasteLastClaim.reset();
        return;
    }
    if (_pasteLastClaim) return;
    std::string why;
    try {
        // The press is handled at once, on the UI thread, unless the
        // recorder is open.
        _pasteLastClaim = platform::RegisteredHotkey::claim(
            shortcut->vk,
            [] {
                std::shared_ptr<const Callbacks> callbacks = _callbacks;
                if (_paused || !callbacks || !callbacks->onPasteLast) return;
                try {
                    callbacks->onPasteLast();
                } catch (...) {
                    debugLog("HotkeyService callback error: " + describeError(std::current_exception()));
                }
            },
            why, shortcut->modifiers);
    } catch (...) {
        why = describeError(std::current_exception());
    }
    if (!_pasteLastClaim)
        AppStorage::log("Native HotkeyService: the Paste Last Dictation shortcut " + shortcut->text() +
                        " could not be claimed (" + why + ")");
}

void HotkeyService::setPaused(bool paused) {
    if (_paused == paused) return;
    _paused = paused;
    // Keys held while the recorder was open start nothing afterwards.
    if (!paused) restartGesturesAfterAway();
}

void HotkeyService::_updateCustomClaim() {
    const HotkeyGestures& gestures = _gestureState();
    const bool wanted = _pollTimer != 0 && gestures.watchesCustom() && gestures.customTrigger().claimable();
    if (!wanted) {
        _customClaim.reset();
        _customClaimPressed = false;
        return;
    }
    if (_customClaim) return;
    std::string why;
    try {
        const HotkeyTrigger& trigger = gestures.customTrigger();
        _customClaim = platform::RegisteredHotkey::claim(
            trigger.vk, [] { _customClaimPressed = true; }, why, trigger.modifiers);
    } catch (...) {
        why = describeError(std::current_exception());
    }
    // Unclaimed, the trigger is polled: it still works, and the app in front
    // receives it too (the recorder told the user when it was chosen).
    if (!_customClaim)
        AppStorage::log("Native HotkeyService: " + gestures.customTrigger().text() + " could not be claimed (" + why +
                        "); it is polled instead");
}

void HotkeyService::_updateF8Claim() {
    const bool wanted = _pollTimer != 0 && _gestureState().watchesF8();
    if (!wanted) {
        _f8Claim.reset();
        _f8ClaimPressed = false;
        return;
    }
    if (_f8Claim) return;
    std::string why;
    try {
        _f8Claim = platform::RegisteredHotkey::claim(kVkF8, [] { _f8ClaimPressed = true; }, why);
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "unknown error";
    }
    if (_f8Claim) return;
    AppStorage::log("Native HotkeyService: F8 could not be claimed (" + why + "); it is polled instead");
    if (_toldF8Shared) return;
    _toldF8Shared = true;
    std::shared_ptr<const Callbacks> callbacks = _callbacks;
    if (callbacks && callbacks->onNotice) {
        try {
            callbacks->onNotice(kF8SharedNotice);
        } catch (...) {
            debugLog("HotkeyService notice error: " + describeError(std::current_exception()));
        }
    }
}

void HotkeyService::restartGesturesAfterAway() {
    _gestureState().restartAfterAway();
    _f8ClaimPressed = false;  // a press from before is not a press now
}

void HotkeyService::onSettingsChanged(const AppSettings& settings) {
    if (!_gestures) return;  // not made yet: it reads the file when it is
    if (settings.triggerMode() != _gestures->mode()) applyTriggerMode(settings.triggerMode());
    if (settings.doubleTapMs() != _gestures->doubleTapThreshold()) setDoubleTapThreshold(settings.doubleTapMs());
    if (settings.customTrigger) applyCustomTrigger(*settings.customTrigger);
    if (_pasteLast) applyPasteLastShortcut(settings.pasteLastShortcut);
}

Millis HotkeyService::doubleTapThreshold() { return _gestureState().doubleTapThreshold(); }

void HotkeyService::setDoubleTapThreshold(Millis ms) { _gestureState().setDoubleTapThreshold(ms); }

Task<void> HotkeyService::init(Callback onStart, Callback onStop, Callback onToggle, Notice onNotice,
                               Callback onCancel, Callback onPasteLast) {
    AppStorage::log("Native HotkeyService.init starting...");
    const char* step = "stop";
    try {
        // The poll restarts; a claimed F8 stays claimed across the restart,
        // so no press slips through to the app in front meanwhile.
        _cancelPoll();
        _f8ClaimPressed = false;
        step = "reset";
        _gestureState().restart();
        step = "startTimer";
        Loop& loop = Loop::current();
        _callbacks = std::make_shared<const Callbacks>(
            Callbacks{std::move(onStart), std::move(onStop), std::move(onToggle), std::move(onNotice),
                      std::move(onCancel), std::move(onPasteLast)});
        // The closure captures nothing, so a loop that copies it for every
        // tick of a periodic timer never allocates.
        _pollTimer = loop.startTimer(kPollMs, [] { _tick(); }, true);
        _pollLoop = &loop;
        step = "claimF8";
        _updateF8Claim();
        step = "claimCustom";
        _updateCustomClaim();
        step = "claimPasteLast";
        _updatePasteLastClaim();
        AppStorage::log("Native HotkeyService.init OK (Kestrane Caps Lock Engine active)");
    } catch (const std::exception& e) {
        _logInitError(e.what(), step);
    } catch (...) {
        _logInitError("unknown error", step);
    }
    // Without a running poll nothing may hold F8 from the other programs.
    if (_pollTimer == 0) {
        _updateF8Claim();
        _updateCustomClaim();
        _updatePasteLastClaim();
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
        // The stack is an extra: the error line is logged without it.
    }
    AppStorage::log("Native HotkeyService ERROR: " + error + "\n" + "  at HotkeyService.init (" + step + ")" +
                    (trace.empty() ? "" : "\n" + trace));
}

void HotkeyService::stop() {
    _cancelPoll();
    _updateF8Claim();
    _updateCustomClaim();
}

void HotkeyService::_cancelPoll() {
    if (_pollTimer != 0 && _pollLoop) _pollLoop->cancelTimer(_pollTimer);
    _pollTimer = 0;
}

void HotkeyService::_tick() {
    // Kept alive through the tick even if a callback calls stop() or init().
    std::shared_ptr<const Callbacks> callbacks = _callbacks;
    if (!callbacks || !_pollLoop) return;
    const Millis now = _pollLoop->now();
    _noteTickGap(now);
    _pollAt(now, *callbacks);
}

// A poll that comes much later than its period means the UI thread was busy:
// taps in between are still seen by their "pressed since" mark, but two taps
// in one gap read as one. Logged, at most once a minute, to find the cause.
void HotkeyService::_noteTickGap(Millis now) {
    const Millis gap = _lastTickAt ? now - _lastTickAt : 0;
    _lastTickAt = now;
    if (gap < kLateTickMs) return;
    if (_lastLateLogAt && now - _lastLateLogAt < 60000) return;
    _lastLateLogAt = now;
    debugLog("HotkeyService: the key poll ran " + std::to_string(gap) + " ms after the previous one");
}

void HotkeyService::_pollAt(Millis now, const Callbacks& callbacks) {
    HotkeyGestures& gestures = _gestureState();
    HotkeyKeys keys;
    try {
        if (gestures.watchesF8() && _f8Claim) {
            // Claimed, the key's presses come as messages, one per press.
            keys.f8Down = _f8ClaimPressed;
            _f8ClaimPressed = false;
        } else if (gestures.watchesF8()) {
            const std::int16_t f8 = platform::user32::getAsyncKeyState(kVkF8);
            keys.f8Down = (f8 & kKeyDownBit) != 0;
            keys.f8PressedSinceLastRead = (f8 & platform::kPressedSinceBit) != 0;
        }
        if (gestures.watchesCapsLock() || gestures.awaitsCapsRelease()) {
            const std::int16_t caps = platform::user32::getAsyncKeyState(kVkCapital);
            keys.capsDown = (caps & kKeyDownBit) != 0;
            keys.capsPressedSinceLastRead = (caps & platform::kPressedSinceBit) != 0;
        }
        _readCustomTrigger(gestures, keys);
    } catch (...) {
        return;  // nothing seen this tick; the next one reads again
    }
    if (_paused) return;  // the recorder reads the keys meanwhile
    for (HotkeyAction action : gestures.step(keys, now)) {
        try {
            switch (action) {
                case HotkeyAction::start:
                    if (callbacks.onStart) callbacks.onStart();
                    break;
                case HotkeyAction::stop:
                    if (callbacks.onStop) callbacks.onStop();
                    break;
                case HotkeyAction::toggle:
                    if (callbacks.onToggle) callbacks.onToggle();
                    break;
                case HotkeyAction::cancel:
                    if (callbacks.onCancel) callbacks.onCancel();
                    break;
                case HotkeyAction::capsLockOff:
                    if (ensureCapsLockOff()) gestures.capsCorrectionSent();
                    break;
            }
        } catch (...) {
            debugLog("HotkeyService callback error: " + describeError(std::current_exception()));
        }
    }
}

namespace {

bool keyDown(int vk) { return (platform::user32::getAsyncKeyState(vk) & kKeyDownBit) != 0; }

// Either side of a modifier (or its generic key, which Windows sets too).
bool modifierDown(std::uint8_t bit) {
    switch (bit) {
        case kModCtrl: return keyDown(0x11) || keyDown(platform::kVkLeftControl) || keyDown(platform::kVkRightControl);
        case kModAlt: return keyDown(0x12) || keyDown(platform::kVkLeftAlt) || keyDown(platform::kVkRightAlt);
        case kModShift: return keyDown(platform::kVkShift) || keyDown(platform::kVkLeftShift) || keyDown(platform::kVkRightShift);
        case kModWin: return keyDown(platform::kVkLeftWin) || keyDown(platform::kVkRightWin);
    }
    return false;
}

}  // namespace

void HotkeyService::_readCustomTrigger(const HotkeyGestures& gestures, HotkeyKeys& keys) {
    const bool custom = gestures.watchesCustom();
    if (custom) {
        const HotkeyTrigger& trigger = gestures.customTrigger();
        const std::int16_t state = platform::user32::getAsyncKeyState(trigger.vk);
        bool modifiers = true;
        for (std::uint8_t bit : {kModCtrl, kModAlt, kModShift, kModWin}) {
            if ((trigger.modifiers & bit) && !modifierDown(bit)) {
                modifiers = false;
                break;
            }
        }
        keys.customDown = modifiers && (state & kKeyDownBit) != 0;
        keys.customPressedSinceLastRead = modifiers && (state & platform::kPressedSinceBit) != 0;
        // A claimed combination's press comes as a message.
        if (_customClaimPressed) keys.customPressedSinceLastRead = true;
        _customClaimPressed = false;
    }
    const bool holdDown = custom ? keys.customDown : keys.capsDown;
    if (!(gestures.watchesCapsLock() || custom) || !(holdDown || gestures.holdKeyDown())) {
        _otherKeysPrimed = false;
        return;
    }
    const HotkeyTrigger holdKey = custom ? gestures.customTrigger() : HotkeyTrigger{0, kVkCapital};
    const int other = _otherKeyDown(holdKey, gestures.watchesF8() ? kVkF8 : 0);
    keys.otherKeyDown = other != 0;
    // Which key made a hold a combination, once per key in a row: a key that
    // reads down for good would keep every hold from being a dictation.
    if (other != 0 && other != _lastStandDownKey) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", other);
        debugLog("HotkeyService: " + holdKey.text() + " is held with key " + hex + ": no dictation");
    }
    if (other != 0) _lastStandDownKey = other;
}

// The down bit, and from the second read of a hold on the "went down
// since" mark too, so a key tapped between two polls (a quick C on a busy
// thread) counts. The first read only clears the marks: one can be left
// from long before the hold, when nothing read the key.
int HotkeyService::_otherKeyDown(const HotkeyTrigger& holdKey, int alsoWatched) {
    const bool marksFresh = _otherKeysPrimed;
    _otherKeysPrimed = true;
    int found = 0;
    for (int vk = 0x08; vk < 0xFF; ++vk) {
        if (!interruptsTrigger(holdKey, vk, alsoWatched)) continue;
        const std::int16_t state = platform::user32::getAsyncKeyState(vk);
        const bool down = (state & kKeyDownBit) != 0 || (marksFresh && (state & platform::kPressedSinceBit) != 0);
        // Every key is read, so no mark is left for the next poll to take
        // for a new press.
        if (down && found == 0) found = vk;
    }
    return found;
}

bool HotkeyService::shiftTurnsCapsLockOff() {
    try {
        const auto attributes =
            platform::readUserRegistryDword(platform::kKeyboardLayoutKey, platform::kKeyboardLayoutAttributes);
        return attributes && (*attributes & platform::kShiftLockAttribute) != 0;
    } catch (...) {
        return false;  // unreadable: Windows' default, where Caps Lock toggles
    }
}

bool HotkeyService::ensureCapsLockOff() {
    try {
        if ((platform::user32::getKeyState(kVkCapital) & kToggledBit) == 0) return false;
        // With "press Shift to turn off Caps Lock" a Caps Lock press would
        // leave the light on: Shift puts it out.
        const bool shift = shiftTurnsCapsLockOff();
        const int vk = shift ? platform::kVkLeftShift : kVkCapital;
        const platform::KeyInput tap[] = {platform::user32::keyInput(vk, true), platform::user32::keyInput(vk, false)};
        const bool sent = platform::user32::sendInput(tap, 2) == 2;
        return sent && !shift;  // true: a Caps Lock press went out
    } catch (...) {
        return false;  // nothing more can be done about the light; the dictation goes on
    }
}

void HotkeyService::_resetForTests() {
    _pollTimer = 0;
    _f8Claim.reset();
    _f8ClaimPressed = false;
    _toldF8Shared = false;
    _customClaim.reset();
    _customClaimPressed = false;
    _paused = false;
    _lastStandDownKey = 0;
    _otherKeysPrimed = false;
    _pasteLastClaim.reset();
    _pasteLast.reset();
    _lastTickAt = 0;
    _lastLateLogAt = 0;
    _callbacks.reset();
    _pollLoop = nullptr;
    _gestures.reset();
}

}  // namespace quelvar
