// JSON and CSV exports and the JSON import of the history.
#include <algorithm>

#include "history_test_support.h"
#include "support/time_zone.h"

using namespace quelvar;
using namespace quelvar::testing;
using quelvar::testing::TimeZoneOverride;

namespace {

class HistoryBackupTest : public HistoryFixture {};

// One minute in microseconds, the unit of the time stamps given to item().
constexpr std::int64_t kMinute = 60LL * 1000000;

// Expected local times are built with the program's own formatter, so these tests pass in whatever
// zone the computer is set to. Fixed strings in other checks pin the format itself.
std::string ts(std::int64_t micros) { return datetime::formatIsoLocal(micros); }
std::string utc(std::int64_t micros) { return datetime::formatIsoUtc(micros); }

}  // namespace

TEST_F(HistoryBackupTest, EmptyHistoryExports) {
    auto& db = open();
    EXPECT_EQ(await(db.exportToJson()), "[]");
    // Even without rows the CSV has its header line, ended by a line break.
    EXPECT_EQ(await(db.exportToCsv()), "ID,Timestamp,WordCount,DurationMs,WPM,Text\n");
}

TEST_F(HistoryBackupTest, ExportsAreByteExactNewestFirst) {
    auto& db = open();
    const std::int64_t t1 = 1741356309123000;  // whole milliseconds
    // One minute and 456789 microseconds later, which makes 1741356369579789. The exports write
    // whole milliseconds, so the last 789 are dropped and the expected strings use t2 - 789.
    const std::int64_t t2 = t1 + kMinute + 456789;
    await(db.insertDictation(item("1741356309123", "He said \"hi\" and \"bye\"", t1, 1500)));
    await(db.insertDictation(item("b", "line one\nline two\r\n\ttab \\ slash \x01 caf\xC3\xA9", t2, 0, false)));

    const std::string json = await(db.exportToJson());
    // The later row comes first. Line breaks, the tab and the byte 0x01 are escaped, while the é
    // stays as its UTF-8 bytes. The UTC time of the first item is written out as a literal, so one
    // stamp is checked without the formatter.
    EXPECT_EQ(json, R"([{"id":"b","text":"line one\nline two\r\n\ttab \\ slash \u0001 café","timestamp":")" +
                        ts(t2 - 789) + R"(","timestampUtc":")" + utc(t2 - 789) +
                        R"(","autoPasted":false,"durationMs":0},{"id":"1741356309123","text":"He said \"hi\" and \"bye\"","timestamp":")" +
                        ts(t1) + R"(","timestampUtc":"2025-03-07T14:05:09.123Z","autoPasted":true,"durationMs":1500}])");
    EXPECT_EQ(ts(t1).size(), 23u);  // three digits of milliseconds, no zone

    const std::string csv = await(db.exportToCsv());
    // In the CSV, line breaks stay as they are inside the quotes, and quotes are doubled. Five
    // words in 1500 ms give 5 * 60000 / 1500 = 200 words per minute; a duration of 0 gives 135.
    // The other text has nine pieces between white space, but the lone backslash and the lone
    // control byte are not words, which leaves 7.
    EXPECT_EQ(csv, "ID,Timestamp,WordCount,DurationMs,WPM,Text\n"
                   "b," + ts(t2 - 789) + ",7,0,135,\"line one\nline two\r\n\ttab \\ slash \x01 caf\xC3\xA9\"\n"
                   "1741356309123," + ts(t1) + ",5,1500,200,\"He said \"\"hi\"\" and \"\"bye\"\"\"\n");
}

TEST_F(HistoryBackupTest, ExportImportRoundTrip) {
    auto& db = open();
    // The durations run from 0 to 13300 ms and the paste flag alternates, so a field that import
    // loses or resets to its default shows up in the comparison.
    for (int i = 0; i < 20; ++i)
        await(db.insertDictation(item("id" + std::to_string(i), "dictation number " + std::to_string(i) + " \"q\"",
                                      nowMicros + i * kMinute, i * 700, i % 2 == 0)));
    const std::string json = await(db.exportToJson());
    const std::string csv = await(db.exportToCsv());
    // With the table emptied first, whatever the second export holds can only have come from the
    // import.
    await(db.clearAll());
    EXPECT_EQ(await(db.importFromJsonString(json)), 20);
    EXPECT_EQ(await(db.exportToJson()), json);
    EXPECT_EQ(await(db.exportToCsv()), csv);
    // The last word matches as a prefix: number 1 and numbers 10 to 19 make 11. This also shows
    // that imported rows reach the search index.
    EXPECT_EQ(await(db.getTotalCount(std::string("number 1"))), 11);
}

TEST_F(HistoryBackupTest, ImportCountsObjectsAndReplacesStoredRows) {
    auto& db = open();
    // count is the number of objects that are direct elements of the outer array. A lone object, a
    // string, a number or a nested array adds nothing and is not an error.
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
    // One row from the mixed array, one from the empty object, one with nulls and one with the
    // unreadable time stamp. The lone object with id x was not stored, so x here is the one from
    // the array.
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
    // The count is of objects read, not of rows stored: y appears twice and counts twice.
    EXPECT_EQ(await(db.importFromJsonString(backup)), 3);
    const std::string after = await(db.exportToJson());
    EXPECT_EQ(await(db.importFromJsonString(backup)), 3);
    // The two exports can only be equal because each object in this backup names its id and time
    // stamp. Generated ones would differ from run to run.
    EXPECT_EQ(await(db.exportToJson()), after);
    // The four rows from before plus y; x was replaced in place.
    EXPECT_EQ(await(db.getTotalCount()), 5);
    EXPECT_EQ(await(db.getTotalCount(std::string("object"))), 0);
    EXPECT_EQ(await(db.getTotalCount(std::string("replacement"))), 1);
    EXPECT_EQ(await(db.getTotalCount(std::string("first"))), 0);   // the later duplicate wins
    EXPECT_EQ(await(db.getTotalCount(std::string("second"))), 1);
    auto x = await(db.getDictations(1, 0, std::string("replacement"))).at(0);
    // The stamp has no zone, so it is read as local time and formatted as local time again, and
    // the comparison holds in any zone.
    EXPECT_EQ(datetime::formatIsoLocal(x.timestamp()), "2025-03-07T14:05:09.123");
    EXPECT_FALSE(x.autoPasted());
    EXPECT_EQ(x.durationMs(), 1200);
    RawDb raw(dbPath);
    // One index entry for each of the five rows, so the replaced versions left none behind.
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), 5);
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_dictations_ad'"), 1);
}

TEST_F(HistoryBackupTest, ReplacingImportOnAConnectionWithoutRecursiveTriggers) {
    auto o = options();
    // SQLite leaves recursive triggers off by default, and then a REPLACE removes the old row
    // without firing delete triggers. An import that relied on the delete trigger would leave the
    // old wording in the search index on such a connection.
    o.keepEngineTriggerDefault = true;
    auto& db = open(o);
    await(db.insertDictation(item("1", "original wording", nowMicros)));
    EXPECT_EQ(await(db.importFromJsonString(R"([{"id":"1","text":"changed"}])")), 1);
    EXPECT_EQ(await(db.getTotalCount(std::string("original"))), 0);
    // Searching for the first letters of the new word finds the row, so the index holds the new
    // text as well as having lost the old.
    EXPECT_EQ(ids(await(db.getDictations(30, 0, std::string("chan")))), std::vector<std::string>{"1"});
    RawDb raw(dbPath);
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), 1);
}

TEST_F(HistoryBackupTest, BadInputFailsTheWholeImportAndStoresNothing) {
    auto& db = open();
    await(db.insertDictation(item("keep", "stored before", nowMicros)));
    // Where a case uses it, this valid object stands ahead of the defect. An import that stored
    // elements as it read them would leave g behind, and the list checked at the end would show
    // it.
    const std::string good = R"({"id":"g","text":"fine"})";
    // Some defects are subtle. 1500.0 and 1e3 are whole numbers in value but not written as
    // integers, and both are refused. The byte 0xC3 opens a two-byte UTF-8 sequence that 0x28
    // cannot continue. 18446744073709551615 is the largest unsigned 64-bit number, about twice the
    // signed maximum. The nesting cases would exhaust the stack of a reader that calls itself once
    // per level.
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
        // The test needs only some error text for each case; the wording is left open.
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
    // The closing bracket became a comma just above, so this is element 5001 of an otherwise valid
    // array, refused for its fractional duration.
    json += R"({"id":"bad","durationMs":0.5}])";
    // The first import stored the same 5000 ids. They have to go first, or the count of 0 below
    // could not tell a rolled-back import from rows already there.
    await(db.clearAll());
    EXPECT_FALSE(failure(db.importFromJsonString(json)).empty());
    EXPECT_EQ(await(db.getTotalCount()), 0);
}

TEST_F(HistoryBackupTest, TimestampsBeyondTheStoredYearsTakeTheCurrentTime) {
    auto& db = open();
    // Cut down to a whole millisecond because imported times are kept in milliseconds. A row dated
    // in the same millisecond, say at 123000, would otherwise come out earlier than a start read
    // at 123456.
    const std::int64_t before = datetime::nowMicros() / 1000 * 1000;
    EXPECT_EQ(await(db.importFromJsonString(R"([
        {"id":"past the last year","timestamp":"+275761-01-01T00:00:00Z"},
        {"id":"overflowing","timestamp":"+999999-12-31T23:59:59Z"},
        {"id":"before the first year","timestamp":"-271822-01-01T00:00:00Z"},
        {"id":"the last instant","timestamp":"+275760-09-13T00:00:00Z"}])")),
              4);
    const std::int64_t after = datetime::nowMicros();

    // The history lists and exports; the far-off ones are dated now.
    for (const auto& item : await(db.getDictations(30, 0))) {
        SCOPED_TRACE(item.id());
        if (item.id() == "the last instant") {
            // The limit itself is still accepted. It is 8640000000000000 ms, and times 1000 that
            // still fits a signed 64-bit number, whose maximum is about 9.22e18.
            EXPECT_EQ(item.timestamp(), datetime::kMaxTimestampMillis * 1000);
        } else {
            EXPECT_GE(item.timestamp(), before);
            EXPECT_LE(item.timestamp(), after);
        }
    }
    EXPECT_NE(await(db.exportToJson()).find("overflowing"), std::string::npos);
    EXPECT_NE(await(db.exportToCsv()).find("overflowing"), std::string::npos);
}

TEST_F(HistoryBackupTest, AbsurdDurationsAreClampedAndSummedSafely) {
    auto& db = open();
    EXPECT_EQ(await(db.importFromJsonString(R"([{"id":"negative","text":"a b","durationMs":-5},
        {"id":"huge","text":"a b c","durationMs":9223372036854775807},
        {"id":"fine","text":"a","durationMs":1500}])")),
              3);
    RawDb raw(dbPath);
    // Each entry reads id=duration/wpm. One word in 1500 ms is 40 per minute. The huge duration is
    // cut to 86400000 ms, one day; three words in a day would come to almost 0, yet 20 is
    // expected, so the speed has a floor. The negative duration becomes 0 and takes the 135 of a
    // missing duration. The inner ORDER BY fixes the order for group_concat.
    EXPECT_EQ(raw.scalar("SELECT group_concat(id || '=' || duration_ms || '/' || wpm, ' ') FROM "
                         "(SELECT * FROM dictations ORDER BY id)"),
              "fine=1500/40 huge=86400000/20 negative=0/135");
    // One day plus 1500 ms; the negative row adds 0.
    EXPECT_EQ(await(db.getPeriodSummary(0)).totalDurationMs, 86401500);

    // Rows written by another program are summed within the same range.
    raw.insert("other 1", "x", nowMicros / 1000, 1, 100, 9223372036854775807LL);
    // Written straight to the table, these rows skip the clamping done on import, so the summary
    // has to clamp while it reads. Summed as stored, the two largest values would overflow 64
    // bits, which SQLite's SUM reports as an error. The column holds milliseconds, hence the
    // division.
    raw.insert("other 2", "x", nowMicros / 1000, 1, 100, 9223372036854775807LL);
    raw.insert("other 3", "x", nowMicros / 1000, 1, 100, -9223372036854775807LL);
    // Three rows count as one day each: huge and the first two written here. The negative one
    // counts as 0, and fine adds its 1500.
    EXPECT_EQ(await(db.getPeriodSummary(0)).totalDurationMs, 3 * 86400000LL + 1500);
    EXPECT_EQ(await(db.getPeriodSummary(7)).totalDurationMs, 3 * 86400000LL + 1500);
}

TEST_F(HistoryBackupTest, ObjectsWithoutAnIdAreAllKeptAndSharedIdsKeepTheLast) {
    auto& db = open();
    await(db.insertDictation(item("dup", "stored before", nowMicros)));
    std::string json = "[";
    for (int i = 0; i < 3000; ++i) json += R"({"text":"no id )" + std::to_string(i) + R"("},)";
    json += R"({"id":"dup","text":"first"},{"id":"dup","text":"second"},{"id":null,"text":"null id"},)";
    json += R"({"id":"dup","text":"third"}])";
    // The objects read: 3000 without an id, three with dup and one whose id is null.
    EXPECT_EQ(await(db.importFromJsonString(json)), 3004);
    // The rows stored: 3000 without an id, one for the null id and one for dup, which also took
    // the place of the row stored before the import.
    EXPECT_EQ(await(db.getTotalCount()), 3002);
    EXPECT_EQ(await(db.getTotalCount(std::string("no id"))), 3000);
    EXPECT_EQ(await(db.getTotalCount(std::string("null"))), 1);
    for (const char* gone : {"stored", "first", "second"}) EXPECT_EQ(await(db.getTotalCount(std::string(gone))), 0);
    EXPECT_EQ(ids(await(db.getDictations(30, 0, std::string("third")))), std::vector<std::string>{"dup"});

    RawDb raw(dbPath);
    // Ids made up for thousands of objects within a few milliseconds must still differ, or later
    // ones would replace earlier ones and text would be lost.
    EXPECT_EQ(raw.count("SELECT COUNT(DISTINCT id) FROM dictations"), 3002);
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), 3002);
    // The first one takes the plain millisecond default, the others a
    // sequence after it.
    const std::string first = raw.scalar("SELECT id FROM dictations WHERE text = 'no id 0'");
    EXPECT_EQ(first.find_first_not_of("0123456789"), std::string::npos) << first;
    // The second generated id is the first with -2 added, so it does not depend on the clock
    // having moved on.
    EXPECT_EQ(raw.scalar("SELECT id FROM dictations WHERE text = 'no id 1'"), first + "-2");
}

TEST_F(HistoryBackupTest, CsvQuotesAnIdThatCouldAddRows) {
    auto& db = open();
    const std::int64_t t = 1741356309123000;
    await(db.insertDictation(item("a,b\"c\nd", "one", t, 0)));
    await(db.insertDictation(item("plain-id", "two", t + kMinute, 0)));
    // The comma, the quote and the line break in the id would each split the record if written
    // bare, so the field is quoted and its quote doubled. An id without such characters stays
    // unquoted. The plain one comes first because it is a minute newer.
    EXPECT_EQ(await(db.exportToCsv()), "ID,Timestamp,WordCount,DurationMs,WPM,Text\n"
                                       "plain-id," + ts(t + kMinute) + ",1,0,135,\"two\"\n"
                                       "\"a,b\"\"c\nd\"," + ts(t) + ",1,0,135,\"one\"\n");
}

// Time stamps with a zone are stored at the instant they name; without one
// they are local time, as the exports write them.
TEST_F(HistoryBackupTest, ImportHonoursZoneOffsets) {
    auto& db = open();
    const std::int64_t at = 1735709400000000;  // 2025-01-01T05:30:00Z
    struct Case { const char* stamp; std::int64_t micros; };
    // Five spellings of one instant: 11:00 less 5:30 and 00:30 plus 5:00 are both 05:30 UTC. The
    // last case writes its offset without a colon.
    const Case cases[] = {
        {"2025-01-01T05:30:00Z", at},
        {"2025-01-01T05:30:00.000Z", at},
        {"2025-01-01T11:00:00+05:30", at},
        {"2025-01-01T00:30:00-05:00", at},
        {"2025-01-01T05:30:00+0000", at},
    };
    for (const auto& k : cases) {
        // Emptied for each spelling, so the single row read back belongs to the stamp under test.
        await(db.clearAll());
        ASSERT_EQ(await(db.importFromJsonString(std::string(R"([{"id":"z","text":"t","timestamp":")") + k.stamp +
                                                R"("}])")),
                  1)
            << k.stamp;
        auto rows = await(db.getDictations(10, 0));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].timestamp(), k.micros) << k.stamp;
    }
}

// The local time of a backup is ambiguous in the hour repeated when the
// clocks go back, and means another instant in another zone; the instant
// beside it is what an import keeps.
TEST_F(HistoryBackupTest, TheRepeatedHourOfAClockChangeComesBackAtItsOwnInstant) {
    TimeZoneOverride berlin("Europe/Berlin");
    QUELVAR_REQUIRE_TZ();
    auto& db = open();
    // 2025-10-26: 02:30 in Berlin happens twice, at 00:30Z (summer time)
    // and at 01:30Z (winter time).
    const std::int64_t first = datetime::fromUtc({2025, 10, 26, 0, 30, 0, 0});
    // One hour after the first in real time, though both show 02:30 on a Berlin clock.
    const std::int64_t second = datetime::fromUtc({2025, 10, 26, 1, 30, 0, 0});
    await(db.insertDictation(item("first", "first pass", first, 0)));
    await(db.insertDictation(item("second", "second pass", second, 0)));
    const std::string json = await(db.exportToJson());
    // Both rows have the same local text in the export, so the UTC field is the only thing that
    // tells them apart. This is the later row, in winter time.
    EXPECT_NE(json.find(R"("timestamp":"2025-10-26T02:30:00.000","timestampUtc":"2025-10-26T01:30:00.000Z")"),
              std::string::npos)
        << json;
    await(db.clearAll());
    ASSERT_EQ(await(db.importFromJsonString(json)), 2);
    auto rows = await(db.getDictations(10, 0));
    ASSERT_EQ(rows.size(), 2u);
    // Newest first puts the later pass on top. Had the import gone by the local time, both rows
    // would carry the same instant.
    EXPECT_EQ(rows[0].id(), "second");
    EXPECT_EQ(rows[0].timestamp(), second);
    EXPECT_EQ(rows[1].timestamp(), first);
}

TEST_F(HistoryBackupTest, ABackupMadeInOneZoneImportsAtTheSameInstantsInAnother) {
    QUELVAR_REQUIRE_TZ();
    // The last field is in microseconds, so 123000 is the .123 in the strings below.
    const std::int64_t at = datetime::fromUtc({2025, 3, 7, 14, 5, 9, 123000});
    std::string json;
    {
        // The block ends this override before the Tokyo one begins, so the two are not in force
        // together.
        TimeZoneOverride newYork("America/New_York");
        auto& db = open();
        await(db.insertDictation(item("x", "made in New York", at, 1500)));
        json = await(db.exportToJson());
        // Removes the original row, so the one read back under Tokyo time can only come from the
        // backup.
        await(db.clearAll());
    }
    TimeZoneOverride tokyo("Asia/Tokyo");
    auto& db = open();
    // New York is five hours behind UTC on this date, so 14:05 is written as 09:05. The backup is
    // finished text and does not change with the zone.
    EXPECT_NE(json.find(R"("timestamp":"2025-03-07T09:05:09.123")"), std::string::npos)
        << "the local time stays as it was, New York's";
    ASSERT_EQ(await(db.importFromJsonString(json)), 1);
    auto rows = await(db.getDictations(10, 0));
    ASSERT_EQ(rows.size(), 1u);
    // Reading the local field as Tokyo time would give 00:05 UTC, fourteen hours too early; the
    // UTC field has to win.
    EXPECT_EQ(rows[0].timestamp(), at);
    // Exported again in Tokyo: the same instant, Tokyo's wall clock.
    EXPECT_NE(await(db.exportToJson()).find(R"("timestamp":"2025-03-07T23:05:09.123","timestampUtc":"2025-03-07T14:05:09.123Z")"),
              std::string::npos);
}

// Files of older versions hold the local time only; it reads as the local
// time of the computer that imports it, as it always has.
TEST_F(HistoryBackupTest, AnOlderBackupWithoutTheInstantImportsAsLocalTime) {
    TimeZoneOverride tokyo("Asia/Tokyo");
    QUELVAR_REQUIRE_TZ();
    auto& db = open();
    ASSERT_EQ(await(db.importFromJsonString(
                  R"([{"id":"old","text":"from an older version","timestamp":"2025-03-07T09:05:09.123","autoPasted":true,"durationMs":1200}])")),
              1);
    auto rows = await(db.getDictations(10, 0));
    ASSERT_EQ(rows.size(), 1u);
    // Tokyo is nine hours ahead of UTC. The same local text came from 14:05 UTC in the New York
    // backup above; without the UTC field that cannot be known.
    EXPECT_EQ(rows[0].timestamp(), datetime::fromUtc({2025, 3, 7, 0, 5, 9, 123000}));  // 09:05 in Tokyo
    EXPECT_EQ(rows[0].durationMs(), 1200);
}

// A cell a spreadsheet would run as a formula starts with an apostrophe in
// the CSV; the JSON export keeps the text exactly.
TEST_F(HistoryBackupTest, CsvNeutralisesFormulasAndJsonStaysExact) {
    auto& db = open();
    const std::int64_t t = 1741356309123000;
    struct Case { const char* text; const char* csvField; };
    // Only the first character decides: =, +, -, @ or a tab brings the apostrophe, placed inside
    // the quotes. In the last two cases the equals sign comes later, so the text stays as it is
    // apart from the doubled quotes.
    const Case cases[] = {
        {"=1+1", "\"'=1+1\""},
        {"+SUM(A1)", "\"'+SUM(A1)\""},
        {"-2", "\"'-2\""},
        {"@cmd", "\"'@cmd\""},
        {"\tx", "\"'\tx\""},
        {"a=b", "\"a=b\""},
        {"say \"=x\"", "\"say \"\"=x\"\"\""},
    };
    int i = 0;
    for (const auto& k : cases) {
        await(db.insertDictation(item("r" + std::to_string(i), k.text, t + kMinute * i, 0)));
        ++i;
    }
    const std::string csv = await(db.exportToCsv());
    // The comma before and the line break after pin the whole last column, so an apostrophe too
    // many or too few is noticed.
    for (const auto& k : cases) EXPECT_NE(csv.find("," + std::string(k.csvField) + "\n"), std::string::npos) << k.text;
    // An id that starts like a formula (ids come from imports too).
    await(db.insertDictation(item("=HYPERLINK(1)", "t", t - kMinute, 0)));
    // The id is the first column, so it follows a line break. It has no comma, quote or line break
    // of its own and is therefore not quoted, but it still gets the apostrophe.
    EXPECT_NE(await(db.exportToCsv()).find("\n'=HYPERLINK(1),"), std::string::npos);
    const std::string json = await(db.exportToJson());
    // Json::dump() escapes the text as JSON does, so the tab and the quotes are compared in the
    // form the export writes.
    for (const auto& k : cases) EXPECT_NE(json.find(Json(k.text).dump()), std::string::npos) << k.text;
    EXPECT_EQ(json.find("'="), std::string::npos);
}

// An export holds every row, however many: past a million here (an export
// that stopped at a fixed count while reporting success lost the oldest).
TEST_F(HistoryBackupTest, AnExportHoldsEveryRowPastAMillion) {
    auto& db = open();
    await(db.insertDictation(item("first", "x", nowMicros, 0)));
    constexpr std::int64_t kMore = 1000000;
    {
        RawDb raw(dbPath);
        // One SQL statement creates the million rows, which is far quicker than awaiting as many
        // separate inserts. Row i is dated i seconds after the start of 1970, so r1 is the oldest
        // and comes last in an export that lists the newest first.
        raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kMore) +
                 ") INSERT INTO dictations (id, text, timestamp) SELECT 'r' || i, 'w', i * 1000 FROM n");
    }
    const std::string csv = await(db.exportToCsv());
    // Counting line breaks counts records here because neither x nor w contains one.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), kMore + 2);  // the header, the first row, the rest
    // The line break and the comma around r1 keep r10 and its like from matching.
    EXPECT_NE(csv.find("\nr1,"), std::string::npos);                  // the oldest is there
    const std::string json = await(db.exportToJson());
    std::int64_t objects = 0;
    // Quotes inside a text are escaped in JSON, so this pattern appears only at the start of an
    // exported object.
    for (std::size_t at = json.find("{\"id\":"); at != std::string::npos; at = json.find("{\"id\":", at + 1)) ++objects;
    EXPECT_EQ(objects, kMore + 1);
}

// The import fills the full-text table as one set, with the triggers held
// back: whatever was stored before, the index ends in step with the table.
TEST_F(HistoryBackupTest, ImportKeepsTheSearchIndexInStep) {
    auto& db = open();
    // Builds rows r<from> up to but not including r<to>; 35 and 75 give the 40 rows r35 to r74.
    auto backup = [](int from, int to) {
        std::string json = "[";
        for (int i = from; i < to; ++i)
            json += std::string(i > from ? "," : "") + R"({"id":"r)" + std::to_string(i) + R"(","text":"fresh words )" +
                    std::to_string(i) + R"(","timestamp":"2025-01-01T10:00:00.000"})";
        return json + "]";
    };
    struct Case {
        const char* name;
        int stored;                 // "old" rows r0 .. r<stored-1> before the import
        // With the largest rowid taken, SQLite cannot number new rows upward and picks unused
        // rowids at random. An import that took its own rows to be those above the old maximum
        // would then miss them in the index.
        bool atLargestRowid;        // one more stored row at the largest rowid
        int from, to;               // the backup's rows
        // Stored rows whose ids are not in the backup. Of r0 to r39, an import of r35 to r74
        // replaces the last five and leaves 35.
        std::int64_t oldLeft;
    } cases[] = {
        {"into an empty history", 0, false, 0, 40, 0},
        {"over a few stored rows", 40, false, 35, 75, 35},
        {"over most stored rows", 40, false, 0, 40, 0},
        {"after a row at the largest rowid", 0, true, 0, 40, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        await(db.clearAll());
        for (int i = 0; i < c.stored; ++i)
            await(db.insertDictation(item("r" + std::to_string(i), "old words", nowMicros + i * kMinute)));
        RawDb raw(dbPath);
        if (c.atLargestRowid)
            raw.exec("INSERT INTO dictations (rowid, id, text, timestamp) "
                     "VALUES (9223372036854775807, 'top', 'old words', 0)");
        EXPECT_EQ(await(db.importFromJsonString(backup(c.from, c.to))), c.to - c.from);
        EXPECT_EQ(await(db.getTotalCount(std::string("fresh"))), c.to - c.from);
        EXPECT_EQ(await(db.getTotalCount(std::string("old"))), c.oldLeft);
        // The index has one entry per row: none missing for imported rows and none left from
        // replaced ones.
        EXPECT_EQ(raw.count("SELECT COUNT(*) FROM dictations_fts"), raw.count("SELECT COUNT(*) FROM dictations"));
        // All three triggers must be in place again, or later changes would no longer reach the
        // index.
        EXPECT_EQ(raw.count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 3);
        // The triggers work again after the import.
        const std::string last = "r" + std::to_string(c.to - 1);
        await(db.deleteDictation(last));
        await(db.insertDictation(item("new", "later words", nowMicros)));
        // One fewer than imported, so the delete trigger took the removed row out of the index.
        // The next check does the same for the insert trigger.
        EXPECT_EQ(await(db.getTotalCount(std::string("fresh"))), c.to - c.from - 1);
        EXPECT_EQ(await(db.getTotalCount(std::string("later"))), 1);
    }
}
