// Auto-paste, the active window, the clipboard's retries and the command
// lines of child processes.
#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/processes.h"
#include "support/desktop_fixture.h"

namespace quelvar::testing {
namespace {

using platform::standin::KeyEvent;

const std::vector<KeyEvent> kCtrlV = {
    {platform::kVkControl, 0, 0, 0},
    {platform::kVkV, 0, 0, 0},
    {platform::kVkV, 0, platform::kKeyEventKeyUp, 0},
    {platform::kVkControl, 0, platform::kKeyEventKeyUp, 0},
};

class PasteTest : public DesktopTest {
public:
    // Runs the paste to its end on the virtual clock.
    bool paste(const std::string& text) {
        auto task = PasteService::copyAndAutoPaste(text);
        for (int i = 0; i < 100 && !task.isReady(); ++i) loop.advance(10);
        EXPECT_TRUE(task.isReady());
        return task.get();
    }
};

TEST_F(PasteTest, BlankTextLeavesTheClipboardAlone) {
    const char* blanks[] = {"", " ", "\t\r\n ", "\xC2\xA0\xE3\x80\x80\xE2\x80\x83", "\xEF\xBB\xBF"};
    desk().clipboard = "before";
    for (const char* text : blanks) {
        auto task = PasteService::copyAndAutoPaste(text);
        ASSERT_TRUE(task.isReady());  // at once, nothing awaited
        EXPECT_FALSE(task.get()) << text;
    }
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("before"));
    EXPECT_EQ(desk().clipboardOpenAttempts, 0);
    EXPECT_TRUE(desk().keyEvents.empty());
    EXPECT_FALSE(PasteService::isBlank("\xC2\xA0x"));
    EXPECT_FALSE(PasteService::isBlank("\xFF"));  // broken UTF-8 is text, not blank
}

TEST_F(PasteTest, TextGoesOnTheClipboardAsGivenThenCtrlV60MsLater) {
    loop.advance(1000);
    auto task = PasteService::copyAndAutoPaste("  Hello, w\xC3\xB6rld \n");
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("  Hello, w\xC3\xB6rld \n"));
    EXPECT_EQ(desk().clipboardSetAt, 1000);
    loop.advance(59);
    EXPECT_TRUE(desk().keyEvents.empty());
    EXPECT_FALSE(task.isReady());
    loop.advance(1);
    ASSERT_TRUE(task.isReady());
    EXPECT_TRUE(task.get());
    EXPECT_EQ(desk().keyEvents, kCtrlV);
    for (const auto& e : desk().keyEvents) EXPECT_EQ(e.at, 1060);
    EXPECT_EQ(platform::readClipboardText(), std::optional<std::string>("  Hello, w\xC3\xB6rld \n"));
}

TEST_F(PasteTest, BusyClipboardIsRetriedForABoundedTime) {
    struct Case {
        int busyOpens;
        bool broken;
        bool pasted;
    };
    const Case cases[] = {
        {0, false, true},
        {3, false, true},
        {platform::kClipboardAttempts - 1, false, true},
        {platform::kClipboardAttempts, false, false},
        {1000, false, false},
        {0, true, false},
    };
    for (const auto& c : cases) {
        platform::standin::reset();
        desk().clipboardBusyOpens = c.busyOpens;
        desk().clipboardBroken = c.broken;
        const Millis start = loop.now();
        EXPECT_EQ(paste("text"), c.pasted) << c.busyOpens;
        EXPECT_EQ(desk().keyEvents.empty(), !c.pasted) << c.busyOpens;
        EXPECT_EQ(desk().clipboard.has_value(), c.pasted) << c.busyOpens;
        if (c.pasted) {
            EXPECT_EQ(desk().clipboardSetAt, start + c.busyOpens * platform::kClipboardRetryMs);
            EXPECT_EQ(desk().keyEvents.front().at, desk().clipboardSetAt + 60);
        } else {
            EXPECT_LE(desk().clipboardOpenAttempts, platform::kClipboardAttempts);
        }
    }
}

TEST_F(PasteTest, MissingKeybdEventIsAFailedPaste) {
    desk().missingProcedures = {"keybd_event"};
    EXPECT_FALSE(paste("text"));
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("text"));
    EXPECT_TRUE(desk().keyEvents.empty());
}

TEST_F(PasteTest, ActiveWindow) {
    EXPECT_EQ(WindowHelper::getActiveHwnd(), 0u);
    desk().activeWindow = 0xABC;
    EXPECT_EQ(WindowHelper::getActiveHwnd(), 0xABCu);
    platform::user32::forgetBindings();
    desk().missingProcedures = {"GetActiveWindow"};
    EXPECT_THROW(WindowHelper::getActiveHwnd(), platform::BindingError);
}

// --- Command lines by the Windows rules ---

// Splits arguments after the program the way CommandLineToArgvW does.
std::vector<std::string> splitWindowsArguments(const std::string& line) {
    std::vector<std::string> args;
    size_t i = 0;
    // The program: up to the closing quote (it is always quoted here).
    if (line[i] == '"') i = line.find('"', 1) + 1;
    else while (i < line.size() && line[i] != ' ') ++i;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < line.size()) {
            size_t slashes = 0;
            while (i < line.size() && line[i] == '\\') ++slashes, ++i;
            if (i < line.size() && line[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
                continue;
            }
            arg.append(slashes, '\\');
            if (i >= line.size()) break;
            if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
            arg += line[i++];
        }
        args.push_back(arg);
    }
    return args;
}

TEST(WindowsCommandLine, QuotingTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"add", "add"},
        {"", "\"\""},
        {"/d", "/d"},
        {"HKCU\\Software\\Run", "HKCU\\Software\\Run"},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\Program Files\\Q\\", "\"C:\\Program Files\\Q\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"\\\\server\\share", "\\\\server\\share"},
        {"\"C:\\Program Files\\Quelvar\\Quelvar.exe\" --startup",
         "\"\\\"C:\\Program Files\\Quelvar\\Quelvar.exe\\\" --startup\""},
    };
    for (const auto& [arg, quoted] : cases) EXPECT_EQ(platform::quoteWindowsArgument(arg), quoted) << arg;
}

TEST(WindowsCommandLine, EveryArgumentSurvivesTheRoundTrip) {
    const std::vector<std::string> args = {
        "add", "", " ", "\"", "\\", "\\\\", "a\\", "a \\", "\\\"", "\"\"", "x\"y z", "back\\\\slashes\\\\ \"end\\",
        "\"C:\\Program Files\\Quelvar\\Quelvar.exe\" --startup", "/f", "\" /f \"", "w\xC3\xB6rd \xE2\x82\xAC",
    };
    const std::string line = platform::buildWindowsCommandLine("C:\\Windows\\system32\\reg.exe", args);
    EXPECT_EQ(line.rfind("\"C:\\Windows\\system32\\reg.exe\" add \"\" \" \"", 0), 0u) << line;
    EXPECT_EQ(splitWindowsArguments(line), args) << line;
}

TEST(WindowsCommandLine, RejectsWhatCannotBeQuoted) {
    EXPECT_THROW(platform::buildWindowsCommandLine("", {}), platform::ProcessError);
    EXPECT_THROW(platform::buildWindowsCommandLine("C:\\a\"b.exe", {}), platform::ProcessError);
    EXPECT_THROW(platform::buildWindowsCommandLine("reg", {std::string("a\0b", 3)}), platform::ProcessError);
    EXPECT_EQ(platform::buildWindowsCommandLine("C:\\Program Files\\x.exe", {}), "\"C:\\Program Files\\x.exe\"");
}

}  // namespace
}  // namespace quelvar::testing
