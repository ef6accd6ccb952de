#pragma once
// The history store: the SQLite database of finished dictations, with
// full-text search, retention pruning, statistics and backup.
//
// One instance per process (instance()). Every operation is asynchronous: it
// returns a Task that resolves on the UI loop that issued it. All SQL runs on
// one background worker, in the order the operations were issued. The
// database is opened at the first operation that needs it and then kept open
// for the life of the service.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task.h"
#include "models/dictation_item.h"
#include "services/history/store_options.h"

namespace quelvar {

namespace history {
class Worker;
struct Connection;
}  // namespace history

// Totals over a period (getPeriodSummary).
struct PeriodSummary {
    std::int64_t totalCount = 0;
    std::int64_t totalWords = 0;
    std::int64_t avgWpm = 0;
    std::int64_t totalDurationMs = 0;
    bool operator==(const PeriodSummary&) const = default;
};

// Every figure of the statistics screen for one range (getStatistics).
struct StatisticsFigures {
    int days = 0;  // the span of the daily series: the range, or the all-time span
    std::vector<double> dailyWords;
    std::vector<std::int64_t> dailyCounts;
    std::vector<double> speedTrend;
    std::vector<std::int64_t> hourly;
    PeriodSummary summary;
};

// One page of the history with the count of the list it belongs to
// (getFirstPage).
struct HistoryPage {
    std::vector<DictationItem> rows;
    std::int64_t total = 0;
};

class HistoryDatabaseService {
public:
    using Options = HistoryStoreOptions;

    // The process's service, created at first use (never destroyed).
    static HistoryDatabaseService& instance();

    HistoryDatabaseService();
    explicit HistoryDatabaseService(Options options);
    // Finishes the statements already issued, then closes the connection.
    ~HistoryDatabaseService();
    HistoryDatabaseService(const HistoryDatabaseService&) = delete;
    HistoryDatabaseService& operator=(const HistoryDatabaseService&) = delete;

    // True when the latest opening found a working full-text table.
    bool ftsAvailable() const { return _ftsAvailable.load(); }

    // Opens the database on first use; later calls resolve at once. Two
    // requests that arrive during one opening share it; a failed opening is
    // tried again by the next request.
    Task<void> database();

    // --- Dictations ---
    Task<void> insertDictation(const DictationItem& item);
    // Finishes every operation issued before it, then closes the database
    // (the last connection's close writes the write-ahead log into the file
    // and removes it). The next operation opens it again. For the end of the
    // session, when the process may be ended at any moment after.
    Task<void> close();
    Task<void> deleteDictation(std::string id);
    Task<void> clearAll();
    // Deletes the dictations older than the retention option ("7 days",
    // "30 days", "90 days", "Keep forever"); without an option (or with an
    // empty one) the stored historyRetention setting decides. Returns how
    // many were deleted.
    Task<std::int64_t> pruneOldDictations(std::optional<std::string> retention = std::nullopt);
    // One page, newest first, whole or matching the search. For a search,
    // ask for the first page, show it, and only then ask getTotalCount for
    // the status line: the count of a broad search at a million rows takes
    // far longer than its first page, and calls run in order.
    Task<std::vector<DictationItem>> getDictations(std::int64_t limit, std::int64_t offset,
                                                   std::optional<std::string> searchQuery = std::nullopt);
    Task<std::int64_t> getTotalCount(std::optional<std::string> searchQuery = std::nullopt);
    // The first page and the count together, in one job on the worker: for a
    // list that is shown only once both are known.
    Task<HistoryPage> getFirstPage(std::int64_t limit, std::optional<std::string> searchQuery = std::nullopt);
    // The search text as the store applies it: trimmed of surrounding white
    // space (a blank search is no search).
    static std::string trimSearch(std::string_view text);

    // Opens and closes an in-memory database: proves the SQL engine loads
    // and works before anything depends on it. Throws with its reason.
    static void checkEngine();

    // --- Statistics (local calendar days and hours) ---
    // Totals over the last `days` calendar days including today; days <= 0
    // means all rows.
    Task<PeriodSummary> getPeriodSummary(int days);
    // Dictations per local hour of the day (24 entries).
    Task<std::vector<std::int64_t>> getHourlyDistribution();
    // Average stored speed per day, six days ago first, today last.
    Task<std::vector<double>> getSpeedTrend();
    // Dictations / stored words per day for the last n days, today last.
    Task<std::vector<std::int64_t>> getDailyCounts(int n);
    Task<std::vector<double>> getDailyWords(int n);
    // Days an all-time chart should span: 7 to 365 (30 without rows).
    Task<int> getAllTimeDays();
    // All of the above for the statistics screen's range (days; <= 0 for
    // all time, spanning getAllTimeDays) in one job on the worker: one wait
    // for the UI thread instead of one per figure, and the daily counts and
    // words from one read of the rows.
    Task<StatisticsFigures> getStatistics(int range);

    // --- Backup ---
    Task<std::string> exportToJson();
    Task<std::string> exportToCsv();
    // Stores the dictations of a JSON backup in one transaction; returns the
    // number of objects written (0 when the document is not an array).
    Task<std::int64_t> importFromJsonString(std::string text);

private:
    Options _options;
    std::unique_ptr<history::Worker> _worker;
    std::atomic<bool> _ftsAvailable{false};

    enum class OpenState { closed, opening, open };
    // Shared with the opening's report, which may arrive after this object
    // is gone. UI thread only.
    std::shared_ptr<OpenState> _openState = std::make_shared<OpenState>(OpenState::closed);

    std::int64_t _now() const;
    void _issueOpening(Loop& loop);
    // Runs `job` on the worker after the opening; the result comes back on
    // the calling loop.
    template <typename R>
    Task<R> _run(std::function<R(history::Connection&)> job);

    static std::optional<std::string> _resolveRetention(std::optional<std::string> retention);
};

}  // namespace quelvar
