// Esc cancels a dictation that records or transcribes, and is claimed only
// while one runs.
#include <gtest/gtest.h>

#include "dictation_test_support.h"
#include "services/cancel_key.h"

namespace quelvar::testing {
namespace {

using S = DictationStatus;
constexpr int kEsc = platform::kVkEscape;

class CancelKeyTest : public DictationTest {
public:
    int escapesSeenByTheWindow() {
        return int(std::count(desk().focusedWindowKeyDowns.begin(), desk().focusedWindowKeyDowns.end(), kEsc));
    }
    void tapEscape() {
        desk().press(kEsc);
        desk().release(kEsc);
        loop.advance(10);
    }
};

TEST_F(CancelKeyTest, EscCancelsWhileRecordingOrTranscribingAndIsOursOnlyMeanwhile) {
    struct Case {
        const char* name;
        bool stopFirst;  // Esc while transcribing rather than recording
    };
    const Case cases[] = {{"recording", false}, {"transcribing", true}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        auto c = makeController();
        CancelKey esc(*c);
        const std::int64_t before = storedCount();
        desk().posted.clear();
        // Idle: Esc belongs to the window in front.
        EXPECT_FALSE(esc.claimed());
        tapEscape();
        EXPECT_EQ(escapesSeenByTheWindow(), 1);

        start(*c);
        EXPECT_TRUE(esc.claimed());
        if (t.stopFirst) stop(*c);
        page.calls.clear();
        tapEscape();
        EXPECT_EQ(escapesSeenByTheWindow(), 1);  // ours while claimed: the window got none
        EXPECT_EQ(c->status(), S::idle);
        EXPECT_EQ(page.count("cancel"), 1);
        EXPECT_FALSE(esc.claimed());
        EXPECT_EQ(hudStates().back(), 8);  // "Cancelled"; the bar hides itself after a second

        // What the page still gives is neither pasted nor stored.
        page.editorText = "spoken before Esc";
        c->_onWebMessage({Json(std::string(R"({"type":"TRANSCRIPT","text":"spoken before Esc"})")), "https://duck.ai"});
        loop.advance(DictationController::kTranscriptPollMs * 3);
        EXPECT_EQ(pastes(), 0);
        EXPECT_EQ(storedCount(), before);

        // Released at once: the window in front gets Esc again.
        tapEscape();
        EXPECT_EQ(escapesSeenByTheWindow(), 2);
        page.editorText.clear();
        desk().focusedWindowKeyDowns.clear();
    }
}

// Another program holds Esc: it is not claimed, and the dictation goes on.
TEST_F(CancelKeyTest, EscHeldElsewhereIsNotClaimedAndTheDictationWorks) {
    desk().hotkeysHeldElsewhere = {kEsc};
    auto c = makeController();
    CancelKey esc(*c);
    start(*c);
    EXPECT_FALSE(esc.claimed());
    EXPECT_TRUE(loggedStartingWith("[CancelKey] Esc not claimed for this dictation: another program holds it"));
    tapEscape();
    EXPECT_EQ(c->status(), S::recording);
    stop(*c);
    page.editorText = "still pasted";
    loop.advance(DictationController::kTranscriptPollMs);
    loop.advance(0);
    EXPECT_EQ(c->status(), S::pasted);
    EXPECT_EQ(pastes(), 1);
}

// Esc once the text's keys went out, while the program in front has still
// to read it: nothing is left to cancel, and the dictation ends as it would.
TEST_F(CancelKeyTest, EscAfterTheKeysWentOutCancelsNothing) {
    desk().foregroundReadsOnPaste = false;  // the paste waits for a read that does not come
    auto c = makeController();
    CancelKey esc(*c);
    const std::int64_t before = storedCount();
    start(*c);
    stop(*c);
    page.editorText = "on its way";
    for (int i = 0; i < 200 && pastes() == 0; ++i) loop.advance(10);
    ASSERT_EQ(pastes(), 1);
    ASSERT_EQ(c->status(), S::transcribing);
    page.calls.clear();
    tapEscape();
    EXPECT_EQ(page.count("cancel"), 0);
    EXPECT_EQ(c->status(), S::transcribing);
    loop.advance(PasteService::kReadReceiptMs);
    EXPECT_EQ(c->status(), S::copied);
    EXPECT_EQ(storedCount(), before + 1);
}

// Esc after the dictation ended does nothing to the controller.
TEST_F(CancelKeyTest, CancelByUserOutsideADictationDoesNothing) {
    auto c = makeController();
    desk().posted.clear();
    auto t = c->cancelByUser();
    finish(t);
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_TRUE(hudStates().empty());
    EXPECT_EQ(page.count("cancel"), 0);
}

}  // namespace
}  // namespace quelvar::testing
