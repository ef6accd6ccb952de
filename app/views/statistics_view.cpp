/*
 * Keeps the figures the statistics page shows and decides when a redraw is due. A load starts at
 * construction, at a change of range and at a report from the controller; its results replace the
 * held lists and totals in one go. The drawing reads them through frame(), which rebuilds dates,
 * labels and zero-filled lists when its inputs change. Growth and hover delays run on loop time,
 * the bar dates on the wall clock.
 */
#include "views/statistics_view.h"

#include <algorithm>

#include "core/debug_log.h"
#include "core/frame_request.h"
#include "services/dictation_controller.h"
#include "services/history/history_database_service.h"
#include "views/statistics_figures.h"

namespace quelvar {

StatisticsViewState::StatisticsViewState(PageContext context, Options options)
    : _context(std::move(context)), _options(std::move(options)), _history(&requireHistory(_context)) {
    _loop = _context.loop ? _context.loop : (Loop::hasCurrent() ? &Loop::current() : nullptr);
    _openedAt = _loopNow();
    if (_context.controller) {
        _listener = _context.controller->addListener(
            [this] { _loadLiveStats().unawaited("StatisticsView", "loading the figures"); });
    }
    _loadLiveStats().unawaited("StatisticsView", "loading the figures");
    _startGrowth();
}

StatisticsViewState::~StatisticsViewState() {
    // The callback captures this, so it must be gone before the object is.
    if (_context.controller && _listener) _context.controller->removeListener(_listener);
}

std::int64_t StatisticsViewState::_now() const {
    return _options.clock ? _options.clock() : datetime::nowMicros();
}

Millis StatisticsViewState::_loopNow() const { return _loop ? _loop->now() : 0; }

void StatisticsViewState::_startGrowth() {
    _animStart = _loopNow();
    ui::requestFrame();
}

float StatisticsViewState::chartT() const {
    // 325 ms after the start the ratio is 0.5, which an ease-out cubic turns into 0.875.
    const Millis elapsed = _loopNow() - _animStart;
    return views::stats::easeOutCubic(float(elapsed) / float(views::stats::kGrowMs));
}

bool StatisticsViewState::growing() const { return _loopNow() - _animStart < views::stats::kGrowMs; }

void StatisticsViewState::selectRange(int range) {
    if (range == _range) return;
    _range = range;
    // The index belongs to the old number of bars. The hovered point and hour stay, because seven
    // points and 24 hours do not depend on the range.
    _hoveredBar.reset();
    ui::requestFrame();
    _startGrowth();
    _loadLiveStats().unawaited("StatisticsView", "loading the figures");
}

bool StatisticsViewState::hoverBar(std::optional<int> index) {
    if (index == _hoveredBar) return false;
    _hoveredBar = index;
    ui::requestFrame();
    return true;
}

bool StatisticsViewState::hoverPoint(std::optional<int> index) {
    if (index == _hoveredPoint) return false;
    _hoveredPoint = index;
    ui::requestFrame();
    return true;
}

bool StatisticsViewState::hoverHour(std::optional<int> hour) {
    if (hour == _hoveredHour) return false;
    _hoveredHour = hour;
    // Restarts the rest time that the heat tooltip waits for, so moving to another cell waits
    // again.
    _hourHoverSince = _loopNow();
    ui::requestFrame();
    return true;
}

bool StatisticsViewState::leaveHour(int hour) {
    if (_hoveredHour != hour) return false;
    return hoverHour(std::nullopt);
}

Task<void> StatisticsViewState::_loadLiveStats() {
    HistoryDatabaseService* db = _history;
    // Copied before the wait, since _range may change while the query runs.
    const int range = _range;
    try {
        StatisticsFigures figures = co_await _lifetime.guard(db->getStatistics(range));
        // No suspension point follows, so the figures below are replaced in one run.
        _speedDates = views::stats::lastDays(7, _now());
        _allTimeDays = figures.days;
        _dailyWords = std::make_shared<const std::vector<double>>(std::move(figures.dailyWords));
        _dailyCounts = std::make_shared<const std::vector<std::int64_t>>(std::move(figures.dailyCounts));
        _speedTrend = std::make_shared<const std::vector<double>>(std::move(figures.speedTrend));
        // Must come before the next line, which moves the hourly counts away.
        _heatLevels = views::stats::heatLevels(figures.hourly);
        _hourlyCounts = std::move(figures.hourly);
        _totalWords = figures.summary.totalWords;
        _totalCount = figures.summary.totalCount;
        _averageSpeed = figures.summary.avgWpm;
        _totalDurationMs = figures.summary.totalDurationMs;
        ++_loadsFinished;
        ui::requestFrame();
    } catch (const std::exception& e) {
        debugLog(std::string("[StatisticsView] Error loading live stats: ") + e.what());
        // A failed load keeps the previous figures but still counts, so the drawing's ready time
        // does not wait for a success.
        ++_loadsFinished;
    } catch (...) {
        debugLog("[StatisticsView] Error loading live stats: unknown error");
        ++_loadsFinished;
    }
}

const StatisticsViewState::Frame& StatisticsViewState::frame() {
    const int days = views::stats::shownDays(_range, _allTimeDays);
    const CivilTime today = datetime::toLocal(_now());
    // The day number makes the dates and labels move on at midnight; the list addresses show that
    // a load brought new lists.
    const FrameKey key{days, datetime::daysFromCivil(today.year, today.month, today.day), _dailyWords.get(),
                       _dailyCounts.get(), _speedTrend.get()};
    if (key == _frameKey && _frame.labels) {
        // The levels are not part of the key, so they are copied even when the rest is reused.
        _frame.levels = _heatLevels;
        return _frame;
    }
    _frameKey = key;
    _frame.days = days;
    _frame.dates = views::stats::lastDays(days, _now());
    _frame.labels = std::make_shared<const std::vector<std::string>>(views::stats::barLabels(_frame.dates));
    // After a switch from 7 to 30 days the held list still has 7 entries, so 30 zeros stand in
    // until the load ends.
    _frame.words = int(_dailyWords->size()) == days ? _dailyWords
                                                    : std::make_shared<const std::vector<double>>(days, 0.0);
    _frame.counts = int(_dailyCounts->size()) == days
                        ? _dailyCounts
                        : std::make_shared<const std::vector<std::int64_t>>(days, 0);
    _frame.speed = _speedTrend->size() == 7 ? _speedTrend : std::make_shared<const std::vector<double>>(7, 0.0);
    _frame.levels = _heatLevels;
    return _frame;
}

}  // namespace quelvar
