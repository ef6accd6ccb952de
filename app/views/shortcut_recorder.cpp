#include "views/shortcut_recorder.h"

#include "core/debug_log.h"
#include "platform/registered_hotkey.h"
#include "platform/user32.h"
#include "services/hotkey_service.h"

namespace quelvar::views {

namespace {

// The sides' modifier keys; the generic ones (Shift, Ctrl, Alt) go down
// with them and are not looked at.
std::uint8_t sideModifierBit(int vk) {
    switch (vk) {
        case 0xA0: case 0xA1: return kModShift;
        case 0xA2: case 0xA3: return kModCtrl;
        case 0xA4: case 0xA5: return kModAlt;
        case 0x5B: case 0x5C: return kModWin;
    }
    return 0;
}

// Keys the recorder never takes: the mouse's main buttons (they work the
// dialog), the generic modifiers, and codes no key sends.
bool ignored(int vk) {
    return vk == 0x01 || vk == 0x02 || vk == 0x04 || vk == 0x10 || vk == 0x11 || vk == 0x12 || vk == 0x07 ||
           vk == 0xE5 || vk == 0xE7 || vk == 0xE8 || vk == 0xFF || vk == 0;
}

}  // namespace

ShortcutRecorder::~ShortcutRecorder() {
    _stopPolling();
    if (_open) HotkeyService::setPaused(false);
}

void ShortcutRecorder::open(Purpose purpose, Loop* loop, std::function<void()> onChange) {
    _stopPolling();
    _open = true;
    _purpose = purpose;
    listenAgain();
    HotkeyService::setPaused(true);
    _onChange = std::move(onChange);
    if (!loop) return;
    _loop = loop;
    _timer = loop->startTimer(
        kPollMs,
        [this] {
            if (!listening()) return;
            poll();
            if (!listening() && _onChange) _onChange();  // a choice or a refusal to show
        },
        true);
}

void ShortcutRecorder::_stopPolling() {
    if (_timer != 0 && _loop) _loop->cancelTimer(_timer);
    _timer = 0;
    _loop = nullptr;
}

void ShortcutRecorder::close() {
    if (!_open) return;
    _stopPolling();
    _open = false;
    _listening = false;
    HotkeyService::setPaused(false);
}

void ShortcutRecorder::listenAgain() {
    _listening = true;
    _primed = false;
    _chosen.reset();
    _tried.reset();
    _message.clear();
    _roundModifiers = 0;
    _lastModifier = 0;
    _roundTookAKey = false;
}

void ShortcutRecorder::poll() {
    if (!listening()) return;
    KeyState down{};
    try {
        // A key tapped between two looks (the frames can be far apart) is
        // seen by its "went down since" mark; the first look clears the
        // marks left from before the recorder opened.
        for (int vk = 1; vk < 0xFF; ++vk) {
            const std::int16_t state = platform::user32::getAsyncKeyState(vk);
            down[vk] = (state & platform::kKeyDownBit) != 0 || (_primed && (state & platform::kPressedSinceBit) != 0);
        }
    } catch (...) {
        debugLog("[Settings] The recorder could not read the keys: " + describeError(std::current_exception()));
        return;
    }
    observe(down);
}

void ShortcutRecorder::observe(const KeyState& down) {
    if (!listening()) return;
    if (!_primed) {
        _primed = true;
        _wasDown = down;
        return;
    }
    bool anyDown = false;
    for (int vk = 1; vk < 0xFF && listening(); ++vk) {
        if (ignored(vk)) continue;
        const bool pressed = down[vk] && !_wasDown[vk];
        if (down[vk]) anyDown = true;
        if (!pressed) continue;
        if (const std::uint8_t bit = sideModifierBit(vk)) {
            _roundModifiers |= bit;
            _lastModifier = vk;
            continue;
        }
        // A key: with the modifiers held now.
        std::uint8_t held = 0;
        for (int m : {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x5B, 0x5C}) {
            if (down[m]) held |= sideModifierBit(m);
        }
        _roundTookAKey = true;
        _evaluate(HotkeyTrigger{held, vk});
    }
    // Every key up after modifiers only: the last of them on its own, with
    // the others as its modifiers ("Ctrl+Shift").
    if (listening() && !anyDown && _lastModifier != 0 && !_roundTookAKey) {
        const std::uint8_t others = _roundModifiers & static_cast<std::uint8_t>(~sideModifierBit(_lastModifier));
        _evaluate(HotkeyTrigger{others, _lastModifier});
    }
    if (!anyDown) {
        _roundModifiers = 0;
        _lastModifier = 0;
        _roundTookAKey = false;
    }
    // Trying Caps Lock toggles its light; it is put back off when let go.
    if (_wasDown[kVkCapsLock] && !down[kVkCapsLock]) HotkeyService::ensureCapsLockOff();
    _wasDown = down;
}

bool ShortcutRecorder::_heldByUs(const HotkeyTrigger& candidate) const {
    const HotkeyGestures& gestures = HotkeyService::gestures();
    if (candidate == HotkeyTrigger{0, platform::kVkF8} && HotkeyService::f8Claimed()) return true;
    if (candidate == gestures.customTrigger() && HotkeyService::customClaimed()) return true;
    const auto pasteLast = HotkeyService::pasteLastShortcut();
    return pasteLast && candidate == *pasteLast && HotkeyService::pasteLastClaimed();
}

void ShortcutRecorder::_evaluate(const HotkeyTrigger& candidate) {
    // Whatever the answer, this try is over: a refusal waits for "Try again".
    _listening = false;
    _tried = candidate;
    if (const auto why = hotkeyRefusal(candidate)) {
        _message = *why;
        return;
    }
    if (_purpose == Purpose::pasteLast) {
        if (!candidate.claimable()) {
            _message = kPasteLastNeedsAKey;
            return;
        }
        const HotkeyGestures& gestures = HotkeyService::gestures();
        const bool isTrigger = gestures.mode() == HotkeyTriggerMode::custom ? candidate == gestures.customTrigger()
                               : candidate.modifiers == 0 && (candidate.vk == platform::kVkF8 && gestures.watchesF8());
        if (isTrigger) {
            _message = kSameAsTrigger;
            return;
        }
    }
    if (candidate.claimable() && !_heldByUs(candidate)) {
        // Claimed for a moment to learn whether another program holds it.
        std::string why;
        std::unique_ptr<platform::RegisteredHotkey> trial;
        try {
            trial = platform::RegisteredHotkey::claim(candidate.vk, [] {}, why, candidate.modifiers);
        } catch (...) {
            why = describeError(std::current_exception());
        }
        if (!trial && why == platform::RegisteredHotkey::kHeldElsewhere) {
            _message = hotkeyTakenSentence(candidate);
            return;
        }
        // Another failure is no conflict: the trigger is then polled.
    }
    _chosen = candidate;
    _message = hotkeyWarning(candidate).value_or("");
}

}  // namespace quelvar::views
