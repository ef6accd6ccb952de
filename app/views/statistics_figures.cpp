/*
 * Stateless helpers that turn figures, dates and mouse positions into the texts, indices and
 * offsets of the statistics page. Dates flow from lastDays through barLabels, and weekdayIndex
 * supplies the position behind both weekday name tables. The hover functions and the tooltip
 * functions work out the same slot or pitch from the chart width, so a change to that geometry has
 * to be made in both. Out-of-range input is mostly clamped, or answered with an empty optional
 * where nothing can be shown.
 */
#include "views/statistics_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quelvar::views::stats {

namespace {
const char* const kWeekdaysShort[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kWeekdaysLong[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

std::string periodLabel(int range) {
    switch (range) {
        case 7: return "Last 7 days";
        case 30: return "Last 30 days";
        case 90: return "Last 90 days";
        default: return "All time";
    }
}

// The all-time range is -1, so it fails the test and takes allTimeDays, as would 0.
int shownDays(int range, int allTimeDays) { return range >= 1 ? range : allTimeDays; }

std::vector<CivilTime> lastDays(int days, std::int64_t nowMicros) {
    std::vector<CivilTime> dates;
    // A negative count would turn into a huge unsigned size and make reserve throw; here it gives
    // an empty list.
    dates.reserve(std::max(days, 0));
    // Calendar days back from today's local date, so a day that is 23 or 25
    // hours long (daylight saving) is neither skipped nor shown twice.
    const CivilTime today = datetime::toLocal(nowMicros);
    const std::int64_t todayDays = datetime::daysFromCivil(today.year, today.month, today.day);
    for (int i = 0; i < days; ++i) {
        // With 7 days the offsets run from 6 down to 0, so the last entry is today.
        CivilTime d = datetime::civilFromDays(todayDays - (days - 1 - i));
        dates.push_back({d.year, d.month, d.day});
    }
    return dates;
}

int weekdayIndex(const CivilTime& date) {
    // 1970-01-01 was a Thursday (index 3).
    std::int64_t d = datetime::daysFromCivil(date.year, date.month, date.day);
    // The remainder of a negative day number is negative in C++, hence the added 7. For
    // 1969-12-31, d is -1 and (-1 + 7 + 3) % 7 gives 2, Wednesday.
    return int(((d % 7) + 7 + 3) % 7);
}

const char* weekdayShort(const CivilTime& date) { return kWeekdaysShort[weekdayIndex(date)]; }
const char* weekdayLong(const CivilTime& date) { return kWeekdaysLong[weekdayIndex(date)]; }
const char* monthShort(int month) { return kMonths[std::clamp(month, 1, 12) - 1]; }

std::string barLabel(int index, int days, const CivilTime& date) {
    // Tested first, so the last bar gets its label even off the step: 30 bars are labelled at 0,
    // 5, 10, 15, 20, 25 and 29.
    if (index == days - 1) return "Today";
    if (days <= 7) return weekdayShort(date);
    const int step = days <= 30 ? 5 : days <= 90 ? 15 : 30;
    if (index % step != 0) return {};
    return std::to_string(date.day) + "/" + std::to_string(date.month);
}

std::vector<std::string> barLabels(const std::vector<CivilTime>& dates) {
    std::vector<std::string> labels;
    labels.reserve(dates.size());
    for (std::size_t i = 0; i < dates.size(); ++i) labels.push_back(barLabel(int(i), int(dates.size()), dates[i]));
    return labels;
}

double scaleTop(const std::vector<double>& values, double floor) {
    // Starting from the floor also covers an empty list, and a NaN never compares greater, so it
    // cannot become the top.
    double top = floor;
    for (double v : values)
        if (v > top) top = v;
    return top;
}

std::array<std::string, 4> gridLabels(double top) {
    std::array<std::string, 4> labels;
    // A top of 100 gives 0, 33, 67 and 100; each label is rounded by itself.
    for (int k = 0; k < 4; ++k) labels[k] = std::to_string(std::llround(top / 3 * k));
    return labels;
}

std::optional<int> hoveredBar(float x, float y, float width, float height, int days) {
    const float plot = height - kBarLabelBand;
    const float slot = days < 1 ? 0 : (width - kAxisWidth) / days;
    // The hover area reaches 10 units below the plot into the label band. The days test also
    // guards the division above.
    if (days < 1 || slot <= 0 || x < kAxisWidth || x > width || y > plot + 10) return std::nullopt;
    // The clamp matters at the right edge: with width 740 and 7 days a slot is 100 wide, so x =
    // 740 gives 7, which becomes bar 6.
    return std::clamp(int(std::floor((x - kAxisWidth) / slot)), 0, days - 1);
}

float barTooltipLeft(int index, float width, int days) {
    const float slot = days < 1 ? 0 : (width - kAxisWidth) / days;
    // The bar's centre less 75, kept within 10 to 500. At width 740 with 7 days, bar 2 gives 215
    // and bar 6 gives 615, cut to 500.
    return std::clamp(index * slot + kAxisWidth + slot / 2 - 75, 10.0f, 500.0f);
}

std::optional<int> hoveredPoint(float x, float width, int points) {
    // Points sit on both insets, so n points span n - 1 gaps; fewer than two have no pitch and no
    // hover.
    const float pitch = points < 2 ? 0 : (width - 2 * kSpeedInset) / (points - 1);
    if (pitch <= 0 || x < kSpeedInset || x > width - kSpeedInset) return std::nullopt;
    // Adding half a pitch picks the nearest point. With a pitch of 50, x = 36 is still point 0 and
    // x = 38 is point 1.
    return std::clamp(int(std::floor((x - kSpeedInset + pitch / 2) / pitch)), 0, points - 1);
}

float speedTooltipLeft(int index, float width, int points) {
    const float pitch = points < 2 ? 0 : (width - 2 * kSpeedInset) / (points - 1);
    return std::clamp(index * pitch + kSpeedInset - 45, 6.0f, 260.0f);
}

std::array<int, 24> heatLevels(const std::vector<std::int64_t>& hourlyCounts) {
    std::array<int, 24> levels{};
    std::int64_t busiest = 0;
    for (auto c : hourlyCounts) busiest = std::max(busiest, c);
    // A list shorter than 24 leaves the remaining hours at level 0.
    for (std::size_t h = 0; h < 24 && h < hourlyCounts.size(); ++h) {
        const std::int64_t c = hourlyCounts[h];
        // Zero hours keep level 0, while a positive count gets at least 1. With a busiest hour of
        // 20, a count of 1 gives 1, 16 gives 4 and 17 gives 5.
        if (c <= 0 || busiest == 0) continue;
        // count / busiest x 5 rounded up, in integers (no rounding error at 80 %).
        levels[h] = int(std::clamp<std::int64_t>((c * 5 + busiest - 1) / busiest, 1, 5));
    }
    return levels;
}

std::string hourName(int hour) {
    // Wraps hours outside the day, negative ones included: -1 becomes 23 and 25 becomes 1.
    hour = ((hour % 24) + 24) % 24;
    if (hour == 0) return "12 AM";
    if (hour < 12) return std::to_string(hour) + " AM";
    if (hour == 12) return "12 PM";
    return std::to_string(hour - 12) + " PM";
}

std::string formatHourRange(int hour) { return hourName(hour) + " \u2013 " + hourName((hour + 1) % 24); }

std::string heatCountText(std::int64_t count, int level) {
    std::string s = std::to_string(count) + " dictation" + (count == 1 ? "" : "s");
    if (level == 5) s += " (Peak Activity)";
    return s;
}

std::string paceLabel(std::int64_t averageWpm) {
    if (averageWpm < 50) return "Casual pace";
    if (averageWpm < 120) return "Conversational";
    return "Fast pace";
}

std::string averageSpeedText(std::int64_t averageWpm) {
    return averageWpm < 1 ? std::string("\u2014") : std::to_string(averageWpm) + " wpm";
}

std::string timeSavedText(std::int64_t totalWords, std::int64_t averageWpm, std::int64_t totalDurationMs) {
    if (totalWords == 0) return "0 mins";
    double speaking;
    // The recorded duration wins over any estimate; the average speed is used only when there is
    // none.
    if (totalDurationMs >= 1) {
        speaking = double(totalDurationMs) / 60000.0;
    } else {
        // Without a usable average 130 is assumed, and a slower average is raised to 100. So 2600
        // words with neither figure take 20 minutes to speak and 65 to type, giving "45 mins".
        double rate = averageWpm >= 1 ? double(averageWpm) : 130.0;
        if (rate < 100) rate = 100;
        speaking = double(totalWords) / rate;
    }
    const double typing = double(totalWords) / 40.0;
    // Speaking slower than typing saves nothing, which ends as "< 1 min" rather than a negative
    // time.
    const double saved = std::max(0.0, typing - speaking);
    if (saved >= 60) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f hrs", saved / 60);
        return buffer;
    }
    if (saved >= 1) return std::to_string(std::llround(saved)) + " mins";
    return "< 1 min";
}

std::string barTooltipDate(const CivilTime& date) {
    return std::string(weekdayLong(date)) + ", " + std::to_string(date.day) + " " + monthShort(date.month);
}

std::string barTooltipWords(double words) { return std::to_string(std::llround(words)) + " words"; }

std::string barTooltipSessions(std::int64_t count) {
    return "\u00b7 " + std::to_string(count) + " session" + (count == 1 ? "" : "s");
}

std::optional<std::string> barTooltipShare(double words, std::int64_t totalWords) {
    // Keeps the division away from a zero total and leaves the line out for an empty bar.
    if (totalWords <= 0 || words <= 0) return std::nullopt;
    return std::to_string(std::llround(words / double(totalWords) * 100)) + "% of period total";
}

std::string speedTooltipDate(const CivilTime& date) {
    return std::to_string(date.day) + " " + monthShort(date.month);
}

std::string speedTooltipValue(double wpm) { return std::to_string(std::llround(wpm)) + " WPM"; }

float easeOutCubic(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    const float u = 1 - x;
    // The curve is steep at first: x = 0.5 already gives 0.875. The clamp holds the result at 1
    // once the time is over.
    return 1 - u * u * u;
}

}  // namespace quelvar::views::stats
