// Statistics of the history: totals, speeds and counts per local calendar
// day and hour. Days are calendar days of the local zone, so a day of 23 or
// 25 hours around a daylight-saving change is one day like any other.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/date_time.h"
#include "services/history/history_database_service.h"
#include "services/history/rows.h"
#include "services/history/schema.h"
#include "services/history/service_jobs.h"

namespace quelvar {

namespace {

// Local calendar day of an instant, as days since 1970-01-01.
std::int64_t localDay(std::int64_t micros) {
    CivilTime t = datetime::toLocal(micros);
    return datetime::daysFromCivil(t.year, t.month, t.day);
}

// The instant of local midnight (00:00:00.000) that starts a calendar day.
std::int64_t dayStartMicros(std::int64_t day) {
    CivilTime t = datetime::civilFromDays(day);
    return datetime::fromLocal(t);
}

// Bounds in milliseconds, both inclusive: the day's start and its last
// millisecond (23:59:59.999, or the millisecond before the next day starts).
std::pair<std::int64_t, std::int64_t> dayBoundsMillis(std::int64_t firstDay, std::int64_t lastDay) {
    return {datetime::floorMillis(dayStartMicros(firstDay)), datetime::floorMillis(dayStartMicros(lastDay + 1)) - 1};
}

// Calls `add(index, statement)` for each row of `sql` (timestamp in column
// 0) that falls in one of the n days ending today; index n-1 is today.
template <typename Add>
void bucketByDay(history::Connection& c, const char* sql, std::int64_t today, int n, Add add) {
    // Starts of the n days and of tomorrow; a row belongs to the last start
    // at or before it.
    std::vector<std::int64_t> starts(static_cast<size_t>(n) + 1);
    for (int k = 0; k <= n; ++k) starts[static_cast<size_t>(k)] = datetime::floorMillis(dayStartMicros(today - (n - 1) + k));
    auto s = c.cached(sql);
    s.bind(1, starts.front());
    while (s.step()) {
        if (s.isNull(0)) continue;
        const std::int64_t ts = s.integer(0);
        auto it = std::upper_bound(starts.begin(), starts.end(), ts);
        const std::ptrdiff_t index = (it - starts.begin()) - 1;
        if (index >= 0 && index < n) add(static_cast<size_t>(index), s);
    }
}

// quelvar_local_hour(ms): the hour (0-23) of the operating system's local
// time at the whole second ms / 1000, the value of
// CAST(strftime('%H', ms / 1000, 'unixepoch', 'localtime') AS INTEGER)
// without formatting and parsing a date text per row. The zone offset is
// looked up once per hour of the epoch and reused, within one query, while it
// holds for the whole hour.
using history::HourCache;

void localHour(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* cache = static_cast<HourCache*>(sqlite3_user_data(ctx));
    const std::int64_t seconds = sqlite3_value_int64(argv[0]) / 1000;  // truncated, as SQL's division
    // The operating system's zone is asked about each day once (its first
    // and last second), not about every row: a year of history is a few
    // hundred days against a hundred thousand rows.
    auto blockOf = [](std::int64_t s, std::int64_t length) { return s / length - (s % length < 0 ? 1 : 0); };
    std::int64_t offset;
    const std::int64_t day = blockOf(seconds, 86400), hour = blockOf(seconds, 3600);
    if (auto d = cache->days.find(day); d != cache->days.end()) {
        offset = d->second;
    } else if (auto h = cache->hours.find(hour); h != cache->hours.end()) {
        offset = h->second;
    } else {
        offset = datetime::localOffsetSeconds(seconds);
        if (datetime::localOffsetSeconds(day * 86400) == offset &&
            datetime::localOffsetSeconds(day * 86400 + 86399) == offset) {
            cache->days[day] = offset;
        } else if (datetime::localOffsetSeconds(hour * 3600) == offset &&
                   datetime::localOffsetSeconds(hour * 3600 + 3599) == offset) {
            cache->hours[hour] = offset;
        }
    }
    std::int64_t secondOfDay = (seconds + offset) % 86400;
    if (secondOfDay < 0) secondOfDay += 86400;
    sqlite3_result_int64(ctx, secondOfDay / 3600);
}

// quelvar_word_count(text): the dictation's word count, by the same rule as
// DictationItem (NULL counts as the empty text). quelvar_wpm(words,
// duration_ms): its speed, with the duration kept to the stored range as
// rows are written.
void wordCount(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const unsigned char* text = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    const std::string_view view = text ? std::string_view(reinterpret_cast<const char*>(text), bytes) : "";
    sqlite3_result_int64(ctx, DictationItem::countWords(view));
}

void wordsPerMinute(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::int64_t words = std::clamp<std::int64_t>(sqlite3_value_int64(argv[0]), 0, INT32_MAX);
    const std::int64_t duration = std::clamp<std::int64_t>(sqlite3_value_int64(argv[1]), 0, history::kMaxStoredDurationMs);
    sqlite3_result_int64(ctx, DictationItem::wordsPerMinute(static_cast<int>(words), duration));
}

}  // namespace

namespace history {

void registerFunctions(Connection& c) {
    sqlite3_create_function_v2(c.db, "quelvar_local_hour", 1, SQLITE_UTF8, &c.hourCache, localHour, nullptr, nullptr,
                               nullptr);
    // Not declared deterministic: the count of Thai, Lao, Khmer and Burmese
    // depends on the system's word breaker, so nothing stored may rest on it.
    sqlite3_create_function_v2(c.db, "quelvar_word_count", 1, SQLITE_UTF8, nullptr, wordCount, nullptr, nullptr,
                               nullptr);
    sqlite3_create_function_v2(c.db, "quelvar_wpm", 2, SQLITE_UTF8, nullptr, wordsPerMinute, nullptr, nullptr,
                               nullptr);
}

}  // namespace history

namespace {

PeriodSummary periodSummary(history::Connection& c, int days, std::int64_t now) {
    // Durations written by other programs are taken within the stored
    // range, so the sum cannot overflow.
    static const std::string kColumns =
        "SELECT COUNT(*), COALESCE(SUM(word_count), 0), COALESCE(AVG(CASE WHEN wpm > 0 THEN wpm END), 0), "
        "COALESCE(SUM(MIN(MAX(duration_ms, 0), " + std::to_string(history::kMaxStoredDurationMs) +
        ")), 0) FROM dictations";
    static const std::string kAll = kColumns;
    static const std::string kBounded = kColumns + " WHERE timestamp >= ? AND timestamp <= ?";
    auto s = c.cached(days > 0 ? kBounded : kAll);
    if (days > 0) {
        const std::int64_t today = localDay(now);
        auto [start, end] = dayBoundsMillis(today - (days - 1), today);
        s.bind(1, start).bind(2, end);
    }
    PeriodSummary summary;
    if (s.step()) {
        summary.totalCount = s.isNull(0) ? 0 : s.integer(0);
        summary.totalWords = s.isNull(1) ? 0 : s.integer(1);
        summary.avgWpm = s.isNull(2) ? 0 : static_cast<std::int64_t>(std::floor(s.real(2) + 0.5));
        summary.totalDurationMs = s.isNull(3) ? 0 : s.integer(3);
    }
    return summary;
}

std::vector<std::int64_t> hourlyDistribution(history::Connection& c) {
    // Instants in 1971 to 2037, where SQLite asks the operating system
    // directly, are read in the timestamp index's order and counted here by
    // their local hour (quelvar_local_hour, what strftime('%H', timestamp /
    // 1000, 'unixepoch', 'localtime') gives): no grouping sort over every
    // row. Other years keep SQLite's own conversion (which maps them to a
    // year in range first), grouped in SQLite; they are few.
    c.hourCache = {};  // the zone may have changed since the last query
    std::vector<std::int64_t> hours(24, 0);
    {
        auto s = c.cached(
            "SELECT quelvar_local_hour(timestamp) FROM dictations "
            "WHERE timestamp >= 31536000000 AND timestamp < 2145916800000");
        while (s.step()) {
            const std::int64_t hour = s.isNull(0) ? -1 : s.integer(0);
            if (hour >= 0 && hour <= 23) ++hours[static_cast<size_t>(hour)];
        }
    }
    auto s = c.cached(
        "SELECT CAST(strftime('%H', timestamp / 1000, 'unixepoch', 'localtime') AS INTEGER) AS hour, COUNT(*) "
        "FROM dictations WHERE timestamp < 31536000000 OR timestamp >= 2145916800000 GROUP BY hour");
    while (s.step()) {
        if (s.isNull(0) || s.isNull(1)) continue;
        const std::int64_t hour = s.integer(0);
        if (hour < 0 || hour > 23) continue;
        hours[static_cast<size_t>(hour)] += s.integer(1);
    }
    return hours;
}

std::vector<double> speedTrend(history::Connection& c, std::int64_t now) {
    const std::int64_t today = localDay(now);
    std::vector<double> trend(7, 0.0);
    for (int i = 0; i < 7; ++i) {
        auto [start, end] = dayBoundsMillis(today - (6 - i), today - (6 - i));
        auto s = c.cached(
            "SELECT COALESCE(AVG(CASE WHEN wpm > 0 THEN wpm END), 0) FROM dictations "
            "WHERE timestamp >= ? AND timestamp <= ?");
        s.bind(1, start).bind(2, end);
        if (s.step() && !s.isNull(0)) trend[static_cast<size_t>(i)] = s.real(0);
    }
    return trend;
}

// Dictations and stored words per day for the last n days, today last, in
// one read of the rows.
void dailySeries(history::Connection& c, int n, std::int64_t now, std::vector<std::int64_t>* counts,
                 std::vector<double>* words) {
    if (counts) counts->assign(static_cast<size_t>(std::max(n, 0)), 0);
    if (words) words->assign(static_cast<size_t>(std::max(n, 0)), 0.0);
    if (n < 1) return;
    bucketByDay(c, "SELECT timestamp, word_count FROM dictations WHERE timestamp >= ?", localDay(now), n,
                [&](size_t index, const history::Statement& s) {
                    if (counts) ++(*counts)[index];
                    if (words) (*words)[index] += s.isNull(1) ? 0.0 : static_cast<double>(s.integer(1));
                });
}

int allTimeDays(history::Connection& c, std::int64_t now) {
    auto s = c.cached("SELECT MIN(timestamp) FROM dictations");
    if (!s.step() || s.isNull(0)) return 30;
    const std::int64_t earliest = std::clamp(s.integer(0), -datetime::kMaxTimestampMillis, datetime::kMaxTimestampMillis);
    const std::int64_t days = localDay(now) - localDay(earliest * 1000);
    return static_cast<int>(std::clamp<std::int64_t>(days + 1, 7, 365));
}

}  // namespace

Task<PeriodSummary> HistoryDatabaseService::getPeriodSummary(int days) {
    const std::int64_t now = _now();
    return _run<PeriodSummary>([days, now](history::Connection& c) { return periodSummary(c, days, now); });
}

Task<std::vector<std::int64_t>> HistoryDatabaseService::getHourlyDistribution() {
    return _run<std::vector<std::int64_t>>([](history::Connection& c) { return hourlyDistribution(c); });
}

Task<std::vector<double>> HistoryDatabaseService::getSpeedTrend() {
    const std::int64_t now = _now();
    return _run<std::vector<double>>([now](history::Connection& c) { return speedTrend(c, now); });
}

Task<std::vector<std::int64_t>> HistoryDatabaseService::getDailyCounts(int n) {
    const std::int64_t now = _now();
    return _run<std::vector<std::int64_t>>([n, now](history::Connection& c) {
        std::vector<std::int64_t> counts;
        dailySeries(c, n, now, &counts, nullptr);
        return counts;
    });
}

Task<std::vector<double>> HistoryDatabaseService::getDailyWords(int n) {
    const std::int64_t now = _now();
    return _run<std::vector<double>>([n, now](history::Connection& c) {
        std::vector<double> words;
        dailySeries(c, n, now, nullptr, &words);
        return words;
    });
}

Task<int> HistoryDatabaseService::getAllTimeDays() {
    const std::int64_t now = _now();
    return _run<int>([now](history::Connection& c) { return allTimeDays(c, now); });
}

Task<StatisticsFigures> HistoryDatabaseService::getStatistics(int range) {
    const std::int64_t now = _now();
    return _run<StatisticsFigures>([range, now](history::Connection& c) {
        StatisticsFigures f;
        f.days = range > 0 ? range : allTimeDays(c, now);
        dailySeries(c, f.days, now, &f.dailyCounts, &f.dailyWords);
        f.speedTrend = speedTrend(c, now);
        f.hourly = hourlyDistribution(c);
        f.summary = periodSummary(c, range > 0 ? range : 0, now);
        return f;
    });
}

}  // namespace quelvar
