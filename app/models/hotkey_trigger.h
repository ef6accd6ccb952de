#pragma once
// A trigger the user chose for dictation: one key (any key of the keyboard,
// a modifier on its own, Caps Lock, or a mouse side button) or modifiers
// held with one key. Its text form ("Right Ctrl", "Ctrl+Alt+Space",
// "Mouse X1") is what the settings file keeps and what the screens show.
// Also: which choices the recorder refuses, and why.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar {

// Modifier bits, the values RegisterHotKey takes (MOD_ALT and so on).
enum HotkeyModifier : std::uint8_t {
    kModAlt = 0x1,
    kModCtrl = 0x2,
    kModShift = 0x4,
    kModWin = 0x8,
};

// Virtual keys the trigger model names itself.
constexpr int kVkMouseX1 = 0x05;
constexpr int kVkMouseX2 = 0x06;
constexpr int kVkEscape = 0x1B;
constexpr int kVkSpace = 0x20;
constexpr int kVkTab = 0x09;
constexpr int kVkReturn = 0x0D;
constexpr int kVkCapsLock = 0x14;
constexpr int kVkF4 = 0x73;
constexpr int kVkDelete = 0x2E;
constexpr int kVkRightAltKey = 0xA5;

struct HotkeyTrigger {
    std::uint8_t modifiers = 0;  // HotkeyModifier bits held with the key (either side)
    int vk = 0;                  // the key; a side's modifier when it is the trigger itself

    bool valid() const { return vk > 0 && vk < 0xFF; }
    bool isCombination() const { return modifiers != 0; }
    bool isCapsLock() const { return modifiers == 0 && vk == kVkCapsLock; }
    bool isMouseButton() const { return vk == kVkMouseX1 || vk == kVkMouseX2; }
    // The key is a modifier (Right Ctrl, Left Shift, a Windows key...).
    bool keyIsModifier() const;
    // A single press toggles a dictation: every trigger but Caps Lock and
    // those made of modifiers only.
    bool tapToggles() const { return !isCapsLock() && !keyIsModifier(); }
    // Worth claiming with RegisterHotKey, so the window in front does not
    // receive it too: keyboard keys that are not modifiers or Caps Lock.
    bool claimable() const { return valid() && tapToggles() && !isMouseButton(); }
    // The modifier bit of the key itself, when it is a modifier (0 otherwise).
    std::uint8_t keyModifierBit() const;

    // "Ctrl+Alt+Space", "Right Ctrl", "Mouse X1", "F9".
    std::string text() const;
    // The text form back; none for a text that names no trigger.
    static std::optional<HotkeyTrigger> parse(std::string_view text);

    bool operator==(const HotkeyTrigger&) const = default;
};

// The key's name as the screens show it ("Right Ctrl", "Page Up", "F13");
// "Key 0x.." for a key without one.
std::string hotkeyKeyName(int vk);

// Whether a key pressed during a hold of `trigger` makes the hold no
// dictation: any key of the keyboard but the trigger's own (for a modifier,
// either side of it; for Right Alt, also the Left Ctrl that AltGr layouts
// send with it). `alsoWatched` is
// another key the gestures watch themselves (F8 beside Caps Lock), 0: none.
bool interruptsTrigger(const HotkeyTrigger& trigger, int vk, int alsoWatched = 0);

// Why the recorder does not take a trigger, as the sentence it shows; none
// when it may be used.
std::optional<std::string> hotkeyRefusal(const HotkeyTrigger& trigger);
// The warning for Right Alt, which is AltGr on many layouts; none for any
// other trigger.
std::optional<std::string> hotkeyWarning(const HotkeyTrigger& trigger);
// The sentence when RegisterHotKey cannot claim it.
std::string hotkeyTakenSentence(const HotkeyTrigger& trigger);

}  // namespace quelvar
