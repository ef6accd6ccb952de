// The history store as the module runs it on Windows: results arrive on the
// window-message loop, the database lies under APPDATA (or the roaming
// folder the shell reports), in folders whose names are not ASCII.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "core/date_time.h"
#include "core/task.h"
#include "wide_text.h"
#include "platform/window_loop.h"
#include "services/history/history_database_service.h"
#include "support/test_env.h"
#include "support/win_pump.h"

using namespace quelvar;
using namespace quelvar::testing;
namespace fs = std::filesystem;

namespace {

class HistoryOnWindows : public ::testing::Test {
protected:
    // Must stay ahead of the roaming path, which is built from it: members are initialised in the
    // order of their declaration.
    TempDir root;
    platform::WindowLoop loop;
    // "Quelvar Tëst ✓ 日本"
    fs::path roaming = root.path() / platform::pathFromUtf8("Quelvar T\xC3\xABst \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC");
    // Optional, so the override can begin in SetUp once the folder exists, and a test can drop it
    // early.
    std::optional<EnvOverride> appData;

    void SetUp() override {
        ASSERT_TRUE(loop.valid());
        // Set before a test creates a store and cleared in TearDown, so no pointer to this
        // fixture's loop outlives it.
        Loop::setCurrent(&loop);
        fs::create_directories(roaming);
        appData.emplace("APPDATA", platform::pathToUtf8(roaming));
    }
    void TearDown() override {
        appData.reset();
        Loop::setCurrent(nullptr);
    }

    template <typename T>
    T await(Task<T> task) {
        // Results arrive through the loop, so blocking here without pumping would wait for ever.
        // EXPECT is used because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(pumpUntil([&] { return task.isReady(); }, 30000));
        if constexpr (std::is_void_v<T>) task.get();
        else return std::move(task.get());
    }
};

}  // namespace

TEST_F(HistoryOnWindows, StoreSearchExportAndImportUnderANonAsciiAppData) {
    auto db = std::make_unique<HistoryDatabaseService>();
    // Integer division cuts the time to whole milliseconds: 1234567 becomes 1234000.
    const std::int64_t now = datetime::nowMicros() / 1000 * 1000;
    // Stamped 60,000,000 microseconds, one minute, before the second item, so the second is the
    // newest and leads both exports below.
    await(db->insertDictation(DictationItem("1", "Hello world from Wine", now - 60000000, true, 2000)));
    await(db->insertDictation(DictationItem("2", "Caf\xC3\xA9 cr\xC3\xA8me \"quoted\"\nsecond line", now, false, 900)));
    EXPECT_TRUE(fs::is_regular_file(roaming / "Quelvar" / "quelvar.db"));
    EXPECT_TRUE(db->ftsAvailable());  // the amalgamation is built with FTS5

    EXPECT_EQ(await(db->getTotalCount()), 2);
    // Two word beginnings in mixed case: both must match "Hello world", and only the first item
    // has them.
    auto found = await(db->getDictations(30, 0, std::string("hel WOR")));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id(), "1");
    EXPECT_EQ(await(db->getTotalCount(std::string("creme"))), 1);  // diacritics folded
    // Percent and underscore are wildcards in SQL's LIKE; the query must be accepted and find
    // nothing, as neither text contains 100.
    EXPECT_EQ(await(db->getTotalCount(std::string("100%_"))), 0);

    const std::string json = await(db->exportToJson());
    const std::string csv = await(db->exportToCsv());
    // Searching backwards from position 0 can only match at the start, so a result of 0 means the
    // export begins with this text.
    EXPECT_EQ(json.rfind("[{\"id\":\"2\",\"text\":\"Caf\xC3\xA9 cr\xC3\xA8me \\\"quoted\\\"\\nsecond line\"", 0), 0u)
        << json;
    EXPECT_EQ(csv.rfind("ID,Timestamp,WordCount,DurationMs,WPM,Text\n2,", 0), 0u) << csv;
    // In CSV a quote inside a quoted field is doubled, while the line break stays as it is within
    // the quotes.
    EXPECT_NE(csv.find(",\"Caf\xC3\xA9 cr\xC3\xA8me \"\"quoted\"\"\nsecond line\"\n"), std::string::npos) << csv;

    auto hours = await(db->getHourlyDistribution());
    std::int64_t total = 0;
    for (auto h : hours) total += h;
    EXPECT_EQ(total, 2);
    EXPECT_EQ(await(db->getPeriodSummary(1)).totalCount, 2);
    EXPECT_EQ(await(db->getDailyCounts(7)).back(), 2);

    // Into another database, as a backup restored elsewhere.
    HistoryDatabaseService::Options o;
    o.databasePath = roaming / platform::pathFromUtf8("copy \xE2\x9C\x93.db");
    auto copy = std::make_unique<HistoryDatabaseService>(o);
    // The count is of the imported items; the exports that follow must then equal the first
    // store's byte for byte.
    EXPECT_EQ(await(copy->importFromJsonString(json)), 2);
    EXPECT_EQ(await(copy->exportToJson()), json);
    EXPECT_EQ(await(copy->exportToCsv()), csv);
    EXPECT_EQ(await(copy->getTotalCount(std::string("second"))), 1);

    // Both items are at most about a minute old, so nothing is pruned.
    EXPECT_EQ(await(db->pruneOldDictations(std::string("7 days"))), 0);
    await(db->deleteDictation("1"));
    await(db->clearAll());
    EXPECT_EQ(await(db->getTotalCount(std::string("hello"))), 0);
    db.reset();
    copy.reset();
}

TEST_F(HistoryOnWindows, WithoutAppDataTheRoamingFolderIsUsed) {
    // The fixture's override ends before the next one starts, so the two never overlap.
    appData.reset();
    EnvOverride unset("APPDATA", std::nullopt);
    auto db = std::make_unique<HistoryDatabaseService>();
    await(db->insertDictation(DictationItem("x", "roaming", datetime::nowMicros(), true, 0)));
    EXPECT_EQ(await(db->getTotalCount()), 1);
    // This store is outside the temporary folder, so the row is removed by hand.
    await(db->clearAll());
    db.reset();
}

TEST_F(HistoryOnWindows, AFileThatIsNotADatabaseIsKept) {
    const fs::path file = roaming / "Quelvar" / "quelvar.db";
    writeText(file, std::string(8192, 'z'));
    auto db = std::make_unique<HistoryDatabaseService>();
    // Not passed to await, which would call get on the failed task; here the failure itself is the
    // expected result.
    auto task = db->getTotalCount();
    ASSERT_TRUE(pumpUntil([&] { return task.isReady(); }, 30000));
    EXPECT_TRUE(task.failed());
    // The store is gone before the file is read, so the check also covers whatever closing it
    // might write.
    db.reset();
    EXPECT_EQ(readText(file), std::string(8192, 'z'));
}
