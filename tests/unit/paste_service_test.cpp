// Auto-paste, the active window and the clipboard's retries.
#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "support/desktop_fixture.h"

namespace quelvar::testing {
namespace {

using platform::standin::KeyEvent;
namespace pf = platform;

// Scan codes of the stand-in's US layout.
constexpr std::uint8_t kScanCtrl = 0x1D, kScanV = 0x2F, kScanAlt = 0x38, kScanLShift = 0x2A, kScanRShift = 0x36,
                       kScanLWin = 0x5B;

// Expected events of a plain paste. Comparing with this list does not cover the time of the
// events: it matches keys sent at 1060, so tests check the times separately.
const std::vector<KeyEvent> kCtrlV = {
    {pf::kVkControl, kScanCtrl, 0, 0},
    {pf::kVkV, kScanV, 0, 0},
    {pf::kVkV, kScanV, pf::kKeyEventKeyUp, 0},
    {pf::kVkControl, kScanCtrl, pf::kKeyEventKeyUp, 0},
};

class PasteTest : public DesktopTest {
public:
    // The service keeps its state in statics, so it is reset before and after each test to keep a
    // cached setting from reaching the next one.
    PasteTest() { PasteService::_resetForTests(); }
    ~PasteTest() override { PasteService::_resetForTests(); }
    // Runs the paste to its end on the virtual clock.
    PasteOutcome paste(const std::string& text) {
        auto task = PasteService::copyAndAutoPaste(text);
        // Gives the paste up to 100 steps of 10 ms, one virtual second. The clock can end past the
        // moment of the paste, so tests compare the times the desktop recorded, not the loop's
        // time.
        for (int i = 0; i < 100 && !task.isReady(); ++i) loop.advance(10);
        EXPECT_TRUE(task.isReady());
        return task.get();
    }
};

TEST_F(PasteTest, BlankTextLeavesTheClipboardAlone) {
    // Besides ASCII whitespace the list has blanks that take several bytes in UTF-8, so blankness
    // cannot be judged byte by byte.
    const char* blanks[] = {"", " ", "\t\r\n ", "\xC2\xA0\xE3\x80\x80\xE2\x80\x83", "\xEF\xBB\xBF"};
    desk().clipboard = "before";
    for (const char* text : blanks) {
        auto task = PasteService::copyAndAutoPaste(text);
        ASSERT_TRUE(task.isReady());  // at once, nothing awaited
        EXPECT_EQ(task.get(), PasteOutcome::blank) << text;
    }
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("before"));
    // No attempt to open the clipboard shows that the blank check comes before any access to it.
    EXPECT_EQ(desk().clipboardOpenAttempts, 0);
    EXPECT_TRUE(desk().keyEvents.empty());
    EXPECT_FALSE(PasteService::isBlank("\xC2\xA0x"));
    EXPECT_FALSE(PasteService::isBlank("\xFF"));  // broken UTF-8 is text, not blank
}

TEST_F(PasteTest, TextGoesOnTheClipboardAsGivenThenCtrlVWithScanCodesAtOnce) {
    loop.advance(1000);
    auto task = PasteService::copyAndAutoPaste("  Hello, w\xC3\xB6rld \n");
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("  Hello, w\xC3\xB6rld \n"));
    EXPECT_EQ(desk().clipboardSetAt, 1000);
    loop.advance(0);  // the read receipt, posted by the editor's read
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(task.get(), PasteOutcome::pasted);
    EXPECT_EQ(desk().keyEvents, kCtrlV);
    EXPECT_EQ(desk().sendInputCalls, 1);  // one uninterrupted sequence
    for (const auto& e : desk().keyEvents) EXPECT_EQ(e.at, 1000);
    EXPECT_EQ(platform::readClipboardText(), std::optional<std::string>("  Hello, w\xC3\xB6rld \n"));
}

// Clipboard text ends at a NUL for whoever reads it: a text holding one is
// refused whole, so no shortened text is pasted while "pasted" is claimed.
TEST_F(PasteTest, ATextTheClipboardCannotHoldWholeIsNeitherCopiedNorTyped) {
    using namespace std::string_literals;
    desk().clipboard = "before";
    EXPECT_EQ(paste("ten bytes\0and the rest"s), PasteOutcome::notCopied);
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("before"));
    EXPECT_TRUE(desk().keyEvents.empty());
    EXPECT_TRUE(pf::clipboardCanHold("tab\tand\r\nbreaks"));
    EXPECT_FALSE(pf::clipboardCanHold("\0"s));
}

// Where the text ends up, and what the caller is told, for each way the
// clipboard, the window in front and the keys can behave.
TEST_F(PasteTest, OutcomeTable) {
    struct Case {
        const char* name;
        int busyOpens;
        bool broken;
        std::optional<bool> elevated;
        bool sendRefused;
        const char* missing;
        PasteOutcome outcome;
        bool onClipboard;
        bool keys;
    };
    const int n = pf::kClipboardAttempts;
    // The user's content is not taken here: the retries are the text's own.
    writeSettings(R"({"restoreClipboardAfterPaste":false})");
    const Case cases[] = {
        {"plain", 0, false, false, false, nullptr, PasteOutcome::pasted, true, true},
        {"busy a while", 3, false, false, false, nullptr, PasteOutcome::pasted, true, true},
        {"busy to the last try", n - 1, false, false, false, nullptr, PasteOutcome::pasted, true, true},
        {"busy throughout", n, false, false, false, nullptr, PasteOutcome::notCopied, false, false},
        {"busy for ever", 1000, false, false, false, nullptr, PasteOutcome::notCopied, false, false},
        {"clipboard broken", 0, true, false, false, nullptr, PasteOutcome::notCopied, false, false},
        {"administrator window", 0, false, true, false, nullptr, PasteOutcome::copiedOnly, true, false},
        {"integrity unreadable", 0, false, std::nullopt, false, nullptr, PasteOutcome::pasted, true, true},
        {"keys refused", 0, false, false, true, nullptr, PasteOutcome::copiedOnly, true, false},
        {"SendInput missing", 0, false, false, false, "SendInput", PasteOutcome::copiedOnly, true, false},
        {"clipboard broken and administrator", 0, true, true, false, nullptr, PasteOutcome::notCopied, false, false},
    };
    for (const auto& c : cases) {
        platform::standin::reset();
        desk().clipboardBusyOpens = c.busyOpens;
        desk().clipboardBroken = c.broken;
        desk().foregroundElevated = c.elevated;
        desk().sendInputRefused = c.sendRefused;
        if (c.missing) desk().missingProcedures = {c.missing};
        const Millis start = loop.now();
        EXPECT_EQ(paste("text"), c.outcome) << c.name;
        EXPECT_EQ(desk().keyEvents.empty(), !c.keys) << c.name;
        EXPECT_EQ(desk().clipboard == std::optional<std::string>("text"), c.onClipboard) << c.name;
        if (c.keys) {
            EXPECT_EQ(desk().clipboardSetAt, start + c.busyOpens * platform::kClipboardRetryMs) << c.name;
            EXPECT_EQ(desk().keyEvents.front().at, desk().clipboardSetAt) << c.name;
        }
        if (c.busyOpens >= n) {
            EXPECT_EQ(desk().clipboardOpenAttempts, n) << c.name;
        }
    }
}

// The last look before the keys, after every wait (here the clipboard held
// open by another program a while): a dictation that ended meanwhile, or a
// desktop with no window in front (the lock screen, the secure desktop).
TEST_F(PasteTest, KeysAreHeldBackWhenTheDictationEndedOrNoWindowIsInFront) {
    struct Case {
        const char* name;
        bool endedDuringTheWait;
        bool noWindowAtTheKeys;
        PasteOutcome outcome;
    };
    const Case cases[] = {
        {"still wanted", false, false, PasteOutcome::pasted},
        {"ended while the paste waited", true, false, PasteOutcome::cancelled},
        {"no window in front", false, true, PasteOutcome::copiedOnly},
        {"both", true, true, PasteOutcome::cancelled},
    };
    for (const auto& c : cases) {
        platform::standin::reset();
        bool wanted = true;
        int told = 0;
        PasteRequest request;
        request.stillWanted = [&wanted] { return wanted; };
        request.onKeysGoing = [&told] { ++told; };
        desk().clipboardBusyOpens = 3;
        auto task = PasteService::copyAndAutoPaste("text", request);
        loop.advance(platform::kClipboardRetryMs);
        ASSERT_TRUE(desk().keyEvents.empty()) << c.name;
        if (c.endedDuringTheWait) wanted = false;
        if (c.noWindowAtTheKeys) desk().foregroundWindow = 0;
        for (int i = 0; i < 100 && !task.isReady(); ++i) loop.advance(10);
        ASSERT_TRUE(task.isReady()) << c.name;
        EXPECT_EQ(task.get(), c.outcome) << c.name;
        EXPECT_EQ(desk().keyEvents.empty(), c.outcome != PasteOutcome::pasted) << c.name;
        EXPECT_EQ(told, c.outcome == PasteOutcome::pasted ? 1 : 0) << c.name;  // only keys that went out
    }
}

// The text goes to the program that was in front when the dictation began,
// or nowhere: a dialog of that program counts as the same.
TEST_F(PasteTest, OnlyTheProgramInFrontAtTheStartGetsTheKeys) {
    using pf::standin::WindowOwner;
    constexpr pf::WindowHandle kDialog = 0x2000, kOther = 0x3000, kOtherUnknown = 0x4000;
    struct Case {
        const char* name;
        bool targetKnown;
        pf::WindowHandle frontAtTheKeys;
        PasteOutcome outcome;
    };
    const Case cases[] = {
        {"the same window", true, pf::standin::kEditorWindow, PasteOutcome::pasted},
        {"a dialog of the same program", true, kDialog, PasteOutcome::pasted},
        {"another program", true, kOther, PasteOutcome::copiedOnly},
        {"another window of unknown process", true, kOtherUnknown, PasteOutcome::copiedOnly},
        {"no target noted", false, kOther, PasteOutcome::pasted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::standin::reset();
        desk().windowOwners[kDialog] = WindowOwner{pf::standin::kEditorWindow, pf::standin::kEditorProcess, "#32770",
                                                   "notepad.exe"};
        desk().windowOwners[kOther] = WindowOwner{kOther, 999, "Chrome_WidgetWin_1", "chrome.exe"};
        PasteRequest request;
        if (c.targetKnown) request.target = pf::foregroundWindow();
        desk().foregroundWindow = c.frontAtTheKeys;
        auto task = PasteService::copyAndAutoPaste("text", request);
        for (int i = 0; i < 200 && !task.isReady(); ++i) loop.advance(10);
        ASSERT_TRUE(task.isReady());
        EXPECT_EQ(task.get(), c.outcome);
        EXPECT_EQ(desk().keyEvents.empty(), c.outcome != PasteOutcome::pasted);
        if (c.outcome == PasteOutcome::copiedOnly) {
            EXPECT_EQ(desk().clipboard, std::optional<std::string>("text"));  // waits there for the user
        }
    }
}

// --- The user's clipboard comes back ---

// What the user had copied: a text and a picture.
const std::map<std::string, std::string> kPicture = {{"PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)}};

// Each way a paste can go, and what the clipboard holds afterwards: the
// user's content again, or the transcript (in full, no longer waiting to be
// rendered).
TEST_F(PasteTest, TheUsersClipboardComesBackOnlyAfterAReadPaste) {
    enum class After { users, transcript, theirNewCopy };
    struct Case {
        const char* name;
        const char* settings;
        bool targetReads;
        bool elevated;
        const char* unsaveable;
        bool copyAfterTheRead;
        PasteOutcome outcome;
        After after;
    };
    const Case cases[] = {
        {"read, then put back", nullptr, true, false, nullptr, false, PasteOutcome::pasted, After::users},
        {"setting off", R"({"restoreClipboardAfterPaste":false})", true, false, nullptr, false, PasteOutcome::pasted,
         After::transcript},
        {"a copy after the read", nullptr, true, false, nullptr, true, PasteOutcome::pasted, After::theirNewCopy},
        {"never read", nullptr, false, false, nullptr, false, PasteOutcome::copiedOnly, After::transcript},
        {"administrator window", nullptr, true, true, nullptr, false, PasteOutcome::copiedOnly, After::transcript},
        {"content that cannot be taken", nullptr, true, false, "format 640 cannot be copied", false,
         PasteOutcome::pasted, After::transcript},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::standin::reset();
        std::filesystem::remove(settingsPath());
        if (c.settings) writeSettings(c.settings);
        PasteService::_resetForTests();
        desk().copyByOtherProgram("the user's text", kPicture);
        desk().foregroundReadsOnPaste = c.targetReads;
        desk().foregroundElevated = c.elevated;
        if (c.unsaveable) desk().clipboardUnsaveable = c.unsaveable;
        const std::string logBefore = logText();

        auto task = PasteService::copyAndAutoPaste("dictated");
        EXPECT_EQ(desk().clipboard, std::optional<std::string>("dictated"));
        EXPECT_TRUE(desk().clipboardData.empty());
        loop.advance(0);
        if (c.targetReads && !c.elevated) {
            ASSERT_TRUE(task.isReady());  // the read is the proof: no wait beyond it
        }
        for (int i = 0; i < 200 && !task.isReady(); ++i) loop.advance(10);
        ASSERT_TRUE(task.isReady());
        EXPECT_EQ(task.get(), c.outcome);
        if (c.copyAfterTheRead) desk().copyByOtherProgram("copied meanwhile");
        loop.advance(PasteService::kClipboardSettleMs + 1000);

        switch (c.after) {
            case After::users:
                EXPECT_EQ(desk().clipboard, std::optional<std::string>("the user's text"));
                EXPECT_EQ(desk().clipboardData, kPicture);
                // Restored as it was: without the transcript's history marks.
                EXPECT_EQ(desk().clipboardFormats, (std::map<std::string, std::uint32_t>{{"CF_UNICODETEXT", 0}}));
                break;
            case After::transcript:
                EXPECT_EQ(desk().clipboard, std::optional<std::string>("dictated"));
                EXPECT_FALSE(desk().clipboardDelayed);
                EXPECT_EQ(desk().clipboardFormats.count("CanIncludeInClipboardHistory"), 1u);
                break;
            case After::theirNewCopy:
                EXPECT_EQ(desk().clipboard, std::optional<std::string>("copied meanwhile"));
                EXPECT_TRUE(desk().clipboardData.empty());
                break;
        }
        const std::string logged = logText().substr(logBefore.size());
        if (c.unsaveable) {
            EXPECT_NE(logged.find(std::string("[PasteService] Your clipboard is left as the dictation leaves it: ") +
                                  c.unsaveable),
                      std::string::npos)
                << logged;
        }
        // One line where the user's content is left alone, or where the text
        // waits on the clipboard because the window in front outranks us.
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), c.unsaveable || c.elevated ? 1 : 0) << logged;
    }
}

// "Pasted" needs the read of the program in front within the second.
TEST_F(PasteTest, PastedOnlyWhenTheProgramInFrontReadTheText) {
    struct Case {
        const char* name;
        std::function<void(platform::standin::Desktop&)> reader;  // reads after the keys
        Millis readAfter;
        PasteOutcome outcome;
    };
    const Case cases[] = {
        {"read at once", nullptr, 0, PasteOutcome::pasted},
        {"read late, within the second", [](auto& d) { d.readClipboardAs(pf::standin::kEditorProcess); }, 900,
         PasteOutcome::pasted},
        {"read after the second", [](auto& d) { d.readClipboardAs(pf::standin::kEditorProcess); }, 1100,
         PasteOutcome::copiedOnly},
        {"read by another program only", [](auto& d) { d.readClipboardAs(777); }, 10, PasteOutcome::copiedOnly},
        {"never read", [](auto&) {}, 0, PasteOutcome::copiedOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::standin::reset();
        desk().foregroundReadsOnPaste = !c.reader;
        auto task = PasteService::copyAndAutoPaste("text");
        loop.advance(0);
        ASSERT_FALSE(desk().keyEvents.empty());
        if (c.reader) {
            loop.advance(c.readAfter);
            c.reader(desk());
        }
        for (int i = 0; i < 200 && !task.isReady(); ++i) loop.advance(10);
        ASSERT_TRUE(task.isReady());
        EXPECT_EQ(task.get(), c.outcome);
    }
}

// A second dictation before the first's content went back: it goes back
// first, so the second takes the user's content, not the first transcript.
TEST_F(PasteTest, ASecondPasteBeforeTheRestoreTakesTheUsersContent) {
    desk().copyByOtherProgram("mine", kPicture);
    auto first = PasteService::copyAndAutoPaste("one");
    loop.advance(0);
    ASSERT_TRUE(first.isReady());
    auto second = PasteService::copyAndAutoPaste("two");
    loop.advance(0);
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(second.get(), PasteOutcome::pasted);
    loop.advance(PasteService::kClipboardSettleMs * 3);
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("mine"));
    EXPECT_EQ(desk().clipboardData, kPicture);
}

// A cancelled paste (the desktop ended) leaves the user's content as it was.
TEST_F(PasteTest, ACancelledPastePutsTheUsersContentBackAtOnce) {
    desk().copyByOtherProgram("mine", kPicture);
    PasteRequest request;
    request.stillWanted = [] { return false; };
    auto task = PasteService::copyAndAutoPaste("never typed", request);
    loop.advance(0);
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(task.get(), PasteOutcome::cancelled);
    EXPECT_TRUE(desk().keyEvents.empty());
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("mine"));
    EXPECT_EQ(desk().clipboardData, kPicture);
}

TEST_F(PasteTest, TheRestoreSettingIsReadAndWritten) {
    EXPECT_TRUE(PasteService::restoreClipboardAfterPaste());
    PasteService::setRestoreClipboardAfterPaste(false);
    PasteService::_resetForTests();
    EXPECT_FALSE(PasteService::restoreClipboardAfterPaste());
    EXPECT_NE(settingsText().find("\"restoreClipboardAfterPaste\":false"), std::string::npos) << settingsText();
}

// Modifiers the user still holds are let go before Ctrl+V, so it stays
// Ctrl+V; afterwards only those still under the user's fingers go down again.
TEST_F(PasteTest, HeldModifiersAreReleasedAndOnlyThoseStillHeldRestored) {
    const KeyEvent altUp{pf::kVkLeftAlt, kScanAlt, pf::kKeyEventKeyUp, 0};
    const KeyEvent altDown{pf::kVkLeftAlt, kScanAlt, 0, 0};
    const KeyEvent rAltUp{pf::kVkRightAlt, kScanAlt, pf::kKeyEventKeyUp | pf::kKeyEventExtendedKey, 0};
    const KeyEvent lShiftUp{pf::kVkLeftShift, kScanLShift, pf::kKeyEventKeyUp, 0};
    const KeyEvent lShiftDown{pf::kVkLeftShift, kScanLShift, 0, 0};
    const KeyEvent rShiftUp{pf::kVkRightShift, kScanRShift, pf::kKeyEventKeyUp, 0};
    const KeyEvent winUp{pf::kVkLeftWin, kScanLWin, pf::kKeyEventKeyUp | pf::kKeyEventExtendedKey, 0};
    const KeyEvent winDown{pf::kVkLeftWin, kScanLWin, pf::kKeyEventExtendedKey, 0};
    const KeyEvent maskDown{pf::kVkUnassigned, 0, 0, 0}, maskUp{pf::kVkUnassigned, 0, pf::kKeyEventKeyUp, 0};
    // A tap of an unassigned key (so no release reads as a lone Alt or
    // Windows key tap, which opens a menu), the held modifiers up, Ctrl+V,
    // then the modifiers still held down again.
    auto seq = [&](const std::vector<KeyEvent>& ups, const std::vector<KeyEvent>& downs) {
        std::vector<KeyEvent> all{maskDown, maskUp};
        all.insert(all.end(), ups.begin(), ups.end());
        all.insert(all.end(), kCtrlV.begin(), kCtrlV.end());
        all.insert(all.end(), downs.begin(), downs.end());
        return all;
    };
    struct Case {
        const char* name;
        std::vector<int> held;
        std::vector<int> letGoDuringPaste;
        std::vector<KeyEvent> keys;
    };
    const Case cases[] = {
        {"nothing held", {}, {}, kCtrlV},
        {"Alt held throughout", {pf::kVkLeftAlt}, {}, seq({altUp}, {altDown})},
        {"Alt let go meanwhile", {pf::kVkLeftAlt}, {pf::kVkLeftAlt}, seq({altUp}, {})},
        {"AltGr let go", {pf::kVkRightAlt}, {pf::kVkRightAlt}, seq({rAltUp}, {})},
        {"Shift and Win, Shift let go", {pf::kVkLeftShift, pf::kVkLeftWin}, {pf::kVkLeftShift},
         seq({lShiftUp, winUp}, {winDown})},
        {"both Shifts, left still held", {pf::kVkLeftShift, pf::kVkRightShift}, {pf::kVkRightShift},
         seq({lShiftUp, rShiftUp}, {lShiftDown})},
        {"Ctrl held is not touched", {pf::kVkLeftControl}, {}, kCtrlV},
    };
    for (const auto& c : cases) {
        platform::standin::reset();
        desk().clipboard.reset();
        for (int vk : c.held) desk().press(vk);
        auto task = PasteService::copyAndAutoPaste("text");
        loop.advance(0);
        // The keys so far went out as one sequence, Ctrl+V with no modifier.
        for (int vk : {pf::kVkLeftAlt, pf::kVkRightAlt, pf::kVkLeftShift, pf::kVkRightShift, pf::kVkLeftWin})
            EXPECT_FALSE(desk().isDown(vk)) << c.name << " " << vk;
        for (int vk : c.letGoDuringPaste) desk().release(vk);
        loop.advance(PasteService::kRestoreSettleMs);
        ASSERT_TRUE(task.isReady()) << c.name;
        EXPECT_EQ(task.get(), PasteOutcome::pasted) << c.name;
        EXPECT_EQ(desk().keyEvents, c.keys) << c.name;
        for (int vk : c.held) EXPECT_EQ(desk().isDown(vk), desk().physicallyDown[vk]) << c.name << " " << vk;
    }
}

// Transcripts are kept out of the clipboard history and the cloud unless
// the user asks for them there.
TEST_F(PasteTest, ClipboardHistoryMarksFollowTheSetting) {
    struct Case {
        const char* settings;
        bool marked;
    };
    // Only a stored true lifts the marks. A null entry means no settings file, and a value of the
    // wrong type, such as the string, counts as not asked for.
    const Case cases[] = {
        {nullptr, true},
        {R"({"keepDictationsInClipboardHistory":false})", true},
        {R"({"keepDictationsInClipboardHistory":true})", false},
        {R"({"keepDictationsInClipboardHistory":"yes"})", true},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(settingsPath());
        if (c.settings) writeSettings(c.settings);
        // Drops the value kept in memory so that the next paste reads the file just written.
        PasteService::_resetForTests();
        EXPECT_EQ(paste("text"), PasteOutcome::pasted);
        std::map<std::string, std::uint32_t> formats{{"CF_UNICODETEXT", 0}};
        // The marks are clipboard formats with the value 0, which asks Windows to leave the entry
        // out of the history and the cloud.
        if (c.marked) formats = {{"CF_UNICODETEXT", 0}, {"CanIncludeInClipboardHistory", 0},
                                 {"CanUploadToCloudClipboard", 0}};
        EXPECT_EQ(desk().clipboardFormats, formats) << (c.settings ? c.settings : "(none)");
    }
    PasteService::setKeepInClipboardHistory(true);
    PasteService::_resetForTests();
    EXPECT_TRUE(PasteService::keepInClipboardHistory());  // read back from the settings file
    PasteService::setKeepInClipboardHistory(false);
    PasteService::_resetForTests();
    EXPECT_FALSE(PasteService::keepInClipboardHistory());
}

TEST_F(PasteTest, ActiveWindow) {
    EXPECT_EQ(WindowHelper::getActiveHwnd(), 0u);
    desk().activeWindow = 0xABC;
    EXPECT_EQ(WindowHelper::getActiveHwnd(), 0xABCu);
    // The successful calls above have already bound the procedure. Without forgetting that binding
    // the missing name would go unnoticed.
    platform::user32::forgetBindings();
    desk().missingProcedures = {"GetActiveWindow"};
    EXPECT_THROW(WindowHelper::getActiveHwnd(), platform::BindingError);
}

}  // namespace
}  // namespace quelvar::testing
