// The shortcut recorder: what it takes from the keys, what it refuses and
// why, combinations another program holds; and the settings page storing
// and applying its choice.
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "dictation_test_support.h"
#include "views/settings_view.h"

using namespace quelvar;
using namespace quelvar::testing;
using views::ShortcutRecorder;

namespace {

// Drives ShortcutRecorder with made-up key states and checks what it chooses or refuses, then
// follows a choice through the settings page. type() plays a key sequence as a series of looks at
// the keyboard, and outcome() folds the recorder's answer into one string for the tables.
// openPage() builds a settings page on the fixture's loop and database, with its toasts collected.
// HotkeyService and AppStorage are reached through static calls, so a test can see there what the
// page stored and applied. A recorder has to be opened before it is fed keys, and listenAgain()
// readies it for another try.
class RecorderTest : public DictationTest {
public:
    // Keys by their text form's names, pressed in order, then all released.
    // A look at the keys after each change, as the frames do.
    void type(ShortcutRecorder& recorder, std::initializer_list<int> keys) {
        // The state is indexed by virtual-key code. The first look has every key up, so that none
        // counts as held from before and each press that follows is a new one.
        ShortcutRecorder::KeyState down{};
        recorder.observe(down);
        for (int vk : keys) {
            down[vk] = true;
            recorder.observe(down);
        }
        // The releases matter as well: modifiers pressed alone can be settled only when they go
        // up, since another key may still follow while they are held.
        for (int vk : keys) {
            down[vk] = false;
            recorder.observe(down);
        }
    }
    // message() has two meanings. Next to a chosen shortcut it is a warning, shown here as
    // "(warned)"; without one it is the reason for a refusal. An empty result means that nothing
    // has been taken yet.
    std::string outcome(const ShortcutRecorder& recorder) {
        if (recorder.chosen()) return "chosen " + recorder.chosen()->text() + (recorder.message().empty() ? "" : " (warned)");
        return recorder.message();
    }

    // Each call makes a new page, so calling it twice shows what survives in storage. The toast
    // callback captures this, so the page must not outlive the fixture.
    std::unique_ptr<SettingsViewState> openPage() {
        PageContext context;
        context.loop = &loop;
        context.history = db.get();
        context.onToast = [this](const std::string& m) { toasts.push_back(m); };
        return std::make_unique<SettingsViewState>(context, ThemeChoice{});
    }
    // Kept in the fixture, so the texts remain when a test replaces its page; the newest is at the
    // back.
    std::vector<std::string> toasts;
};

}  // namespace

TEST_F(RecorderTest, TakesKeysModifiersCombinationsAndSideButtons) {
    // The key lists stay valid because the table is brace-initialized in place, which extends the
    // life of their arrays to that of the table. A Case copied out of it would not keep them
    // alive.
    struct Case {
        std::initializer_list<int> keys;
        const char* expected;
    };
    // A modifier keeps its side when it is the key itself, as in Right Ctrl, and loses it when it
    // only accompanies another: Right Ctrl followed by Left Shift gives "Ctrl+Left Shift". Right
    // Alt is accepted, but with a warning.
    const Case cases[] = {
        {{0xA3}, "chosen Right Ctrl"},
        {{0xA5}, "chosen Right Alt (warned)"},
        {{0x14}, "chosen Caps Lock"},
        {{0x05}, "chosen Mouse X1"},
        {{0x06}, "chosen Mouse X2"},
        {{0x13}, "chosen Pause"},
        {{0x91}, "chosen Scroll Lock"},
        {{0x5D}, "chosen Menu"},
        {{0x87}, "chosen F24"},
        {{0xA2, 0xA4, 0x20}, "chosen Ctrl+Alt+Space"},
        {{0xA3, 0xA0}, "chosen Ctrl+Left Shift"},  // modifiers alone: the last one, with the others
        {{0x5B, 'L'}, "Windows keeps Win+L to lock the computer."},
        {{0x5B, 'E'}, "Windows keeps Win+E and the other Win+letter shortcuts for itself."},
        {{0xA4, 0x09}, "Windows keeps Alt+Tab to switch between windows."},
        {{0xA4, 0x73}, "Windows keeps Alt+F4 to close the window in front."},
        {{0xA2, 0xA4, 0x2E}, "Windows keeps Ctrl+Alt+Del for its security screen."},
        {{0x1B}, "Esc cancels a dictation, so it cannot also start one."},
        {{'K'}, "A letter, a digit or the space bar on its own is needed for typing: add Ctrl or Alt, or choose another key."},
        {{'4'}, "A letter, a digit or the space bar on its own is needed for typing: add Ctrl or Alt, or choose another key."},
        {{0x20}, "A letter, a digit or the space bar on its own is needed for typing: add Ctrl or Alt, or choose another key."},
    };
    for (const Case& c : cases) {
        ShortcutRecorder recorder;
        recorder.open(ShortcutRecorder::Purpose::trigger);
        // Opening pauses the hotkey service, so that the keys being recorded do not act as
        // shortcuts meanwhile. Closing has to resume it after a refusal as well as after a choice,
        // which is why each case checks both ends.
        EXPECT_TRUE(HotkeyService::paused());
        type(recorder, c.keys);
        EXPECT_EQ(outcome(recorder), c.expected);
        EXPECT_FALSE(recorder.listening());
        recorder.close();
        EXPECT_FALSE(HotkeyService::paused());
    }
}

TEST_F(RecorderTest, KeysDownWhenItOpensAndMouseClicksAreNotTaken) {
    ShortcutRecorder recorder;
    recorder.open(ShortcutRecorder::Purpose::trigger);
    ShortcutRecorder::KeyState down{};
    down[0x0D] = true;  // the Enter that pressed "Custom shortcut…"
    recorder.observe(down);
    down[0x01] = true;  // a click
    recorder.observe(down);
    // Both go up in a single look. A release must not choose a key whose press was not taken, so
    // the recorder is still listening and has no message.
    down = {};
    recorder.observe(down);
    EXPECT_TRUE(recorder.listening());
    EXPECT_EQ(recorder.message(), "");
    type(recorder, {0x78});
    EXPECT_EQ(outcome(recorder), "chosen F9");
    recorder.listenAgain();
    EXPECT_TRUE(recorder.listening());
    EXPECT_FALSE(recorder.chosen());
}

TEST_F(RecorderTest, ACombinationAnotherProgramHoldsIsNamed) {
    // The key code is in the low byte and the modifiers start at bit 8. The shift binds tighter
    // than the |, so only the modifiers are moved.
    desk().hotkeysHeldElsewhere = {'D' | (kModCtrl | kModAlt) << 8};
    ShortcutRecorder recorder;
    recorder.open(ShortcutRecorder::Purpose::trigger);
    type(recorder, {0xA2, 0xA4, 'D'});
    EXPECT_EQ(outcome(recorder), "Ctrl+Alt+D is taken by another program");
    EXPECT_TRUE(recorder.refused());
    // The refused combination can still be read from tried(), although chosen() is empty.
    EXPECT_EQ(recorder.tried(), HotkeyTrigger::parse("Ctrl+Alt+D"));
    // The trial claim is given back at once.
    EXPECT_TRUE(desk().claimedHotkeys.empty());
    recorder.listenAgain();
    type(recorder, {0xA2, 0xA4, 'E'});
    EXPECT_EQ(outcome(recorder), "chosen Ctrl+Alt+E");
    EXPECT_TRUE(desk().claimedHotkeys.empty());
}

TEST_F(RecorderTest, F8ThatQuelvarHoldsIsNoConflict) {
    HotkeyService::init([] {}, [] {}, [] {});
    // An assertion, because the test would prove nothing if the service had not claimed F8 first.
    // The recorder has to tell this program's own claim from one held by another.
    ASSERT_TRUE(HotkeyService::f8Claimed());
    ShortcutRecorder recorder;
    recorder.open(ShortcutRecorder::Purpose::trigger);
    type(recorder, {0x77});
    EXPECT_EQ(outcome(recorder), "chosen F8");
}

TEST_F(RecorderTest, PasteLastNeedsAClaimableKeyOtherThanTheTrigger) {
    ShortcutRecorder recorder;
    recorder.open(ShortcutRecorder::Purpose::pasteLast);
    // Right Ctrl alone is accepted as a trigger but refused for this purpose, so the answer
    // depends on what the recorder was opened for.
    type(recorder, {0xA3});
    EXPECT_EQ(outcome(recorder), ShortcutRecorder::kPasteLastNeedsAKey);
    recorder.listenAgain();
    type(recorder, {0x77});  // F8 is a trigger in the default mode
    EXPECT_EQ(outcome(recorder), ShortcutRecorder::kSameAsTrigger);
    recorder.listenAgain();
    type(recorder, {0xA2, 0xA4, 'V'});
    EXPECT_EQ(outcome(recorder), "chosen Ctrl+Alt+V");
}

TEST_F(RecorderTest, ThePageStoresAndAppliesTheChoice) {
    auto page = openPage();
    EXPECT_FALSE(page->customTrigger());
    EXPECT_FALSE(page->pasteLastShortcut());
    page->openRecorder(ShortcutRecorder::Purpose::trigger);
    type(page->recorder(), {0xA3});
    // Using the choice closes the recorder and reaches three places, checked in turn below: the
    // stored settings, the running hotkey service and the toast.
    page->useRecordedShortcut();
    EXPECT_FALSE(page->recorder().isOpen());
    EXPECT_EQ(page->primaryTrigger(), "Custom shortcut");
    EXPECT_EQ(AppStorage::getSetting("customTrigger"), "Right Ctrl");
    EXPECT_EQ(AppStorage::getSetting("primaryTrigger"), "Custom shortcut");
    EXPECT_EQ(HotkeyService::triggerMode(), HotkeyTriggerMode::custom);
    EXPECT_EQ(HotkeyService::gestures().customTrigger().text(), "Right Ctrl");
    EXPECT_EQ(toasts.back(), "Shortcut set to: Right Ctrl");

    page->openRecorder(ShortcutRecorder::Purpose::pasteLast);
    type(page->recorder(), {0xA2, 0xA4, 'V'});
    page->useRecordedShortcut();
    EXPECT_EQ(AppStorage::getSetting("pasteLastShortcut"), "Ctrl+Alt+V");
    EXPECT_EQ(HotkeyService::pasteLastShortcut(), HotkeyTrigger::parse("Ctrl+Alt+V"));
    EXPECT_EQ(toasts.back(), "Paste Last Dictation shortcut set to: Ctrl+Alt+V");

    // A new page reads both; back to a segment keeps the recorded trigger.
    page = openPage();
    EXPECT_EQ(page->customTrigger(), HotkeyTrigger::parse("Right Ctrl"));
    // Only the mode changes here. The recorded key stays in storage, so the custom trigger is not
    // lost by choosing another segment.
    page->selectShortcut("Caps Lock only");
    EXPECT_EQ(HotkeyService::triggerMode(), HotkeyTriggerMode::capsLockOnly);
    EXPECT_EQ(AppStorage::getSetting("customTrigger"), "Right Ctrl");
    page->clearPasteLastShortcut();
    EXPECT_FALSE(HotkeyService::pasteLastShortcut());
    EXPECT_EQ(toasts.back(), "Paste Last Dictation shortcut removed");

    // Cancel leaves everything as it was.
    page->openRecorder(ShortcutRecorder::Purpose::trigger);
    // F9 is chosen in the recorder but never used, so closing must leave the stored Right Ctrl
    // alone and resume the service.
    type(page->recorder(), {0x78});
    page->closeRecorder();
    EXPECT_EQ(AppStorage::getSetting("customTrigger"), "Right Ctrl");
    EXPECT_FALSE(HotkeyService::paused());
}

// Opened on the loop, the recorder looks at the keys on its own timer,
// whichever window has the focus, and asks for a frame when it has taken a
// key; closing it stops the timer.
TEST_F(RecorderTest, LooksAtTheKeysOnItsOwnTimer) {
    // Declared outside the block because the recorder's callback refers to it and the recorder is
    // destroyed at the block's end.
    int frames = 0;
    {
        ShortcutRecorder recorder;
        recorder.open(ShortcutRecorder::Purpose::trigger, &loop, [&] { ++frames; });
        // The first look finds no key down, so the presses that follow are seen as new.
        loop.advance(ShortcutRecorder::kPollMs);
        desk().press(platform::kVkLeftControl);
        desk().press(platform::kVkLeftAlt);
        loop.advance(ShortcutRecorder::kPollMs);
        desk().press(' ');
        loop.advance(ShortcutRecorder::kPollMs);
        EXPECT_EQ(recorder.chosen(), HotkeyTrigger::parse("Ctrl+Alt+Space"));
        // Three looks but one frame: the two modifiers held on their own asked for none, only the
        // completed combination did.
        EXPECT_EQ(frames, 1);
        desk().release(' ');
        desk().release(platform::kVkLeftAlt);
        desk().release(platform::kVkLeftControl);
        // The timer goes on running after a key has been taken; close() is what ends it.
        EXPECT_EQ(loop.pendingTimers(), 1u);
        recorder.close();
        EXPECT_EQ(loop.pendingTimers(), 0u);
        // Opened again and left open on purpose: the end of the block destroys the recorder, which
        // must stop the timer and resume the hotkeys without a call to close().
        recorder.open(ShortcutRecorder::Purpose::trigger, &loop, [&] { ++frames; });
    }
    EXPECT_EQ(loop.pendingTimers(), 0u);  // gone with the page
    EXPECT_FALSE(HotkeyService::paused());
}
