// The diagnostic log: levels, time and source on every line, debug lines to
// the file only when asked, the 1 MiB roll-over, and failures of tasks that
// nobody awaits.
#include <gtest/gtest.h>

#include <regex>

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "core/task.h"
#include "support/test_env.h"

namespace quelvar::testing {
namespace {

namespace fs = std::filesystem;

// The order of the members matters: both overrides are built from `dir`, and as members are
// destroyed in reverse, they are undone before the folder itself goes.
class DiagnosticLogTest : public ::testing::Test {
protected:
    TempDir dir;
    EnvOverride local{"LOCALAPPDATA", (dir.path() / "local").string()};
    CurrentDirOverride cwd{dir.path()};
    // The switch is global and outlives the fixture, so a test that stops early must not leave it
    // on for the next one.
    ~DiagnosticLogTest() override { setDebugLinesToFile(false); }

    std::string fileText() { return readText(AppStorage::logFile()); }
};

TEST_F(DiagnosticLogTest, EachLineCarriesTimeLevelAndSource) {
    struct Case {
        std::function<void()> write;
        std::string expected;  // after the time
    };
    // Levels are padded to five characters, so "WARN" and "INFO" are followed by two spaces and
    // the sources line up. A bracketed start counts as a source only in the right form: "[not a
    // source]" has spaces and stays part of the text.
    const std::vector<Case> cases = {
        {[] { logError("PasteService", "Keys not sent: denied"); }, "ERROR [PasteService] Keys not sent: denied"},
        {[] { logWarning("DictationController", "Polling error: x"); }, "WARN  [DictationController] Polling error: x"},
        {[] { logInfo("Startup", "Torva main: Step 1"); }, "INFO  [Startup] Torva main: Step 1"},
        // The older form: a leading "[Source] " is the source; none is "App".
        {[] { AppStorage::log("[HotkeyService] F8 claimed"); }, "INFO  [HotkeyService] F8 claimed"},
        {[] { AppStorage::log("Settings: could not save isDark"); }, "INFO  [App] Settings: could not save isDark"},
        {[] { AppStorage::log("[not a source] text"); }, "INFO  [App] [not a source] text"},
    };
    const std::regex time(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} )");
    for (const Case& c : cases) {
        // Starting without a file means the text read back is the one line just written, so the
        // comparison after the time can be exact.
        fs::remove(AppStorage::logFile());
        c.write();
        const std::string line = fileText();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, time)) << line;
        EXPECT_EQ(m.suffix().str(), c.expected + "\n");
    }
}

TEST_F(DiagnosticLogTest, DebugLinesReachTheFileOnlyWhenAsked) {
    std::vector<std::string> seen;
    // The sink holds a reference to `seen`, so it has to be taken away again before the test
    // returns.
    setDebugSink([&](const std::string& line) { seen.push_back(line); });
    debugLog("[Browser] CDP connected");
    EXPECT_FALSE(fs::exists(AppStorage::logFile()));
    logError("Browser", "gone");
    // An error reaches the debug sink as well, with its source but without time and level.
    EXPECT_EQ(seen, (std::vector<std::string>{"[Browser] CDP connected", "[Browser] gone"}));

    AppSettings settings;
    settings.debugLogToFile = true;
    applyDebugLogSetting(settings);
    debugLog("[Browser] page loaded");
    EXPECT_NE(fileText().find(" DEBUG [Browser] page loaded\n"), std::string::npos);

    settings.debugLogToFile = false;
    applyDebugLogSetting(settings);
    debugLog("[Browser] not in the file");
    // Earlier lines are still in the file, so the check looks for this text instead of for an
    // empty file.
    EXPECT_EQ(fileText().find("not in the file"), std::string::npos);
    setDebugSink(nullptr);
}

TEST_F(DiagnosticLogTest, TheSettingIsReadFromTheFile) {
    // A value of the wrong type reads as off.
    AppStorage::setSetting("debugLogToFile", "x");
    EXPECT_FALSE(AppSettings::read().debugLogToFile);
    AppStorage::writeSetting("debugLogToFile", Json(true));
    EXPECT_TRUE(AppSettings::read().debugLogToFile);
}

TEST_F(DiagnosticLogTest, PastOneMebibyteTheFileRollsOverKeepingOneOldFile) {
    const fs::path log = AppStorage::logFile();
    // Ten bytes below the limit, so the file is still allowed as it stands, but any new line is
    // too long to fit: its time alone takes 24 characters.
    const std::string full(AppStorage::kLogLimitBytes - 10, 'a');
    writeText(log, full);
    logInfo("Test", "first");  // past the limit: the old text moves aside
    EXPECT_EQ(readText(AppStorage::oldLogFile()), full);
    EXPECT_NE(fileText().find("[Test] first\n"), std::string::npos);
    // Nothing but the new line is left: 24 characters of time plus "INFO  [Test] first" and the
    // line end make 43 bytes.
    EXPECT_LT(fs::file_size(log), 100u);

    writeText(log, std::string(AppStorage::kLogLimitBytes - 10, 'b'));
    logInfo("Test", "second");
    // The b's have replaced the a's, so a roll-over overwrites the old file instead of adding
    // another.
    EXPECT_EQ(readText(AppStorage::oldLogFile()).substr(0, 3), "bbb");  // one old file, replaced
    int files = 0;
    for (const auto& entry : fs::directory_iterator(log.parent_path()))
        files += entry.path().filename().string().rfind("app_crash", 0) == 0;
    // The log and one old copy, counted by the start of their names so that a numbered third file
    // would be noticed.
    EXPECT_EQ(files, 2);

    // Below the limit, lines are appended.
    logInfo("Test", "third");
    EXPECT_NE(fileText().find("second\n"), std::string::npos);
    EXPECT_NE(fileText().find("third\n"), std::string::npos);
}

TEST_F(DiagnosticLogTest, ATaskNobodyAwaitsLogsItsFailure) {
    Completion<void> failing, succeeding;
    // Both tasks are marked while still pending, so the failure has to be caught when it arrives
    // later.
    failing.task().unawaited("Browser", "closing a new window");
    succeeding.task().unawaited("Browser", "dismissing a dialog");
    failing.reject(std::make_exception_ptr(std::runtime_error("the connection closed")));
    succeeding.resolve();
    const std::string text = fileText();
    EXPECT_NE(text.find("ERROR [Browser] closing a new window failed: the connection closed\n"), std::string::npos)
        << text;
    // A task that succeeds leaves no trace in the log.
    EXPECT_EQ(text.find("dismissing"), std::string::npos);

    // Said of a task that has already failed, it logs at once.
    failedTask<int>(std::make_exception_ptr(std::runtime_error("no page"))).unawaited("Dictation", "the poll");
    EXPECT_NE(fileText().find("ERROR [Dictation] the poll failed: no page\n"), std::string::npos);
}

}  // namespace
}  // namespace quelvar::testing
