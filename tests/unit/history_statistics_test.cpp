// Statistics of the history over local calendar days and hours.
#include "history_test_support.h"
#include "support/time_zone.h"

using namespace quelvar;
using namespace quelvar::testing;

namespace {

// Microseconds in a millisecond. datetime works in microseconds while the rows store milliseconds,
// so localMs divides by this.
constexpr std::int64_t kMs = 1000;
constexpr std::int64_t kHour = 3600LL * 1000000;
constexpr std::int64_t kDay = 24 * kHour;

// Month and day count from 1. The last argument is in milliseconds but the field holds
// microseconds, so 999 becomes 999000, the last whole millisecond of a second.
CivilTime civil(std::int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    CivilTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.microsecond = ms * 1000;
    return t;
}

// Milliseconds of a local civil time.
std::int64_t localMs(const CivilTime& t) { return datetime::fromLocal(t) / kMs; }

class HistoryStatisticsTest : public HistoryFixture {
protected:
    // Pins "now" to a local civil time and opens the database.
    HistoryDatabaseService& openAt(const CivilTime& now) {
        nowMicros = datetime::fromLocal(now);
        auto& db = open();
        // Waits until the database is open, since the tests go on to write rows to the same file
        // through RawDb.
        await(db.database());
        return db;
    }

    // The statistics screen's figures read in one job are those of the calls
    // one by one.
    void expectStatisticsAsEachCall(HistoryDatabaseService& db, int range) {
        SCOPED_TRACE("range " + std::to_string(range));
        const StatisticsFigures f = await(db.getStatistics(range));
        // Range 0 means all time: the daily series then take their length from getAllTimeDays.
        const int days = range > 0 ? range : await(db.getAllTimeDays());
        EXPECT_EQ(f.days, days);
        EXPECT_EQ(f.dailyCounts, await(db.getDailyCounts(days)));
        EXPECT_EQ(f.dailyWords, await(db.getDailyWords(days)));
        EXPECT_EQ(f.speedTrend, await(db.getSpeedTrend()));
        EXPECT_EQ(f.hourly, await(db.getHourlyDistribution()));
        // The all-time summary is asked for with 0, not with the day count, because it has no date
        // bounds. With days at 7 the series have seven buckets, yet the summary still counts older
        // rows.
        EXPECT_EQ(f.summary, await(db.getPeriodSummary(range > 0 ? range : 0)));
    }
};

}  // namespace

TEST_F(HistoryStatisticsTest, EmptyHistory) {
    // Converting the fixture's own time to local and back keeps its default "now".
    auto& db = openAt(datetime::toLocal(nowMicros));
    EXPECT_EQ(await(db.getPeriodSummary(7)), PeriodSummary{});
    EXPECT_EQ(await(db.getPeriodSummary(0)), PeriodSummary{});
    EXPECT_EQ(await(db.getHourlyDistribution()), std::vector<std::int64_t>(24, 0));
    EXPECT_EQ(await(db.getSpeedTrend()), std::vector<double>(7, 0.0));
    EXPECT_EQ(await(db.getDailyCounts(30)), std::vector<std::int64_t>(30, 0));
    EXPECT_EQ(await(db.getDailyWords(30)), std::vector<double>(30, 0.0));
    // With no rows the span is 30 days, unlike the minimum of 7 that applies once there is a row.
    EXPECT_EQ(await(db.getAllTimeDays()), 30);
    EXPECT_TRUE(await(db.getDailyCounts(0)).empty());
}

TEST_F(HistoryStatisticsTest, AveragesLeaveOutZeroSpeedsAndRoundHalvesUp) {
    auto& db = openAt(civil(2025, 6, 15, 12));
    RawDb raw(dbPath);
    // The numbers after the timestamp are words, speed and duration in milliseconds. The summary
    // lists row count, words, average speed and duration in that order, so these two rows give 2,
    // 4 + 6 = 10, 0 and 500 + 700 = 1200.
    raw.insert("z1", "a", localMs(civil(2025, 6, 15, 9)), 4, 0, 500);
    raw.insert("z2", "b", localMs(civil(2025, 6, 14, 9)), 6, 0, 700);
    EXPECT_EQ(await(db.getPeriodSummary(0)), (PeriodSummary{2, 10, 0, 1200}));
    EXPECT_EQ(await(db.getSpeedTrend()), std::vector<double>(7, 0.0));

    raw.insert("a", "x", localMs(civil(2025, 6, 15, 10)), 3, 100, 1000);
    raw.insert("b", "y", localMs(civil(2025, 6, 15, 11)), 5, 101, 2000);
    // Today holds z1, a and b. The speed is (100 + 101) / 2 = 100.5, rounded to 101; counting z1's
    // zero would give 67. Its words and duration still count: 4 + 3 + 5 = 12 and 500 + 1000 + 2000
    // = 3500.
    EXPECT_EQ(await(db.getPeriodSummary(1)), (PeriodSummary{3, 12, 101, 3500}));
    auto trend = await(db.getSpeedTrend());
    // The trend keeps the fraction that the summary rounds away. Index 6 is today and index 5
    // yesterday, where the only row has speed zero.
    EXPECT_DOUBLE_EQ(trend[6], 100.5);
    EXPECT_DOUBLE_EQ(trend[5], 0.0);
}

// A period of n days runs from midnight n - 1 days ago up to the next midnight, not up to "now".
// Seven days at noon on 15 June cover 9 to 15 June, so the row at 23:59:59.999 tonight counts.
TEST_F(HistoryStatisticsTest, PeriodBoundsAreWholeLocalDays) {
    auto& db = openAt(civil(2025, 6, 15, 12));
    RawDb raw(dbPath);
    struct Row {
        const char* id;
        CivilTime at;
        bool inLastSeven;
    } rows[] = {
        {"first ms", civil(2025, 6, 9, 0, 0, 0, 0), true},
        {"last ms", civil(2025, 6, 15, 23, 59, 59, 999), true},
        {"just before", civil(2025, 6, 8, 23, 59, 59, 999), false},
        {"tomorrow", civil(2025, 6, 16, 0, 0, 0, 0), false},
    };
    for (const auto& r : rows) raw.insert(r.id, "w", localMs(r.at), 1, 100, 1000);
    EXPECT_EQ(await(db.getPeriodSummary(7)).totalCount, 2);
    EXPECT_EQ(await(db.getPeriodSummary(8)).totalCount, 3);
    // A negative period has no bounds, so even tomorrow's row is counted.
    EXPECT_EQ(await(db.getPeriodSummary(-1)).totalCount, 4);
    EXPECT_EQ(await(db.getDailyCounts(7)), (std::vector<std::int64_t>{1, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(await(db.getDailyCounts(8)), (std::vector<std::int64_t>{1, 1, 0, 0, 0, 0, 0, 1}));
}

TEST_F(HistoryStatisticsTest, DailySeriesSpeedTrendAndHoursByLocalTime) {
    QUELVAR_REQUIRE_TZ();
    // Far from UTC, so 23:30 local is another UTC date.
    TimeZoneOverride zone("America/Los_Angeles");
    auto& db = openAt(civil(2025, 6, 15, 23, 45));
    RawDb raw(dbPath);
    // 23:30 in Los Angeles is 06:30 UTC on 16 June, so grouping by UTC date would move this row
    // out of today's bucket.
    raw.insert("late", "w", localMs(civil(2025, 6, 15, 23, 30)), 10, 120);
    raw.insert("yesterday", "w", localMs(civil(2025, 6, 14, 8, 5)), 4, 80);
    raw.insert("week ago", "w", localMs(civil(2025, 6, 9, 0, 0)), 2, 60);
    raw.insert("future", "w", localMs(civil(2025, 6, 16, 1, 0)), 7, 200);
    raw.insert("long ago", "w", localMs(civil(2025, 1, 1, 8, 59)), 1, 50);

    auto hours = await(db.getHourlyDistribution());
    std::vector<std::int64_t> expectedHours(24, 0);
    expectedHours[23] = 1;
    // Hours are summed over the whole history: yesterday's 08:05 and January's 08:59 share this
    // bucket.
    expectedHours[8] = 2;
    expectedHours[0] = 1;
    expectedHours[1] = 1;  // future rows count here
    EXPECT_EQ(hours, expectedHours);

    // The oldest day comes first, so index 0 is 9 June and index 6 is today. The rows of 16 June
    // and January fall outside.
    EXPECT_EQ(await(db.getDailyCounts(7)), (std::vector<std::int64_t>{1, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(await(db.getDailyWords(7)), (std::vector<double>{2, 0, 0, 0, 0, 4, 10}));
    EXPECT_EQ(await(db.getDailyWords(1)), (std::vector<double>{10}));
    EXPECT_EQ(await(db.getSpeedTrend()), (std::vector<double>{60, 0, 0, 0, 0, 80, 120}));
    // The average is (120 + 80 + 60) / 3 = 86.67, rounded to 87. The three rows have the default
    // duration, 1000 each.
    EXPECT_EQ(await(db.getPeriodSummary(7)), (PeriodSummary{3, 16, 87, 3000}));
    EXPECT_EQ(await(db.getPeriodSummary(0)).totalCount, 5);
}

// The span counts calendar days with both ends included, held between 7 and 365. From 5 June 23:59
// to 15 June 00:30 is little more than nine times 24 hours, but touches 11 dates.
TEST_F(HistoryStatisticsTest, AllTimeSpanFromTheEarliestRow) {
    struct Case {
        const char* name;
        CivilTime earliest;
        int expected;
    } cases[] = {
        {"today", civil(2025, 6, 15, 0, 0), 7},
        {"six days ago", civil(2025, 6, 9, 23, 59), 7},
        {"ten days ago", civil(2025, 6, 5, 23, 59), 11},
        {"ten days ago, early", civil(2025, 6, 5, 0, 0), 11},
        {"a year ago", civil(2024, 6, 16, 12), 365},
        {"two years ago", civil(2023, 6, 15, 12), 365},
        {"in the future", civil(2025, 7, 1, 12), 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& db = openAt(civil(2025, 6, 15, 0, 30));
        // The cases share one dbPath and the same ids, and an earlier row left from a previous
        // case would set the span.
        await(db.clearAll());
        RawDb raw(dbPath);
        raw.insert("e", "w", localMs(c.earliest));
        // In the future case this row is the earliest, so the span falls to the minimum of 7.
        raw.insert("n", "w", localMs(civil(2025, 6, 15, 0, 10)));
        EXPECT_EQ(await(db.getAllTimeDays()), c.expected);
    }
}

// Around daylight-saving changes a calendar day has 23 or 25 hours; every
// series still has one bucket per calendar day.
TEST_F(HistoryStatisticsTest, DaylightSavingDaysAreOneDayEach) {
    QUELVAR_REQUIRE_TZ();
    TimeZoneOverride zone("Europe/Berlin");
    {
        // Spring: 2025-03-30 has 23 hours. Now is just after midnight.
        auto& db = openAt(civil(2025, 3, 31, 0, 30));
        RawDb raw(dbPath);
        raw.insert("29 late", "w", localMs(civil(2025, 3, 29, 23, 30)), 1, 50);
        raw.insert("30 early", "w", localMs(civil(2025, 3, 30, 0, 15)), 2, 60);
        raw.insert("30 after", "w", localMs(civil(2025, 3, 30, 3, 30)), 3, 70);
        raw.insert("31", "w", localMs(civil(2025, 3, 31, 0, 10)), 4, 80);
        raw.insert("28 first", "w", localMs(civil(2025, 3, 28, 0, 0)), 5, 90);
        EXPECT_EQ(await(db.getDailyCounts(4)), (std::vector<std::int64_t>{1, 1, 2, 1}));
        EXPECT_EQ(await(db.getDailyWords(3)), (std::vector<double>{1, 5, 4}));
        // Day starts must come from the calendar. Going back 24 hours from midnight on the 31st
        // lands at 23:00 on the 29th, which would wrongly take in "29 late" and give 4.
        EXPECT_EQ(await(db.getPeriodSummary(2)).totalCount, 3);
        EXPECT_EQ(await(db.getPeriodSummary(4)).totalCount, 5);
        auto trend = await(db.getSpeedTrend());
        // The buckets run from 25 to 31 March; the 30th averages (60 + 70) / 2 = 65.
        EXPECT_EQ(trend, (std::vector<double>{0, 0, 0, 90, 50, 65, 80}));
        EXPECT_EQ(await(db.getAllTimeDays()), 7);
        auto hours = await(db.getHourlyDistribution());
        EXPECT_EQ(hours[0], 3);
        EXPECT_EQ(hours[3], 1);
        EXPECT_EQ(hours[2], 0);  // 02:00-03:00 did not exist that night
        for (int range : {2, 4, 0}) expectStatisticsAsEachCall(db, range);
    }
    {
        // Autumn: 2025-10-26 has 25 hours.
        dbPath = root.path() / "autumn.db";
        // The new dbPath, set before opening, keeps the spring rows out of these counts.
        auto& db = openAt(civil(2025, 10, 27, 23, 0));
        RawDb raw(dbPath);
        raw.insert("25 late", "w", localMs(civil(2025, 10, 25, 23, 59, 59, 999)), 1, 50);
        raw.insert("26 start", "w", localMs(civil(2025, 10, 26, 0, 0)), 2, 60);
        raw.insert("26 end", "w", localMs(civil(2025, 10, 26, 23, 59, 59, 999)), 3, 70);
        raw.insert("27 start", "w", localMs(civil(2025, 10, 27, 0, 0)), 4, 80);
        EXPECT_EQ(await(db.getDailyCounts(3)), (std::vector<std::int64_t>{1, 2, 1}));
        // Here 24 hours back from midnight on the 27th is only 01:00 on the 26th, which would lose
        // "26 start" and give 2.
        EXPECT_EQ(await(db.getPeriodSummary(2)).totalCount, 3);
        EXPECT_EQ(await(db.getSpeedTrend()), (std::vector<double>{0, 0, 0, 0, 50, 65, 80}));
    }
}

// The hour of each row is the hour SQLite's own local-time conversion gives,
// in zones with half-hour offsets and transitions too.
TEST_F(HistoryStatisticsTest, HoursMatchSqliteLocalTime) {
    std::vector<const char*> zones = {nullptr};  // the system's zone
    if (TimeZoneOverride::supported())
        zones.insert(zones.end(), {"UTC", "Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe",
                                   "Asia/Kolkata", "Pacific/Chatham"});
    // One service stays open while the zone changes below, so its hours must follow the zone in
    // force at each call.
    auto& db = openAt(civil(2025, 6, 15, 12));
    {
        RawDb raw(dbPath);
        // One transaction spares a separate commit for each of the thousands of inserts.
        raw.exec("BEGIN");
        // Every 7 minutes 13 seconds across two years (DST changes included),
        // plus odd milliseconds and times before 1970.
        std::int64_t ms = localMs(civil(2024, 1, 1));
        for (int i = 0; i < 15000; ++i, ms += 433123) raw.insert("r" + std::to_string(i), "w", ms);
        raw.insert("old", "w", -1234567);
        raw.insert("epoch", "w", 999);
        // The pairs around the starts of 1971 and 2038 in UTC test the edges of the years system
        // time functions handle reliably; SQLite maps years outside its supported range to
        // equivalent ones.
        raw.insert("1970", "w", 31535999999);
        raw.insert("1971", "w", 31536000000);
        raw.insert("2037", "w", 2145916799999);
        raw.insert("2038", "w", 2145916800000);
        raw.insert("far", "w", 4102444800000 + 3600000 * 7);
        raw.exec("COMMIT");
    }
    for (const char* zone : zones) {
        SCOPED_TRACE(zone ? zone : "system zone");
        // A null entry leaves this empty and runs in the system's zone. Otherwise the override
        // lasts to the end of the iteration, so the reference query and the service see the same
        // zone.
        std::optional<TimeZoneOverride> tz;
        if (zone) tz.emplace(zone);
        std::vector<std::int64_t> expected(24, 0);
        {
            RawDb raw(dbPath);
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(raw.handle(),
                               "SELECT CAST(strftime('%H', timestamp / 1000, 'unixepoch', 'localtime') AS INTEGER), "
                               "COUNT(*) FROM dictations GROUP BY 1",
                               -1, &s, nullptr);
            while (sqlite3_step(s) == SQLITE_ROW) expected[sqlite3_column_int64(s, 0)] = sqlite3_column_int64(s, 1);
            sqlite3_finalize(s);
        }
        EXPECT_EQ(await(db.getHourlyDistribution()), expected);
        EXPECT_EQ(await(db.getStatistics(0)).hourly, expected);
    }
}
