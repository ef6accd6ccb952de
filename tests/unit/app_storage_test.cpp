#include <gtest/gtest.h>

#include "constants/app_storage.h"
#include <chrono>
#include <set>

#include "platform/stand_in.h"
#include "wide_text.h"
#include "support/test_env.h"

using namespace quelvar;
using quelvar::testing::CurrentDirOverride;
using quelvar::testing::EnvOverride;
using quelvar::testing::readText;
using quelvar::testing::readLogMessages;
using quelvar::testing::TempDir;
using quelvar::testing::writeText;
namespace fs = std::filesystem;

namespace {

// Each test gets its own LOCALAPPDATA and current directory.
class AppStorageTest : public ::testing::Test {
protected:
    TempDir root;
    fs::path local = root.path() / "local";
    fs::path cwd = root.path() / "cwd";
    std::optional<EnvOverride> env;
    std::optional<CurrentDirOverride> dir;

    void SetUp() override {
        fs::create_directories(local);
        fs::create_directories(cwd);
        env.emplace("LOCALAPPDATA", platform::pathToUtf8(local));
        dir.emplace(cwd);
    }
    void TearDown() override {
        dir.reset();
        env.reset();
    }
    fs::path settings() const { return local / "Quelvar" / "settings.json"; }
};

}  // namespace

TEST_F(AppStorageTest, DataFolderIsUnderLocalAppDataAndIsCreatedAtEachAccess) {
    EXPECT_EQ(AppStorage::appDirectory(), local / "Quelvar");
    EXPECT_TRUE(fs::is_directory(local / "Quelvar"));
    fs::remove_all(local / "Quelvar");
    EXPECT_EQ(AppStorage::settingsFile(), settings());
    EXPECT_TRUE(fs::is_directory(local / "Quelvar"));
    EXPECT_FALSE(fs::exists(settings()));  // only the folder is made
}

TEST_F(AppStorageTest, WithoutLocalAppDataTheFolderIsUnderTheCurrentDirectory) {
    EnvOverride unset("LOCALAPPDATA", std::nullopt);
    const fs::path dir = AppStorage::appDirectory();
    EXPECT_EQ(fs::canonical(dir), fs::canonical(cwd / "Quelvar"));
    AppStorage::setSetting("speechEngine", "mistral");
    EXPECT_EQ(readText(cwd / "Quelvar" / "settings.json"), R"({"speechEngine":"mistral"})");
}

// Every reader of the key table falls back to "none" (its default) on a
// damaged file; values of other types come back as their JSON text.
TEST_F(AppStorageTest, ReadersSeeNothingOnADamagedFileAndTextForOtherTypes) {
    struct Case {
        std::optional<std::string> content;  // none: no file
        const char* key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, "isDark", std::nullopt},
        {"", "isDark", std::nullopt},
        {"not json {", "isDark", std::nullopt},
        {"[1,2,3]", "isDark", std::nullopt},
        {"\"a string\"", "isDark", std::nullopt},
        {"{\"isDark\":true", "isDark", std::nullopt},  // truncated
        {"{\"isDark\":\"true\"}", "isDark", "true"},   // a string stays a string
        {"{\"isDark\":true}", "isDark", "true"},
        {"{\"isDark\":false,\"x\":1}", "launchOnStartup", std::nullopt},
        {"{\"speechEngine\":42}", "speechEngine", "42"},
        {"{\"speechEngine\":1.5}", "speechEngine", "1.5"},
        {"{\"speechEngine\":null}", "speechEngine", "null"},
        {"{\"a\":{\"b\":[1,\"c\"]}}", "a", "{\"b\":[1,\"c\"]}"},
        {"{\"historyRetention\":\"7 days\"}", "historyRetention", "7 days"},
        {"\xEF\xBB\xBF{\"isDark\":true}", "isDark", "true"},  // as Notepad saves it, with a BOM
    };
    for (const auto& c : cases) {
        fs::remove(settings());
        if (c.content) writeText(settings(), *c.content);
        SCOPED_TRACE(c.content.value_or("<no file>"));
        EXPECT_EQ(AppStorage::getSetting(c.key), c.expected);
    }
}

TEST_F(AppStorageTest, IsDarkOnlyCountsWhenItIsTheJsonTrue) {
    // The raw value keeps its type, so a reader can tell "true" from true.
    writeText(settings(), R"({"isDark":"true"})");
    auto v = AppStorage::readSettingValue("isDark");
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->is_boolean());
    writeText(settings(), R"({"isDark":true})");
    EXPECT_EQ(AppStorage::readSettingValue("isDark"), Json(true));
}

TEST_F(AppStorageTest, AWriteKeepsUnknownKeysInTheirOrderAndWritesCompactUtf8) {
    writeText(settings(), "{\n  \"zeta\": [1, 2],\n  \"isDark\": false,\n  \"alpha\": {\"n\": \"\xC3\xA9\"}\n}");
    AppStorage::writeSetting("isDark", true);
    AppStorage::setSetting("speechEngine", "mistral");
    AppStorage::writeSetting("isDark", false);
    EXPECT_EQ(readText(settings()),
              "{\"zeta\":[1,2],\"isDark\":false,\"alpha\":{\"n\":\"\xC3\xA9\"},\"speechEngine\":\"mistral\"}");
}

// The damaged file is kept beside the new one (the latest of them), so the
// user's other settings can still be recovered by hand, and the log says so.
TEST_F(AppStorageTest, ADamagedFileIsKeptAndReplacedByAnObjectHoldingOnlyTheWrittenKey) {
    const auto kept = settings().parent_path() / "settings.json.damaged";
    for (const char* damaged : {"garbage", "[\"isDark\"]", "", "{\"a\":1,\"theme\":\"dark\""}) {
        writeText(settings(), damaged);
        AppStorage::setSetting("historyRetention", "30 days");
        EXPECT_EQ(readText(settings()), R"({"historyRetention":"30 days"})") << damaged;
        EXPECT_EQ(readText(kept), damaged);
    }
    // A valid file leaves the kept copy alone.
    AppStorage::setSetting("isDark", "true");
    EXPECT_EQ(readText(kept), "{\"a\":1,\"theme\":\"dark\"");
    const std::string log = readLogMessages(settings().parent_path() / "app_crash.log");
    EXPECT_NE(log.find("Settings: settings.json could not be read; kept as settings.json.damaged"), std::string::npos)
        << log;
}

// Valid JSON nested ten thousand levels deep: copying or writing such a
// value recurses once per level, so the file counts as damaged.
TEST_F(AppStorageTest, ADeeplyNestedFileCountsAsDamagedOnEveryPath) {
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    const std::string deepUnderKey = "{\"isDark\":true,\"a\":" + deep + "}";
    for (const std::string& text : {deep, deepUnderKey}) {
        writeText(settings(), text);
        EXPECT_TRUE(AppStorage::readSettings().damaged());
        EXPECT_FALSE(AppStorage::readBool("isDark", false));
        EXPECT_TRUE(AppStorage::readBool("keepInTray", true));
        EXPECT_EQ(AppStorage::getSetting("a"), std::nullopt);
        EXPECT_EQ(AppStorage::readSettingsObject(), Json::object());
        AppStorage::writeSetting("launchOnStartup", true);
        EXPECT_EQ(readText(settings()), R"({"launchOnStartup":true})");
    }
    // Nesting within the limit is kept as it is.
    const int depth = AppStorage::kMaxDepth - 1;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    writeText(settings(), "{\"a\":" + nested + "}");
    AppStorage::writeSetting("isDark", true);
    EXPECT_EQ(readText(settings()), "{\"a\":" + nested + ",\"isDark\":true}");
}

TEST_F(AppStorageTest, TheLastOfQuickWritesWinsAndNoTemporaryFilesAreLeft) {
    for (int i = 0; i < 20; ++i) AppStorage::writeSetting("isDark", i % 2 == 0);
    EXPECT_EQ(readText(settings()), R"({"isDark":false})");
    int files = 0;
    for (auto& e : fs::directory_iterator(local / "Quelvar")) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(AppStorageTest, AFailedWriteThrowsForWritersThatReportItAndIsSwallowedBySetSetting) {
    platform::standin::StandInScope standIn;
    platform::standin::desktop().recordPauses = true;  // the retries of the rename do not sleep
    writeText(settings(), R"({"keep":1})");
    // A folder where the temporary file would go makes the write fail.
    fs::path blocker = settings();
    fs::remove(blocker);
    fs::create_directories(blocker);  // the target itself is now a folder
    EXPECT_THROW(AppStorage::writeSetting("isDark", true), std::exception);
    EXPECT_NO_THROW(AppStorage::setSetting("isDark", "x"));  // the never-failing form
    EXPECT_TRUE(fs::is_directory(blocker));
}

TEST_F(AppStorageTest, TemporaryFilesLeftByAKilledWriterAreRemovedAtTheFirstAccess) {
    const fs::path folder = local / "Quelvar";
    fs::create_directories(folder);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : {"settings.json.tmp1234-0", "settings.json.tmp", "settings.json.tmp99-7", "other.json.tmp1",
                             "settings.json.bak"}) {
        writeText(folder / name, "{\"half\":");
        fs::last_write_time(folder / name, old);
    }
    writeText(folder / "settings.json.tmp555-1", "{}");  // young: a write in progress elsewhere
    EXPECT_EQ(AppStorage::getSetting("isDark"), std::nullopt);
    std::set<std::string> left;
    for (auto& e : fs::directory_iterator(folder)) left.insert(platform::pathToUtf8(e.path().filename()));
    EXPECT_EQ(left, (std::set<std::string>{"settings.json.tmp", "other.json.tmp1", "settings.json.bak",
                                           "settings.json.tmp555-1"}));
}

TEST_F(AppStorageTest, ARefusedReplaceIsRetriedAndAWriteThatStillFailsIsLogged) {
    platform::standin::StandInScope standIn;
    auto& desk = platform::standin::desktop();
    desk.recordPauses = true;
    writeText(settings(), R"({"keep":1})");

    // Another program holds the file for a moment: the third retry succeeds.
    desk.fileReplaceRefusals = 3;
    AppStorage::writeSetting("isDark", true);
    EXPECT_EQ(readText(settings()), R"({"keep":1,"isDark":true})");
    EXPECT_EQ(desk.pauses, (std::vector<int>{10, 20, 40}));

    // It holds the file for good: the write fails, is logged, leaves nothing behind.
    desk.pauses.clear();
    desk.fileReplaceRefusals = 100;
    EXPECT_THROW(AppStorage::writeSetting("isDark", false), std::exception);
    EXPECT_EQ(desk.pauses, (std::vector<int>{10, 20, 40, 80, 160}));
    EXPECT_EQ(readText(settings()), R"({"keep":1,"isDark":true})");
    int files = 0;
    for (auto& e : fs::directory_iterator(local / "Quelvar")) files += e.path().filename() != "app_crash.log";
    EXPECT_EQ(files, 1);
    const std::string log = readLogMessages(local / "Quelvar" / "app_crash.log");
    EXPECT_NE(log.find("could not save isDark"), std::string::npos) << log;
}

TEST_F(AppStorageTest, LegacySettingsAreCopiedOnceAndThenIgnored) {
    writeText(cwd / "settings.json", R"({"isDark":true,"old":1})");
    EXPECT_EQ(AppStorage::getSetting("isDark"), "true");
    EXPECT_EQ(readText(settings()), R"({"isDark":true,"old":1})");  // the text as it was

    writeText(cwd / "settings.json", R"({"isDark":false})");
    EXPECT_EQ(AppStorage::getSetting("isDark"), "true");
    AppStorage::setSetting("speechEngine", "mistral");
    EXPECT_EQ(readText(settings()), R"({"isDark":true,"old":1,"speechEngine":"mistral"})");
    EXPECT_EQ(readText(cwd / "settings.json"), R"({"isDark":false})");  // never written
}

TEST_F(AppStorageTest, LegacyCopyOfADamagedFileIsTakenAsTextAndReadersFallBack) {
    writeText(cwd / "settings.json", "not json");
    EXPECT_EQ(AppStorage::getSetting("isDark"), std::nullopt);
    EXPECT_EQ(readText(settings()), "not json");
    AppStorage::setSetting("isDark", "x");
    EXPECT_EQ(readText(settings()), R"({"isDark":"x"})");
}

TEST_F(AppStorageTest, LogAppendsLinesAndCreatesTheFile) {
    AppStorage::log("Torva main: Step 1");
    AppStorage::log("second \xE2\x9C\x93");
    EXPECT_EQ(readLogMessages(local / "Quelvar" / "app_crash.log"), "Torva main: Step 1\nsecond \xE2\x9C\x93\n");
}

TEST_F(AppStorageTest, AnUnwritableDataFolderLosesWritesSilently) {
    // LOCALAPPDATA points at a file: the folder cannot be made.
    writeText(root.path() / "afile", "x");
    EnvOverride bad("LOCALAPPDATA", platform::pathToUtf8(root.path() / "afile"));
    EXPECT_NO_THROW(AppStorage::log("lost"));
    EXPECT_NO_THROW(AppStorage::setSetting("isDark", "true"));
    EXPECT_EQ(AppStorage::getSetting("isDark"), std::nullopt);
}
