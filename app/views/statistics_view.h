#pragma once
// The statistics page: a period of 7, 30 or 90 days or all time; four
// summary cards, the words-per-day bars, the seven-day speed line and the
// heatmap of hours. Figures come from the history store's statistics
// queries (run on its worker) and are fetched again at every change the
// dictation controller reports; the page shows its last figures until new
// ones arrive.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/lifetime.h"
#include "core/date_time.h"
#include "core/task.h"
#include "views/bar_chart_painter.h"
#include "views/line_chart_painter.h"
#include "views/page.h"

namespace quelvar {

class HistoryDatabaseService;

class StatisticsViewState {
public:
    struct Options {
        // Wall clock in microseconds since the epoch (tests pin "now").
        std::function<std::int64_t()> clock;
    };

    // Reads the context's store, which it must have.
    explicit StatisticsViewState(PageContext context, Options options = {});
    ~StatisticsViewState();

    // Draws the page (the page's drawing file).
    void draw(const AppColors& colors, const PageArea& area);

    // --- State (read by the drawing and by tests) ---
    int range() const { return _range; }
    int allTimeDays() const { return _allTimeDays; }
    std::int64_t totalWords() const { return _totalWords; }
    std::int64_t totalCount() const { return _totalCount; }
    std::int64_t averageSpeed() const { return _averageSpeed; }
    std::int64_t totalDurationMs() const { return _totalDurationMs; }
    const std::vector<std::int64_t>& hourlyCounts() const { return _hourlyCounts; }
    const std::array<int, 24>& heatLevels() const { return _heatLevels; }
    std::optional<int> hoveredBar() const { return _hoveredBar; }
    std::optional<int> hoveredPoint() const { return _hoveredPoint; }
    std::optional<int> hoveredHour() const { return _hoveredHour; }
    // Loads finished since the page was built (successful or not).
    int loadsFinished() const { return _loadsFinished; }

    // What a redraw shows: the shown days, the bar dates and labels, and the
    // lists the charts use (zeros while figures of another length are held).
    struct Frame {
        int days = 0;
        std::vector<CivilTime> dates;
        std::shared_ptr<const std::vector<std::string>> labels;
        std::shared_ptr<const std::vector<double>> words;
        std::shared_ptr<const std::vector<std::int64_t>> counts;
        std::shared_ptr<const std::vector<double>> speed;
        std::array<int, 24> levels{};
    };
    const Frame& frame();

    // The chart growth factor now (0..1), and whether it still grows.
    float chartT() const;
    bool growing() const;

    // --- Actions ---
    // A range button: another range reloads and restarts the growth; the
    // selected one does nothing.
    void selectRange(int range);
    // Hover changes; each returns true when the state changed (a redraw).
    bool hoverBar(std::optional<int> index);
    bool hoverPoint(std::optional<int> index);
    bool hoverHour(std::optional<int> hour);
    // The mouse left `hour`'s cell: clears the hover only if it is still that cell.
    bool leaveHour(int hour);

    Task<void> _loadLiveStats();

private:
    PageContext _context;
    Options _options;
    HistoryDatabaseService* _history;
    std::uint64_t _listener = 0;

    int _range = 7;
    int _allTimeDays = 30;
    std::shared_ptr<const std::vector<double>> _dailyWords = std::make_shared<const std::vector<double>>();
    std::shared_ptr<const std::vector<std::int64_t>> _dailyCounts =
        std::make_shared<const std::vector<std::int64_t>>();
    std::shared_ptr<const std::vector<double>> _speedTrend = std::make_shared<const std::vector<double>>();
    std::vector<CivilTime> _speedDates;
    std::vector<std::int64_t> _hourlyCounts = std::vector<std::int64_t>(24, 0);
    std::array<int, 24> _heatLevels{};
    std::int64_t _totalWords = 0, _totalCount = 0, _averageSpeed = 0, _totalDurationMs = 0;
    std::optional<int> _hoveredBar, _hoveredPoint, _hoveredHour;
    int _loadsFinished = 0;

    // The growth: loop time when it started.
    Millis _animStart = 0;
    // For the probe file: from opening to the first figures drawn, and the
    // frames drawn while the charts grew.
    Millis _openedAt = 0;
    Millis _readyMs = -1;
    int _growthFrames = 0;
    Loop* _loop = nullptr;

    // The frame's lists, rebuilt when the inputs change (so the painters see
    // the same list until then).
    Frame _frame;
    struct FrameKey {
        int days = -2;
        std::int64_t today = 0;
        const void* words = nullptr;
        const void* counts = nullptr;
        const void* speed = nullptr;
        bool operator==(const FrameKey&) const = default;
    } _frameKey;

    // The painters of the last drawing and their shapes (drawing only).
    views::BarChartPainter _barPainter;
    views::LineChartPainter _linePainter;
    views::BarChartShapes _barShapes;
    views::LineChartShapes _lineShapes;
    float _barSize[2] = {0, 0}, _lineSize[2] = {0, 0};
    std::uint32_t _paintedPalette = 0;
    // When the mouse came to rest on the hovered heat cell (loop time).
    Millis _hourHoverSince = 0;
    std::array<float, 24> _cellGrowth{};
    Millis _lastDrawAt = -1;

    std::int64_t _now() const;
    Millis _loopNow() const;
    void _startGrowth();
    // Drawing, one block the user sees each (the page's drawing file). A
    // block draws at (x, y) of the page's column, in screen pixels, and
    // returns the height it took; the page stacks them.
    float _drawHeader(const AppColors& c, float x, float y, float width);
    void _drawRangeTabs(const AppColors& c, float x, float y);
    float _drawSummaryCards(const AppColors& c, float x, float y, float width);
    float _drawWordsCard(const AppColors& c, const Frame& f, float x, float y, float width);
    void _drawWordsChart(const AppColors& c, const Frame& f, float left, float top, float width);
    void _drawBarTooltip(const AppColors& c, const Frame& f, float left, float top, float canvasWidth);
    // The speed and hours cards share a row as tall as the taller needs.
    float _speedCardHeight() const;
    float _hoursCardHeight() const;
    void _drawSpeedCard(const AppColors& c, const Frame& f, float x, float y, float width, float height);
    void _drawSpeedChart(const AppColors& c, const Frame& f, float left, float top, float width);
    void _drawSpeedTooltip(const AppColors& c, const Frame& f, float left, float top, float canvasWidth);
    void _drawHoursCard(const AppColors& c, const Frame& f, float x, float y, float width, float height);
    void _drawHeatCells(const AppColors& c, const Frame& f, float left, float mid, float rowWidth);
    void _drawHeatTooltip(const AppColors& c, const Frame& f, float cardLeft, float cardRight, float left,
                          float bandTop, float rowWidth);
    float _drawFooter(const AppColors& c, float x, float y, float width);

    Lifetime _lifetime;  // last: ends first
};

// The page the shell builds: the state above, drawn.
class StatisticsView : public Page {
public:
    explicit StatisticsView(PageContext context) : _state(std::move(context)) {}
    AppPage kind() const override { return AppPage::statistics; }
    void draw(const AppColors& colors, const PageArea& area) override { _state.draw(colors, area); }
    StatisticsViewState& state() { return _state; }

private:
    StatisticsViewState _state;
};

}  // namespace quelvar
