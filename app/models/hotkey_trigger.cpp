/*
 * Names virtual keys, converts triggers to text and back, and judges which triggers may be used
 * and which other keys break a hold. hotkeyKeyName() is the one source of key names: text() puts
 * the modifier prefixes before it, and parse() strips those prefixes and then searches for the key
 * whose name equals the rest. Renaming a key therefore changes what parse() accepts, and a text
 * stored under the old name no longer reads back. The modifier tables serve the hold check as well
 * as the text form.
 */
#include "models/hotkey_trigger.h"

#include <array>
#include <cstdio>
#include <vector>

namespace quelvar {

namespace {

struct KeyName {
    int vk;
    const char* name;
};

// Named keys; letters, digits and F1-F24 are made below.
constexpr KeyName kNamedKeys[] = {
    {kVkMouseX1, "Mouse X1"}, {kVkMouseX2, "Mouse X2"}, {0x08, "Backspace"}, {kVkTab, "Tab"},
    {kVkReturn, "Enter"}, {0x13, "Pause"}, {kVkCapsLock, "Caps Lock"}, {kVkEscape, "Esc"},
    {kVkSpace, "Space"}, {0x21, "Page Up"}, {0x22, "Page Down"}, {0x23, "End"}, {0x24, "Home"},
    {0x25, "Left"}, {0x26, "Up"}, {0x27, "Right"}, {0x28, "Down"}, {0x2C, "Print Screen"},
    {0x2D, "Insert"}, {kVkDelete, "Delete"}, {0x5B, "Left Win"}, {0x5C, "Right Win"}, {0x5D, "Menu"},
    {0x6A, "Num *"}, {0x6B, "Num +"}, {0x6D, "Num -"}, {0x6E, "Num ."}, {0x6F, "Num /"},
    {0x90, "Num Lock"}, {0x91, "Scroll Lock"}, {0xA0, "Left Shift"}, {0xA1, "Right Shift"},
    {0xA2, "Left Ctrl"}, {0xA3, "Right Ctrl"}, {0xA4, "Left Alt"}, {kVkRightAltKey, "Right Alt"},
    {0xBA, ";"}, {0xBB, "="}, {0xBC, ","}, {0xBD, "-"}, {0xBE, "."}, {0xBF, "/"}, {0xC0, "`"},
    {0xDB, "["}, {0xDC, "\\"}, {0xDD, "]"}, {0xDE, "'"},
};

// Modifier names in the order the text form writes them.
constexpr std::array<std::pair<std::uint8_t, const char*>, 4> kModifierNames = {{
    {kModCtrl, "Ctrl"}, {kModAlt, "Alt"}, {kModShift, "Shift"}, {kModWin, "Win"}}};

// Windows gives letter and digit keys the ASCII codes of the capitals and digits, which is why
// hotkeyKeyName() can cast them straight to a character. Lower-case codes belong to other keys:
// 0x61 is Num 1.
bool isLetter(int vk) { return vk >= 'A' && vk <= 'Z'; }
bool isDigit(int vk) { return vk >= '0' && vk <= '9'; }

// The generic and both sides' virtual keys of a modifier bit.
std::array<int, 3> modifierKeys(std::uint8_t bit) {
    switch (bit) {
        case kModCtrl: return {0x11, 0xA2, 0xA3};
        case kModAlt: return {0x12, 0xA4, 0xA5};
        case kModShift: return {0x10, 0xA0, 0xA1};
        // Windows has no generic Win key, so the left one fills the spare place.
        case kModWin: return {0x5B, 0x5C, 0x5B};
    }
    return {0, 0, 0};
}

// The reverse lookup, by searching the three keys of each modifier: 0xA3 gives kModCtrl, and a key
// that is no modifier gives 0.
std::uint8_t modifierBitOf(int vk) {
    for (const auto& entry : kModifierNames) {
        for (int key : modifierKeys(entry.first)) {
            if (key == vk) return entry.first;
        }
    }
    return 0;
}

}  // namespace

std::string hotkeyKeyName(int vk) {
    if (isLetter(vk) || isDigit(vk)) return std::string(1, static_cast<char>(vk));
    // 0x70 is F1 and 0x87 is F24: 0x87 - 0x70 + 1 = 24.
    if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x70 + 1);
    if (vk >= 0x60 && vk <= 0x69) return "Num " + std::to_string(vk - 0x60);
    if (vk == 0x11) return "Ctrl";
    if (vk == 0x12) return "Alt";
    if (vk == 0x10) return "Shift";
    for (const KeyName& key : kNamedKeys) {
        if (key.vk == vk) return key.name;
    }
    // The number keeps unnamed keys distinct, so parse() can find them again: key 0x07 becomes
    // "Key 0x07".
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "Key 0x%02X", static_cast<unsigned>(vk & 0xFF));
    return buffer;
}

bool HotkeyTrigger::keyIsModifier() const { return modifierBitOf(vk) != 0; }

std::uint8_t HotkeyTrigger::keyModifierBit() const { return modifierBitOf(vk); }

std::string HotkeyTrigger::text() const {
    std::string out;
    // The order comes from the table, not from how the bits were set, so Shift and Ctrl with A
    // give "Ctrl+Shift+A".
    for (const auto& [bit, name] : kModifierNames) {
        if (modifiers & bit) out += std::string(name) + "+";
    }
    return out + hotkeyKeyName(vk);
}

std::optional<HotkeyTrigger> HotkeyTrigger::parse(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    HotkeyTrigger trigger;
    // The key's name may itself hold a "+" ("Num +"), so modifiers are taken
    // from the front while they match.
    for (;;) {
        // Passes repeat until one strips nothing, so modifiers are accepted in any order:
        // "Shift+Ctrl+A" loses "Shift+" in the first pass and "Ctrl+" in the second.
        bool matched = false;
        for (const auto& [bit, name] : kModifierNames) {
            const std::string prefix = std::string(name) + "+";
            // The strict comparison leaves at least one character for the key. "Ctrl+" alone is
            // not stripped, matches no key name and gives none.
            if (text.size() > prefix.size() && text.substr(0, prefix.size()) == prefix) {
                trigger.modifiers |= bit;
                text.remove_prefix(prefix.size());
                matched = true;
            }
        }
        if (!matched) break;
    }
    // The comparison is exact, capitals and spaces included. The range is the one valid() accepts,
    // so a parsed trigger is valid.
    for (int vk = 1; vk < 0xFF; ++vk) {
        if (hotkeyKeyName(vk) == text) {
            trigger.vk = vk;
            return trigger;
        }
    }
    return std::nullopt;
}

bool interruptsTrigger(const HotkeyTrigger& trigger, int vk, int alsoWatched) {
    if (vk < 0x08 || vk >= 0xFF) return false;  // the mouse's buttons and no key
    if (vk == trigger.vk || (alsoWatched != 0 && vk == alsoWatched)) return false;
    const std::uint8_t bit = modifierBitOf(vk);
    if (bit != 0) {
        // A modifier that belongs to the combination may be pressed on either side: for Ctrl+Space
        // neither Left nor Right Ctrl interrupts. One outside the trigger does, such as Shift
        // during a Caps Lock hold.
        if (trigger.modifiers & bit) return false;
        // The generic key and the other side of a trigger that is a side's
        // modifier: Windows sets the generic one with it, and Wine reports
        // Left Ctrl down while Right Ctrl is held.
        if (trigger.keyModifierBit() == bit) return false;
        // AltGr is Right Alt with a Left Ctrl that Windows adds.
        if (trigger.vk == kVkRightAltKey && bit == kModCtrl && vk != 0xA3) return false;
    }
    // Keys no keyboard sends or that carry typed characters, not presses.
    if (vk == 0xE7 || vk == 0xE5 || vk == 0xE8 || vk == 0xFF) return false;
    return true;
}

std::optional<std::string> hotkeyRefusal(const HotkeyTrigger& trigger) {
    if (!trigger.valid()) return "That key cannot be read: choose another one.";
    const std::uint8_t mods = trigger.modifiers;
    const int vk = trigger.vk;
    if (vk == kVkEscape) return "Esc cancels a dictation, so it cannot also start one.";
    // This has to precede the general Win+letter rule below, which would otherwise answer for L
    // too. The bits are tested one by one, so adding further modifiers does not get a combination
    // past these rules.
    if ((mods & kModWin) && vk == 'L') return "Windows keeps Win+L to lock the computer.";
    if ((mods & kModCtrl) && (mods & kModAlt) && vk == kVkDelete)
        return "Windows keeps Ctrl+Alt+Del for its security screen.";
    if ((mods & kModAlt) && vk == kVkTab) return "Windows keeps Alt+Tab to switch between windows.";
    if ((mods & kModAlt) && vk == kVkF4) return "Windows keeps Alt+F4 to close the window in front.";
    if ((mods & kModWin) && isLetter(vk))
        return "Windows keeps Win+" + hotkeyKeyName(vk) + " and the other Win+letter shortcuts for itself.";
    // Here any modifier is enough, so Shift+Enter passes, while the next rule still refuses
    // Shift+A.
    if (mods == 0 && (vk == kVkTab || vk == kVkReturn || vk == 0x08))
        return "Tab, Enter and Backspace on their own are needed for typing: add Ctrl or Alt, or choose another key.";
    // Shift alone still types the character.
    if ((mods & ~kModShift) == 0 && (isLetter(vk) || isDigit(vk) || vk == kVkSpace))
        return "A letter, a digit or the space bar on its own is needed for typing: add Ctrl or Alt, or choose another key.";
    return std::nullopt;
}

std::optional<std::string> hotkeyWarning(const HotkeyTrigger& trigger) {
    // Right Alt is warned about and not refused: hotkeyRefusal() returns none for it.
    if (trigger.vk != kVkRightAltKey) return std::nullopt;
    return "On keyboard layouts with AltGr, Right Alt also types characters such as @ or \xE2\x82\xAC "
           "with other keys: a hold used that way stands down and types them as usual.";
}

std::string hotkeyTakenSentence(const HotkeyTrigger& trigger) {
    return trigger.text() + " is taken by another program";
}

}  // namespace quelvar
