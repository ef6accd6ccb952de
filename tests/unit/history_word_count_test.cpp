// The store's word counts and speeds against the record's: the figures the
// statistics sum are the ones the history shows, in every script.
#include <cmath>

#include "history_test_support.h"

using namespace quelvar;
using namespace quelvar::testing;

namespace {

class HistoryWordCountTest : public HistoryFixture {};

// The id doubles as the row's primary lookup key and as the label printed on a failure, so each
// entry needs its own.
struct Script {
    const char* id;
    const char* text;
};
// Order matters in one place: the first test takes the Japanese text by index 1. New scripts
// belong after it.
const Script kScripts[] = {
    {"english", "Hello, world! Don't stop the music."},
    {"japanese", "\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE8\x89\xAF\xE3\x81\x84\xE5\xA4\xA9\xE6\xB0\x97\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"},
    {"chinese", "\xE6\x88\x91\xE7\x88\xB1\xE5\x8C\x97\xE4\xBA\xAC\xE3\x80\x82"},
    {"thai", "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A "
             "\xE0\xB8\x9C\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xAD\xE0\xB8\x9A\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB8\x99\xE0\xB8\x82\xE0\xB9\x89\xE0\xB8\xB2\xE0\xB8\xA7"},
    {"mixed", "Quelvar \xE6\x94\xAF\xE6\x8C\x81\xE4\xB8\xAD\xE6\x96\x87 and \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E, 3.14"},
    {"emoji", "I \xE2\x9D\xA4\xEF\xB8\x8F you \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xF0\x9F\x98\x80"},
    {"hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xD7\xA6\xD7\x94\"\xD7\x9C"},
    {"arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85\xD8\x8C \xD9\x84\xD8\xA7"},
    {"blank", " \xE3\x80\x80 "},
};
constexpr std::int64_t kDurationMs = 2500;

// Builds the same record from the same script and time, so the tests can rebuild it for comparison
// instead of keeping the inserted one.
DictationItem record(const Script& s, std::int64_t at) { return DictationItem(s.id, s.text, at, true, kDurationMs); }

// Both names are pasted into the SQL unescaped, which works because callers pass plain literals
// and script ids without quotes.
std::int64_t column(RawDb& raw, const char* name, const char* id) {
    return raw.count(std::string("SELECT ") + name + " FROM dictations WHERE id = '" + id + "'");
}

}  // namespace

TEST_F(HistoryWordCountTest, StoredFiguresAndTheStatisticsAgreeWithTheRecord) {
    auto& db = open();
    std::int64_t words = 0, speeds = 0, spoken = 0;
    for (const auto& s : kScripts) {
        const DictationItem item = record(s, nowMicros);
        await(db.insertDictation(item));
        words += item.wordCount();
        // The comma keeps both updates under the condition. A record with speed 0 adds its words
        // but stays out of the divisor, so it cannot pull the average down.
        if (item.wpm() > 0) speeds += item.wpm(), ++spoken;
    }
    RawDb raw(dbPath);
    for (const auto& s : kScripts) {
        const DictationItem item = record(s, nowMicros);
        EXPECT_EQ(column(raw, "word_count", s.id), item.wordCount()) << s.id;
        EXPECT_EQ(column(raw, "wpm", s.id), item.wpm()) << s.id;
    }
    // A fixed number, since the comparisons above would also pass if store and record were wrong
    // alike. The text has ten characters: nine count and the closing full stop does not.
    EXPECT_EQ(DictationItem::countWords(kScripts[1].text), 9) << "a Japanese sentence is not one word";
    const PeriodSummary all = await(db.getPeriodSummary(0));
    EXPECT_EQ(all.totalWords, words);
    // Rounds halves up, so 62.5 becomes 63; the cast keeps the division from truncating first.
    EXPECT_EQ(all.avgWpm, static_cast<std::int64_t>(std::floor(double(speeds) / spoken + 0.5)));
    EXPECT_EQ(await(db.getDailyWords(1)), std::vector<double>{double(words)});
    // The trend is compared unrounded, unlike the summary's average.
    EXPECT_EQ(await(db.getSpeedTrend()).back(), double(speeds) / spoken);
}

// Rows written by an earlier rule (a Japanese sentence stored as one word)
// are counted again in SQL, by the store's own functions, at the next
// opening, and only once.
TEST_F(HistoryWordCountTest, RowsOfTheEarlierRuleAreCountedAgainOnceBySql) {
    // Waits for the database to exist before the service is dropped and the file is edited
    // directly.
    await(open().database());
    service.reset();
    loop.runPending();
    {
        RawDb raw(dbPath);
        raw.exec("DELETE FROM quelvar_word_rule");  // as a database of an earlier version
        // Raw rows take the time in milliseconds, while the record takes microseconds.
        for (const auto& s : kScripts) raw.insert(s.id, s.text, nowMicros / 1000, 1, 77, kDurationMs);
    }
    auto& db = open();
    // Awaiting a query lets the opening finish before the rows are read through a second
    // connection.
    EXPECT_EQ(await(db.getTotalCount()), std::int64_t(std::size(kScripts)));
    {
        RawDb raw(dbPath);
        for (const auto& s : kScripts) {
            const DictationItem item = record(s, nowMicros);
            EXPECT_EQ(column(raw, "word_count", s.id), item.wordCount()) << s.id;
            EXPECT_EQ(column(raw, "wpm", s.id), item.wpm()) << s.id;
        }
        EXPECT_EQ(raw.count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 3);
        // A deliberately false count as a marker: another recount would overwrite it, and the last
        // check would fail.
        raw.exec("UPDATE dictations SET word_count = 42 WHERE id = 'english'");
    }
    // The search index was left as it was, and the triggers are back.
    EXPECT_EQ(await(db.getTotalCount(std::string("music"))), 1);
    await(db.insertDictation(DictationItem("later", "a later dictation", nowMicros, true, 1000)));
    EXPECT_EQ(await(db.getTotalCount(std::string("later"))), 1);

    open();  // a second opening counts nothing again
    EXPECT_EQ(await(service->getTotalCount()), std::int64_t(std::size(kScripts)) + 1);
    RawDb raw(dbPath);
    EXPECT_EQ(column(raw, "word_count", "english"), 42);
}
