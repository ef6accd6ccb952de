#pragma once
// The statistics page's figures and texts, apart from drawing: bar labels,
// hover maths and tooltip positions, grid labels, heat levels, the pace and
// time-saved texts, hour ranges.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"

namespace quelvar::views::stats {

constexpr int kAllTime = -1;
constexpr float kAxisWidth = 40;        // left part of the words chart holding the labels
constexpr float kBarLabelBand = 24;     // below the words plot
constexpr float kWordsChartHeight = 195;
constexpr float kSpeedChartHeight = 110;
constexpr float kSpeedInset = 12;       // left and right inset of the speed chart
constexpr int kGrowMs = 650;            // growth of the charts

// "Last 7 days", ..., "All time".
std::string periodLabel(int range);

// Days the charts span: the range, or the all-time span.
int shownDays(int range, int allTimeDays);

// The local dates of the last `days` calendar days, oldest first, today
// last.
std::vector<CivilTime> lastDays(int days, std::int64_t nowMicros);

// Day of the week of a date, 0 = Monday .. 6 = Sunday.
int weekdayIndex(const CivilTime& date);
const char* weekdayShort(const CivilTime& date);  // "Mon"
const char* weekdayLong(const CivilTime& date);   // "Monday"
const char* monthShort(int month);                // "Jan"

// The label under bar i of `days` bars dated `date`: "Today" for the last,
// weekday abbreviations up to 7 days, else "d/m" every 5th (to 30 days),
// 15th (to 90) or 30th bar.
std::string barLabel(int index, int days, const CivilTime& date);
std::vector<std::string> barLabels(const std::vector<CivilTime>& dates);

// Largest value, or `floor` when that is smaller (or there are none).
double scaleTop(const std::vector<double>& values, double floor);

// The four grid labels of the words chart, bottom first.
std::array<std::string, 4> gridLabels(double top);

// The bar under the mouse at (x, y) in a words chart area of width `width`
// and height `height` with `days` bars; none outside the plot.
std::optional<int> hoveredBar(float x, float y, float width, float height, int days);
// Left edge of the floating bar tooltip over bar i.
float barTooltipLeft(int index, float width, int days);

// The point under the mouse at x in a speed chart area of width `width`
// with `points` points; none outside.
std::optional<int> hoveredPoint(float x, float width, int points);
float speedTooltipLeft(int index, float width, int points);

// Level 0..5 of each hour: count / busiest x 5, rounded up.
std::array<int, 24> heatLevels(const std::vector<std::int64_t>& hourlyCounts);

// "12 AM", "1 AM", ..., "12 PM", "11 PM".
std::string hourName(int hour);
// "9 AM – 10 AM"; hour 23 gives "11 PM – 12 AM".
std::string formatHourRange(int hour);
// Second line of a heat cell's tooltip: "3 dictations (Peak Activity)".
std::string heatCountText(std::int64_t count, int level);

// "Casual pace" below 50, "Conversational" to 119, "Fast pace" from 120.
std::string paceLabel(std::int64_t averageWpm);
// The speed card's value: "132 wpm", or "—" below 1.
std::string averageSpeedText(std::int64_t averageWpm);

// The time saved against typing at 40 wpm: "20 mins", "2.0 hrs", "< 1 min",
// "0 mins".
std::string timeSavedText(std::int64_t totalWords, std::int64_t averageWpm, std::int64_t totalDurationMs);

// The bar tooltip's lines.
std::string barTooltipDate(const CivilTime& date);  // "Friday, 7 Mar"
std::string barTooltipWords(double words);           // "412 words"
std::string barTooltipSessions(std::int64_t count);  // "· 3 sessions"
// "34% of period total", or none when either total is 0.
std::optional<std::string> barTooltipShare(double words, std::int64_t totalWords);
// The speed tooltip's lines: "7 Mar" and "132 WPM".
std::string speedTooltipDate(const CivilTime& date);
std::string speedTooltipValue(double wpm);

// Ease-out cubic of x in [0, 1].
float easeOutCubic(float x);

}  // namespace quelvar::views::stats
