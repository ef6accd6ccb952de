// The statistics page's figures: labels, hover maths, clamps, levels, texts.
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "support/time_zone.h"
#include "views/statistics_figures.h"

using namespace quelvar;
using namespace quelvar::views::stats;
using quelvar::testing::TimeZoneOverride;

namespace {

// Feeds fixed inputs to the page's figure functions and compares the numbers and finished texts.
// The date tests set the zone first, because local times become timestamps and calendar days under
// it; the first then passes the days from lastDays on to barLabels. The hover tests turn a pointer
// position into an index, and an index into a tooltip position held within limits.
std::int64_t localNoon(int y, int m, int d) { return datetime::fromLocal({y, m, d, 12}); }

// Indexes with a label, and the labels there.
std::vector<std::pair<int, std::string>> labelled(const std::vector<std::string>& labels) {
    std::vector<std::pair<int, std::string>> out;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (!labels[i].empty()) out.emplace_back(int(i), labels[i]);
    return out;
}

}  // namespace

TEST(StatisticsFigures, BarLabelsFor7_30_90And200Days) {
    TimeZoneOverride zone("Europe/Berlin");
    QUELVAR_REQUIRE_TZ();
    const std::int64_t now = localNoon(2025, 3, 7);  // a Friday

    auto week = barLabels(lastDays(7, now));
    EXPECT_EQ(week, (std::vector<std::string>{"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Today"}));

    struct Case {
        int days;
        std::vector<std::pair<int, std::string>> expected;
    };
    // Labels sit on each 5th, 15th or 30th bar counted from the oldest, as day/month, and the last
    // bar reads Today. With 30 days, bar 20 lies 9 days before 7 March, hence 26/2.
    const Case cases[] = {
        {30, {{0, "6/2"}, {5, "11/2"}, {10, "16/2"}, {15, "21/2"}, {20, "26/2"}, {25, "3/3"}, {29, "Today"}}},
        {90, {{0, "8/12"}, {15, "23/12"}, {30, "7/1"}, {45, "22/1"}, {60, "6/2"}, {75, "21/2"}, {89, "Today"}}},
        {200, {{0, "20/8"}, {30, "19/9"}, {60, "19/10"}, {90, "18/11"}, {120, "18/12"}, {150, "17/1"},
               {180, "16/2"}, {199, "Today"}}},
    };
    for (const auto& c : cases) {
        auto dates = lastDays(c.days, now);
        ASSERT_EQ(int(dates.size()), c.days);
        EXPECT_EQ(labelled(barLabels(dates)), c.expected) << c.days << " days";
    }
}

TEST(StatisticsFigures, LastDaysAreCalendarDaysAcrossDaylightSavingChange) {
    TimeZoneOverride zone("Europe/Berlin");
    QUELVAR_REQUIRE_TZ();
    // Just after midnight on the day after the spring change: 24-hour steps
    // still land on each calendar day once.
    auto dates = lastDays(3, datetime::fromLocal({2025, 3, 31, 0, 30}));
    ASSERT_EQ(dates.size(), 3u);
    // 30 March 2025 has 23 hours in Berlin, so 24 hours before 00:30 on the 31st is 23:30 on the
    // 29th. Stepping back from that time of day directly would skip the 30th.
    EXPECT_EQ(dates[0].day, 29);
    EXPECT_EQ(dates[1].day, 30);
    EXPECT_EQ(dates[2].day, 31);
}

TEST(StatisticsFigures, BarHoverIndexAndTooltipClamps) {
    // A 640 x 195 area with 30 bars: slot 20 px, plot 171 px.
    struct Case {
        float x, y;
        std::optional<int> bar;
    };
    // Bars start at x = 40, so the index is (x - 40) / 20 rounded down: 59.9 gives 0, 60 gives 1.
    // At 640 that makes 30, one past the end, and is held at 29.
    const Case cases[] = {
        {39.9f, 50, std::nullopt},   // axis labels
        {40, 50, 0},
        {59.9f, 50, 0},
        {60, 50, 1},
        {639, 50, 29},
        {640, 50, 29},               // right edge still the last bar
        {640.5f, 50, std::nullopt},
        {300, 181, 13},              // 10 px under the plot
        {300, 181.5f, std::nullopt}, // further down: the label band
    };
    for (const auto& c : cases) EXPECT_EQ(hoveredBar(c.x, c.y, 640, 195, 30), c.bar) << c.x << "," << c.y;
    EXPECT_EQ(hoveredBar(100, 50, 640, 195, 0), std::nullopt);

    // left = i*S + 40 + S/2 - 75, between 10 and 500.
    EXPECT_FLOAT_EQ(barTooltipLeft(0, 640, 30), 10);     // -25 -> 10
    EXPECT_FLOAT_EQ(barTooltipLeft(3, 640, 30), 35);     // 60 + 40 + 10 - 75
    EXPECT_FLOAT_EQ(barTooltipLeft(26, 640, 30), 495);
    EXPECT_FLOAT_EQ(barTooltipLeft(29, 640, 30), 500);   // 555 -> 500
}

TEST(StatisticsFigures, SpeedHoverIndexAndTooltipClamps) {
    // Width 324: pitch (324 - 24) / 6 = 50.
    struct Case {
        float x;
        std::optional<int> point;
    };
    // The nearest of the points at 12 + i * 50 wins, changing over half way: 37 is 25 px past
    // point 0 and gives 1. Both ends, 12 and 312, count as inside.
    const Case cases[] = {{11.9f, std::nullopt}, {12, 0}, {36.9f, 0}, {37, 1}, {287, 6}, {312, 6},
                          {312.1f, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(hoveredPoint(c.x, 324, 7), c.point) << c.x;
    // A single point leaves no gap to take the pitch from.
    EXPECT_EQ(hoveredPoint(100, 324, 1), std::nullopt);
    EXPECT_EQ(hoveredPoint(10, 20, 7), std::nullopt);  // no room: pitch <= 0

    // left = 12 + i * 50 - 45, kept between 6 and 260.
    EXPECT_FLOAT_EQ(speedTooltipLeft(0, 324, 7), 6);     // -33 -> 6
    EXPECT_FLOAT_EQ(speedTooltipLeft(1, 324, 7), 17);
    EXPECT_FLOAT_EQ(speedTooltipLeft(5, 324, 7), 217);
    EXPECT_FLOAT_EQ(speedTooltipLeft(6, 324, 7), 260);   // 267 -> 260
}

TEST(StatisticsFigures, GridLabels) {
    // The top is the largest value but at least 100, and the labels are its thirds, rounded: 250
    // gives 83.3 and 166.7.
    EXPECT_EQ(gridLabels(scaleTop({10, 250, 3}, 100)), (std::array<std::string, 4>{"0", "83", "167", "250"}));
    EXPECT_EQ(gridLabels(scaleTop({10, 99.5, 3}, 100)), (std::array<std::string, 4>{"0", "33", "67", "100"}));
    EXPECT_EQ(gridLabels(scaleTop({}, 100)), (std::array<std::string, 4>{"0", "33", "67", "100"}));
}

TEST(StatisticsFigures, HeatLevels) {
    std::vector<std::int64_t> counts(24, 0);
    counts[0] = 10;  // busiest
    counts[1] = 9;   // 90 %: level 5
    counts[2] = 8;   // exactly 80 %: level 4
    counts[3] = 1;   // 10 %: level 1
    counts[4] = 3;   // 30 %: ceil(1.5) = 2
    counts[5] = 5;   // 50 %: ceil(2.5) = 3
    // A level is the share of the busiest hour times five, rounded up. 9 of 10 makes 4.5 and so 5,
    // while 8 of 10 is exactly 4 and must not tip over.
    auto levels = heatLevels(counts);
    EXPECT_EQ(levels[0], 5);
    EXPECT_EQ(levels[1], 5);
    EXPECT_EQ(levels[2], 4);
    EXPECT_EQ(levels[3], 1);
    EXPECT_EQ(levels[4], 2);
    EXPECT_EQ(levels[5], 3);
    EXPECT_EQ(levels[6], 0);
    // The suffix goes with level 5, not with the highest count: 9 earns it although 10 is the
    // busiest.
    EXPECT_EQ(heatCountText(9, levels[1]), "9 dictations (Peak Activity)");
    EXPECT_EQ(heatCountText(1, levels[3]), "1 dictation");
    EXPECT_EQ(heatLevels(std::vector<std::int64_t>(24, 0)), (std::array<int, 24>{}));
    EXPECT_EQ(heatLevels({}), (std::array<int, 24>{}));
}

TEST(StatisticsFigures, HourRanges) {
    const std::pair<int, const char*> cases[] = {
        {0, "12 AM \u2013 1 AM"}, {9, "9 AM \u2013 10 AM"}, {11, "11 AM \u2013 12 PM"},
        {12, "12 PM \u2013 1 PM"}, {13, "1 PM \u2013 2 PM"}, {23, "11 PM \u2013 12 AM"},
    };
    for (const auto& [hour, text] : cases) EXPECT_EQ(formatHourRange(hour), text);
}

TEST(StatisticsFigures, PaceLabelsAndSpeedValue) {
    const std::pair<int, const char*> cases[] = {
        {0, "Casual pace"}, {49, "Casual pace"}, {50, "Conversational"}, {119, "Conversational"}, {120, "Fast pace"},
    };
    for (const auto& [wpm, label] : cases) EXPECT_EQ(paceLabel(wpm), label) << wpm;
    EXPECT_EQ(averageSpeedText(0), "\u2014");
    EXPECT_EQ(averageSpeedText(132), "132 wpm");
}

TEST(StatisticsFigures, TimeSaved) {
    struct Case {
        std::int64_t words, wpm, durationMs;
        const char* text;
    };
    // Saved time is typing at 40 words a minute less the time spoken: 1000 words take 25 minutes,
    // less 5. A recorded duration is used as it is; when it is 0, words / wpm stands in, with 130
    // for a missing speed and 100 as the lowest. 10000 words at 300 wpm therefore count the
    // recorded 30 minutes, not 33.3.
    const Case cases[] = {
        {0, 0, 0, "0 mins"},
        {1000, 200, 5 * 60000, "20 mins"},       // 25 - 5
        {6000, 200, 30 * 60000, "2.0 hrs"},      // 150 - 30 = 120
        {30, 40, 45000, "< 1 min"},              // 0.75 - 0.75
        {1500, 150, 0, "28 mins"},               // 37.5 - 10 = 27.5
        {1300, 0, 0, "23 mins"},                 // 32.5 - 10 at 130 wpm
        {1300, 50, 0, "20 mins"},                // a slow average is raised to 100: 32.5 - 13 = 19.5
        {100, 10, 600000, "< 1 min"},            // typing quicker than that: nothing saved
        {10000, 300, 30 * 60000, "3.7 hrs"},     // 250 - 30 = 220
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeSavedText(c.words, c.wpm, c.durationMs), c.text) << c.words << " words";
}

TEST(StatisticsFigures, TooltipTexts) {
    const CivilTime friday{2025, 3, 7};
    EXPECT_EQ(barTooltipDate(friday), "Friday, 7 Mar");
    EXPECT_EQ(barTooltipWords(411.6), "412 words");
    EXPECT_EQ(barTooltipSessions(1), "\u00b7 1 session");
    EXPECT_EQ(barTooltipSessions(3), "\u00b7 3 sessions");
    EXPECT_EQ(barTooltipShare(34, 100), "34% of period total");
    // A zero share has no text, and neither has a zero total, which cannot be divided by.
    EXPECT_EQ(barTooltipShare(0, 100), std::nullopt);
    EXPECT_EQ(barTooltipShare(5, 0), std::nullopt);
    EXPECT_EQ(speedTooltipDate(friday), "7 Mar");
    EXPECT_EQ(speedTooltipValue(131.5), "132 WPM");
    EXPECT_EQ(periodLabel(7), "Last 7 days");
    EXPECT_EQ(periodLabel(-1), "All time");
    // A day count that is not an offered range reads the same as -1.
    EXPECT_EQ(periodLabel(45), "All time");
}

TEST(StatisticsFigures, EaseOutCubic) {
    EXPECT_FLOAT_EQ(easeOutCubic(0), 0);
    EXPECT_FLOAT_EQ(easeOutCubic(0.5f), 0.875f);
    EXPECT_FLOAT_EQ(easeOutCubic(1), 1);
    // The curve is 1 - (1 - t)^3, so 0.5 gives 1 - 0.125. Unclamped, 2 would give 2 and overshoot
    // the end.
    EXPECT_FLOAT_EQ(easeOutCubic(2), 1);
}
