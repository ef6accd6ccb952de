// "Paste Last Dictation": the newest dictation through the paste's own
// delivery, the bar after it, nothing while a dictation is under way; the
// tray's command reaching it.
#include <gtest/gtest.h>

#include "platform/host_commands.h"
#include "services/paste_last_service.h"
#include "support/desktop_fixture.h"

namespace quelvar::testing {
namespace {

class PasteLastTest : public DesktopTest {
protected:
    std::optional<std::string> newest = std::string("the last words");
    bool idle = true;
    PasteLastService::Source source() {
        return {[this] { return newest; }, [this] { return idle; }};
    }
    std::optional<PasteOutcome> paste() {
        auto task = PasteLastService::pasteNewest(source());
        for (int i = 0; i < 100 && !task.isReady(); ++i) loop.advance(10);  // the virtual clock
        EXPECT_TRUE(task.isReady());
        return task.get();
    }
    bool sentCtrlV() const {
        for (const auto& e : platform::standin::desktop().keyEvents)
            if (e.vk == platform::kVkV && (e.flags & platform::kKeyEventKeyUp) == 0) return true;
        return false;
    }
};

TEST_F(PasteLastTest, PastesTheNewestDictationThroughTheDelivery) {
    EXPECT_EQ(paste(), PasteOutcome::pasted);
    EXPECT_EQ(desk().clipboard, "the last words");
    EXPECT_TRUE(sentCtrlV());
}

TEST_F(PasteLastTest, KeysRefusedLeaveItOnTheClipboard) {
    desk().sendInputRefused = true;
    EXPECT_EQ(paste(), PasteOutcome::copiedOnly);
    EXPECT_EQ(desk().clipboard, "the last words");
}

TEST_F(PasteLastTest, NothingWithoutADictationOrWhileOneRuns) {
    newest.reset();
    EXPECT_EQ(paste(), std::nullopt);
    newest = "   ";
    EXPECT_EQ(paste(), std::nullopt);
    newest = "words";
    idle = false;
    EXPECT_EQ(paste(), std::nullopt);
    EXPECT_FALSE(desk().clipboard);
    EXPECT_FALSE(sentCtrlV());
}

TEST_F(PasteLastTest, ASecondPressWhileTheFirstIsOnItsWayDoesNothing) {
    // A repeated hotkey, or the tray while the shortcut's paste runs: the
    // second would read the first one's offer off the clipboard.
    auto first = PasteLastService::pasteNewest(source());
    auto second = PasteLastService::pasteNewest(source());
    for (int i = 0; i < 100 && !(first.isReady() && second.isReady()); ++i) loop.advance(10);
    ASSERT_TRUE(first.isReady() && second.isReady());
    EXPECT_EQ(first.get(), PasteOutcome::pasted);
    EXPECT_EQ(second.get(), std::nullopt);
    int presses = 0;
    for (const auto& e : platform::standin::desktop().keyEvents)
        if (e.vk == platform::kVkV && (e.flags & platform::kKeyEventKeyUp) == 0) ++presses;
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(paste(), PasteOutcome::pasted);  // once it is done, the next press pastes again
}

TEST_F(PasteLastTest, TheTraysCommandReachesEveryLiveWindow) {
    int calls = 0;
    {
        platform::HostCommandWindow window({[&] { ++calls; }});
        platform::HostCommandWindow::deliverPasteLast();
        EXPECT_EQ(calls, 1);
    }
    platform::HostCommandWindow::deliverPasteLast();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quelvar::testing
