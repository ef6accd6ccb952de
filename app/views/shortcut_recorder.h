#pragma once
// The shortcut recorder behind "Custom shortcut…": it watches the keyboard
// (and the mouse's side buttons) while it is open, takes the first key
// pressed with the modifiers held (or a modifier pressed and released on
// its own), and says at once whether the choice can be used: a refusal
// with its reason, a combination another program holds, or a warning.
// The hotkey engine is paused meanwhile, so trying keys starts nothing.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "core/loop.h"
#include "models/hotkey_trigger.h"

namespace quelvar::views {

class ShortcutRecorder {
public:
    enum class Purpose { trigger, pasteLast };
    using KeyState = std::array<bool, 256>;  // by virtual key: physically down

    static constexpr const char* kPrompt = "Press the key or keys\xE2\x80\xA6";
    static constexpr const char* kPasteLastNeedsAKey =
        "Paste Last Dictation needs a key or a combination: a modifier, Caps Lock or a mouse button on its own cannot "
        "be claimed for it.";
    static constexpr const char* kSameAsTrigger = "That is already your dictation shortcut: choose another one.";

    ShortcutRecorder() = default;
    ~ShortcutRecorder();
    ShortcutRecorder(const ShortcutRecorder&) = delete;
    ShortcutRecorder& operator=(const ShortcutRecorder&) = delete;

    // Looks at the keys this often while it listens, whichever window has
    // the keyboard focus.
    static constexpr Millis kPollMs = 25;

    // Opens for a purpose and starts listening; the hotkeys pause. With a
    // loop, the keys are looked at every kPollMs and `onChange` runs when
    // what the recorder shows changed (a frame is due).
    void open(Purpose purpose, Loop* loop = nullptr, std::function<void()> onChange = {});
    // Closes (Cancel, or after the choice was used); the hotkeys resume.
    void close();
    bool isOpen() const { return _open; }
    Purpose purpose() const { return _purpose; }

    // Listening for a key: no choice is shown yet (or the last was refused).
    bool listening() const { return _open && _listening; }
    // Listens again, forgetting the choice shown.
    void listenAgain();

    // A usable choice: listening has stopped.
    const std::optional<HotkeyTrigger>& chosen() const { return _chosen; }
    // The sentence under the prompt: why the last try was refused, or the
    // warning that comes with the choice; empty when there is none.
    const std::string& message() const { return _message; }
    bool refused() const { return !_chosen && !_message.empty(); }
    // The keys of the last try, refused or not.
    const std::optional<HotkeyTrigger>& tried() const { return _tried; }

    // One look at the keys (each frame). The first look only learns which
    // keys are already down (the click or Enter that opened it).
    void observe(const KeyState& down);
    // The same with the keys read from the system now.
    void poll();

private:
    void _evaluate(const HotkeyTrigger& candidate);
    bool _heldByUs(const HotkeyTrigger& candidate) const;

    void _stopPolling();
    Loop* _loop = nullptr;
    TimerId _timer = 0;
    std::function<void()> _onChange;
    bool _open = false;
    bool _listening = false;
    Purpose _purpose = Purpose::trigger;
    bool _primed = false;  // the keys were looked at once since opening
    KeyState _wasDown{};
    std::uint8_t _roundModifiers = 0;  // modifiers pressed since every key was up
    int _lastModifier = 0;             // the side's key of the last of them
    bool _roundTookAKey = false;       // a key other than a modifier came in this round
    std::optional<HotkeyTrigger> _chosen;
    std::optional<HotkeyTrigger> _tried;
    std::string _message;
};

}  // namespace quelvar::views
