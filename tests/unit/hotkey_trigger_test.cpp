// The recorded trigger: its text form, what the recorder refuses and why,
// and which keys make a hold of it a combination.
#include <gtest/gtest.h>

#include "models/hotkey_trigger.h"

namespace quelvar {
namespace {

// Checks text() and parse() as inverses, so a trigger written out as text reads back as the same
// modifiers and key.
TEST(HotkeyTrigger, TextFormRoundTrips) {
    // Two rows pin the edges of the format. "Ctrl+Num +" has a plus inside the key name, so parse
    // cannot treat each plus as a separator. A key with no name of its own, 0xE9, is written as
    // its hex code and still reads back.
    const std::pair<HotkeyTrigger, const char*> cases[] = {
        {{0, 0xA3}, "Right Ctrl"},
        {{0, 0xA5}, "Right Alt"},
        {{0, kVkCapsLock}, "Caps Lock"},
        {{0, kVkMouseX1}, "Mouse X1"},
        {{0, kVkMouseX2}, "Mouse X2"},
        {{0, 0x87}, "F24"},
        {{0, 0x13}, "Pause"},
        {{0, 0x91}, "Scroll Lock"},
        {{0, 0x5D}, "Menu"},
        {{kModCtrl | kModAlt, kVkSpace}, "Ctrl+Alt+Space"},
        {{kModCtrl | kModShift | kModWin, 'D'}, "Ctrl+Shift+Win+D"},
        {{kModCtrl, 0x6B}, "Ctrl+Num +"},
        {{0, 0xE9}, "Key 0xE9"},
    };
    for (const auto& [trigger, text] : cases) {
        EXPECT_EQ(trigger.text(), text);
        // parse gives an optional, and an empty one never equals a trigger, so a failed parse
        // shows up here as a mismatch.
        EXPECT_EQ(HotkeyTrigger::parse(text), trigger) << text;
    }
    // Near misses must fail as a whole: a missing key after the plus, an unknown modifier, a
    // doubled space, and an unknown key behind valid modifiers.
    for (const char* bad : {"", "Ctrl+", "Hyper+A", "Right  Ctrl", "Ctrl+Alt+Nothing"}) {
        EXPECT_FALSE(HotkeyTrigger::parse(bad)) << bad;
    }
}

TEST(HotkeyTrigger, WhichTriggersToggleAndAreClaimed) {
    struct Case {
        const char* text;
        bool toggles;
        bool claimed;
    };
    // The two flags are independent: Mouse X2 toggles on a tap but is not claimable. Modifiers,
    // alone or together as in Ctrl+Shift, and Caps Lock have neither.
    const Case cases[] = {
        {"Right Ctrl", false, false}, {"Caps Lock", false, false}, {"Left Win", false, false},
        {"Ctrl+Shift", false, false}, {"F9", true, true},          {"Menu", true, true},
        {"Mouse X2", true, false},    {"Ctrl+Alt+Space", true, true},
    };
    for (const Case& c : cases) {
        const auto trigger = HotkeyTrigger::parse(c.text);
        // Must stop the test here, because the next checks dereference the optional.
        ASSERT_TRUE(trigger) << c.text;
        EXPECT_EQ(trigger->tapToggles(), c.toggles) << c.text;
        EXPECT_EQ(trigger->claimable(), c.claimed) << c.text;
    }
}

TEST(HotkeyTrigger, RefusalsSayWhy) {
    // Refused triggers still parse; the refusal is a separate step. Win+L needs its own sentence
    // ahead of the general Win+letter one, and Shift+A is refused like A because Shift still
    // types.
    const std::pair<const char*, const char*> refused[] = {
        {"Win+L", "Windows keeps Win+L to lock the computer."},
        {"Ctrl+Alt+Delete", "Windows keeps Ctrl+Alt+Del for its security screen."},
        {"Alt+Tab", "Windows keeps Alt+Tab to switch between windows."},
        {"Alt+F4", "Windows keeps Alt+F4 to close the window in front."},
        {"Win+E", "Windows keeps Win+E and the other Win+letter shortcuts for itself."},
        {"Esc", "Esc cancels a dictation, so it cannot also start one."},
        {"A", "A letter, a digit or the space bar on its own is needed for typing: add Ctrl or Alt, or choose another key."},
        {"7", "A letter, a digit or the space bar on its own is needed for typing: add Ctrl or Alt, or choose another key."},
        {"Space", "A letter, a digit or the space bar on its own is needed for typing: add Ctrl or Alt, or choose another key."},
        {"Shift+A", "A letter, a digit or the space bar on its own is needed for typing: add Ctrl or Alt, or choose another key."},
    };
    for (const auto& [text, why] : refused) {
        const auto trigger = HotkeyTrigger::parse(text);
        ASSERT_TRUE(trigger) << text;
        EXPECT_EQ(hotkeyRefusal(*trigger).value_or(""), why) << text;
    }
    for (const char* ok : {"Right Ctrl", "Right Alt", "Caps Lock", "F8", "Pause", "Mouse X1", "Ctrl+Alt+Space",
                           "Ctrl+Alt+D", "Win+F9", "Ctrl+7", "Menu"}) {
        EXPECT_FALSE(hotkeyRefusal(*HotkeyTrigger::parse(ok))) << ok;
    }
    // Right Alt is accepted in the list above, so a warning does not amount to a refusal.
    EXPECT_TRUE(hotkeyWarning(*HotkeyTrigger::parse("Right Alt")));
    EXPECT_FALSE(hotkeyWarning(*HotkeyTrigger::parse("Right Ctrl")));
    EXPECT_EQ(hotkeyTakenSentence(*HotkeyTrigger::parse("Ctrl+Alt+D")), "Ctrl+Alt+D is taken by another program");
}

TEST(HotkeyTrigger, OtherKeysOfAHold) {
    const HotkeyTrigger rightCtrl{0, 0xA3};
    EXPECT_FALSE(interruptsTrigger(rightCtrl, 0xA3));
    EXPECT_FALSE(interruptsTrigger(rightCtrl, 0x11));  // the generic Ctrl Windows sets with it
    EXPECT_TRUE(interruptsTrigger(rightCtrl, 'C'));
    EXPECT_FALSE(interruptsTrigger(rightCtrl, 0xA2));  // the other Ctrl: the same modifier
    EXPECT_TRUE(interruptsTrigger(rightCtrl, 0xA0));
    EXPECT_FALSE(interruptsTrigger(rightCtrl, 0x01));  // mouse buttons are no keys
    const HotkeyTrigger rightAlt{0, 0xA5};
    EXPECT_FALSE(interruptsTrigger(rightAlt, 0xA2));   // AltGr's Left Ctrl
    EXPECT_TRUE(interruptsTrigger(rightAlt, 'Q'));
    const HotkeyTrigger combo{kModCtrl | kModAlt, kVkSpace};
    // The combination does not say which side, so the generic, left and right codes of Ctrl and
    // Alt all belong to it.
    for (int vk : {0x11, 0x12, 0xA2, 0xA3, 0xA4, 0xA5, kVkSpace}) EXPECT_FALSE(interruptsTrigger(combo, vk)) << vk;
    EXPECT_TRUE(interruptsTrigger(combo, 0xA0));
    const HotkeyTrigger caps{0, kVkCapsLock};
    // The third argument exempts one more key: 0x77 does not interrupt when passed there, but does
    // in the next check without it.
    EXPECT_FALSE(interruptsTrigger(caps, 0x77, 0x77));  // F8 is watched beside it
    EXPECT_TRUE(interruptsTrigger(caps, 0x77));
}

}  // namespace
}  // namespace quelvar
