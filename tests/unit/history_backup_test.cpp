// JSON and CSV exports and the JSON import of the history.
#include "history_test_support.h"

using namespace quelvar;
using namespace quelvar::testing;

namespace {

class HistoryBackupTest : public HistoryFixture {};

constexpr std::int64_t kMinute = 60LL * 1000000;

std::string ts(std::int64_t micros) { return datetime::formatIsoLocal(micros); }

}  // namespace

TEST_F(HistoryBackupTest, EmptyHistoryExports) {
    auto& db = open();
    EXPECT_EQ(await(db.exportToJson()), "[]");
    EXPECT_EQ(await(db.exportToCsv()), "ID,Timestamp,WordCount,DurationMs,WPM,Text\n");
}

TEST_F(HistoryBackupTest, ExportsAreByteExactNewestFirst) {
    auto& db = open();
    const std::int64_t t1 = 1741356309123000;  // whole milliseconds
    const std::int64_t t2 = t1 + kMinute + 456789;
    await(db.insertDictation(item("1741356309123", "He said \"hi\" and \"bye\"", t1, 1500)));
    await(db.insertDictation(item("b", "line one\nline two\r\n\ttab \\ slash \x01 caf\xC3\xA9", t2, 0, false)));

    const std::string json = await(db.exportToJson());
    EXPECT_EQ(json, R"([{"id":"b","text":"line one\nline two\r\n\ttab \\ slash \u0001 café","timestamp":")" +
                        ts(t2 - 789) +
                        R"(","autoPasted":false,"durationMs":0},{"id":"1741356309123","text":"He said \"hi\" and \"bye\"","timestamp":")" +
                        ts(t1) + R"(","autoPasted":true,"durationMs":1500}])");
    EXPECT_EQ(ts(t1).size(), 23u);  // three digits of milliseconds, no zone

    const std::string csv = await(db.exportToCsv());
    EXPECT_EQ(csv, "ID,Timestamp,WordCount,DurationMs,WPM,Text\n"
                   "b," + ts(t2 - 789) + ",9,0,135,\"line one\nline two\r\n\ttab \\ slash \x01 caf\xC3\xA9\"\n"
                   "1741356309123," + ts(t1) + ",5,1500,200,\"He said \"\"hi\"\" and \"\"bye\"\"\"\n");
}

TEST_F(HistoryBackupTest, ExportImportRoundTrip) {
    auto& db = open();
    for (int i = 0; i < 20; ++i)
        await(db.insertDictation(item("id" + std::to_string(i), "dictation number " + std::to_string(i) + " \"q\"",
                                      nowMicros + i * kMinute, i * 700, i % 2 == 0)));
    const std::string json = await(db.exportToJson());
    const std::string csv = await(db.exportToCsv());
    await(db.clearAll());
    EXPECT_EQ(await(db.importFromJsonString(json)), 20);
    EXPECT_EQ(await(db.exportToJson()), json);
    EXPECT_EQ(await(db.exportToCsv()), csv);
    EXPECT_EQ(await(db.getTotalCount(std::string("number 1"))), 11);
}

TEST_F(HistoryBackupTest, ImportCountsObjectsAndReplacesStoredRows) {
    auto& db = open();
    struct Case {
        const char* name;
        std::string text;
        std::int64_t count;
    } cases[] = {
        {"an object", R"({"id":"x","text":"t"})", 0},
        {"a string", R"("text")", 0},
        {"an empty array", "[]", 0},
        {"an object and a number", R"([{"id":"x","text":"object"}, 5])", 1},
        {"nested arrays", "[[[[{\"id\":\"deep\"}]]]]", 0},
        {"only defaults", "[{}]", 1},
        {"nulls are defaults", R"([{"id":"n","text":null,"timestamp":null,"autoPasted":null,"durationMs":null}])", 1},
        {"an unreadable timestamp", R"([{"id":"late","timestamp":"yesterday"}])", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(await(db.importFromJsonString(c.text)), c.count);
    }
    EXPECT_EQ(await(db.getTotalCount()), 4);
    auto items = await(db.getDictations(30, 0, std::string("object")));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].autoPasted());
    EXPECT_EQ(items[0].durationMs(), 0);

    // The same backup twice: same count, same history. A stored id is
    // replaced and its old text leaves the search.
    const std::string backup = R"([{"id":"x","text":"replacement words","timestamp":"2025-03-07T14:05:09.123",
        "autoPasted":false,"durationMs":1200},{"id":"y","text":"first","timestamp":"2025-03-08"},
        {"id":"y","text":"second","timestamp":"2025-03-09"}])";
    EXPECT_EQ(await(db.importFromJsonString(backup)), 3);
    const std::string after = await(db.exportToJson());
    EXPECT_EQ(await(db.importFromJsonString(backup)), 3);
    EXPECT_EQ(await(db.exportToJson()), after);
    EXPECT_EQ(await(db.getTotalCount()), 5);
    EXPECT_EQ(await(db.getTotalCount(std::string("object"))), 0);
    EXPECT_EQ(await(db.getTotalCount(std::string("replacement"))), 1);
    EXPECT_EQ(await(db.getTotalCount(std::string("first"))), 0);   // the later duplicate wins
    EXPECT_EQ(await(db.getTotalCount(std::string("second"))), 1);
    auto x = await(db.getDictations(1, 0, std::string("replacement"))).at(0);
    EXPECT_EQ(datetime::formatIsoLocal(x.timestamp()), "2025-03-07T14:05:09.123");
    EXPECT_FALSE(x.autoPasted());
    EXPECT_EQ(x.durationMs(), 1200);
    RawDb raw(dbPath);
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), 5);
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_dictations_ad'"), 1);
}

TEST_F(HistoryBackupTest, ReplacingImportOnAConnectionWithoutRecursiveTriggers) {
    auto o = options();
    o.keepEngineTriggerDefault = true;
    auto& db = open(o);
    await(db.insertDictation(item("1", "original wording", nowMicros)));
    EXPECT_EQ(await(db.importFromJsonString(R"([{"id":"1","text":"changed"}])")), 1);
    EXPECT_EQ(await(db.getTotalCount(std::string("original"))), 0);
    EXPECT_EQ(ids(await(db.getDictations(30, 0, std::string("chan")))), std::vector<std::string>{"1"});
    RawDb raw(dbPath);
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), 1);
}

TEST_F(HistoryBackupTest, BadInputFailsTheWholeImportAndStoresNothing) {
    auto& db = open();
    await(db.insertDictation(item("keep", "stored before", nowMicros)));
    const std::string good = R"({"id":"g","text":"fine"})";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"invalid JSON", "[" + good + ","},
        {"not JSON at all", "hello"},
        {"empty text", ""},
        {"trailing garbage", "[" + good + "] x"},
        {"invalid UTF-8", "[" + good + R"(,{"id":"u","text":")" + std::string("\xC3\x28") + "\"}]"},
        {"a fraction as duration", "[" + good + R"(,{"id":"f","durationMs":1500.0}])"},
        {"an exponent as duration", "[" + good + R"(,{"id":"f","durationMs":1e3}])"},
        {"a number as id", "[" + good + R"(,{"id":12})"},
        {"a number as id, closed", "[" + good + R"(,{"id":12}])"},
        {"a number as timestamp", "[" + good + R"(,{"timestamp":12}])"},
        {"a string as flag", "[" + good + R"(,{"autoPasted":"yes"}])"},
        {"an array as text", "[" + good + R"(,{"text":["a"]}])"},
        {"deeply nested text", "[" + good + R"(,{"text":)" + std::string(200000, '[') + std::string(200000, ']') + "}]"},
        {"unclosed nesting", std::string(300000, '[')},
        {"a duration beyond 64 bits", "[" + good + R"(,{"durationMs":18446744073709551615}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(failure(db.importFromJsonString(c.text)).empty());
    }
    EXPECT_EQ(ids(await(db.getDictations(30, 0))), std::vector<std::string>{"keep"});

    // Balanced deep nesting is valid JSON: nothing to import.
    EXPECT_EQ(await(db.importFromJsonString(std::string(300000, '[') + std::string(300000, ']'))), 0);
}

TEST_F(HistoryBackupTest, ALargeImportIsOneTransaction) {
    auto& db = open();
    std::string json = "[";
    for (int i = 0; i < 5000; ++i) {
        if (i) json += ',';
        json += R"({"id":")" + std::to_string(i) + R"(","text":"entry )" + std::to_string(i) +
                R"(","timestamp":"2025-01-01T10:00:00.000","autoPasted":true,"durationMs":2000})";
    }
    json += "]";
    EXPECT_EQ(await(db.importFromJsonString(json)), 5000);
    EXPECT_EQ(await(db.getTotalCount()), 5000);
    // A late failure leaves the earlier elements unstored.
    json.back() = ',';
    json += R"({"id":"bad","durationMs":0.5}])";
    await(db.clearAll());
    EXPECT_FALSE(failure(db.importFromJsonString(json)).empty());
    EXPECT_EQ(await(db.getTotalCount()), 0);
}
