// The two chart painters: what they draw where, and when they repaint.
#include <gtest/gtest.h>

#include "views/bar_chart_painter.h"
#include "views/line_chart_painter.h"

using namespace quelvar::views;

namespace {

// The seven colours all differ, so an equality check also tells which one was picked. They are
// fully opaque, so an alpha below 0xFF in a shape must come from the painter.
const ChartColors kColors{0xFF000001, 0xFF000002, 0xFF000003, 0xFFF26B1D, 0xFF000005, 0xFF000006, 0xFFFFFFFF};

// With the scale top at 100 a value reads as a percentage of the plot height: 50 in a plot of 171
// px gives a bar of 85.5 px. Growth defaults to 1, the fully grown chart.
BarChartPainter bars(std::vector<double> values, std::optional<int> hovered = std::nullopt, float t = 1) {
    BarChartPainter p;
    p.values = std::make_shared<const std::vector<double>>(std::move(values));
    // The size comes from the stored list because `values` has just been moved from.
    std::vector<std::string> labels(p.values->size());
    // Without the check, back() on an empty vector would be undefined behaviour for bars({}). The
    // other labels stay empty, so a chart yields one bar label at most.
    if (!labels.empty()) labels.back() = "Today";
    p.labels = std::make_shared<const std::vector<std::string>>(std::move(labels));
    p.colors = kColors;
    p.hovered = hovered;
    p.t = t;
    p.top = 100;
    return p;
}

}  // namespace

TEST(BarChartPainter, GridAndLabelsWithoutValues) {
    BarChartPainter p = bars({});
    // 250 does not divide evenly by three, which tests the rounding of the labels: 83.33 becomes
    // 83 and 166.67 becomes 167.
    p.top = 250;
    auto shapes = p.paint(440, 195);  // plot height 171
    ASSERT_EQ(shapes.grid.size(), 4u);
    // Grid lines and their labels come bottom up: line k stands for k thirds of the top value and
    // lies 57 px above the one before.
    const float ys[] = {171, 114, 57, 0};
    const char* texts[] = {"0", "83", "167", "250"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(shapes.grid[k].from.y, ys[k]);
        EXPECT_FLOAT_EQ(shapes.grid[k].from.x, 40);
        EXPECT_FLOAT_EQ(shapes.grid[k].to.x, 440);
        EXPECT_EQ(shapes.grid[k].color, kColors.divider);
        EXPECT_EQ(shapes.texts[k].text, texts[k]);
        EXPECT_FLOAT_EQ(shapes.texts[k].at.x, 32);  // right edge 8 px left of the axis
        EXPECT_FLOAT_EQ(shapes.texts[k].at.y, ys[k] - 6);
        EXPECT_EQ(shapes.texts[k].align, 1);
    }
    EXPECT_TRUE(shapes.bars.empty());
    EXPECT_TRUE(shapes.markers.empty());
}

TEST(BarChartPainter, BarGeometryColoursAndMarkers) {
    // Four slots of 100 px: bars 38 px wide (0.65 x 100 capped), corner 5.
    auto shapes = bars({50, 0, 100, 25}).paint(440, 195);
    // A zero value adds a marker in place of a bar, so indices into `bars` skip it: bars[2]
    // belongs to the fourth value, 25.
    ASSERT_EQ(shapes.bars.size(), 3u);
    const auto& first = shapes.bars[0];
    // The plot starts at x = 40, and the bar is centred in its slot: (100 - 38) / 2 = 31 px are
    // left free on either side.
    EXPECT_FLOAT_EQ(first.min.x, 40 + 31);
    EXPECT_FLOAT_EQ(first.max.x, 40 + 31 + 38);
    EXPECT_FLOAT_EQ(first.min.y, 171 - 85.5f);
    EXPECT_FLOAT_EQ(first.max.y, 171);
    EXPECT_FLOAT_EQ(first.rounding, 5);
    EXPECT_EQ(first.fill, kColors.chartBar);
    EXPECT_EQ(first.outline, 0u);
    EXPECT_EQ(shapes.bars[2].fill, kColors.accent);  // today
    ASSERT_EQ(shapes.markers.size(), 1u);           // the empty day
    // The second slot starts at 140, and half a bar width beyond the 31 px gap is its middle, 190.
    // The marker sits 2 px above the base line at 171.
    EXPECT_FLOAT_EQ(shapes.markers[0].centre.x, 140 + 31 + 19);
    EXPECT_FLOAT_EQ(shapes.markers[0].centre.y, 169);
    EXPECT_FLOAT_EQ(shapes.markers[0].radius, 1.5f);
    EXPECT_EQ(shapes.markers[0].color, kColors.chartEmpty);
    // The one bar label: centred under the last bar, 18 px above the bottom.
    ASSERT_EQ(shapes.texts.size(), 5u);
    EXPECT_EQ(shapes.texts[4].text, "Today");
    EXPECT_FLOAT_EQ(shapes.texts[4].at.x, 340 + 50);
    EXPECT_FLOAT_EQ(shapes.texts[4].at.y, 177);
    EXPECT_EQ(shapes.texts[4].align, 0.5f);
}

TEST(BarChartPainter, NarrowSlotsAndGrowth) {
    // 200 slots of 2 px: bar width floored at 2.5, marker radius 1, corner 1.5.
    std::vector<double> values(200, 0);
    // One value among zeros gives a single bar to measure, while markers[0] belongs to a zero. The
    // unfloored width would be 0.65 x 2 = 1.3 px.
    values[10] = 100;
    auto shapes = bars(values, std::nullopt, 0.5f).paint(440, 195);
    ASSERT_EQ(shapes.bars.size(), 1u);
    EXPECT_FLOAT_EQ(shapes.bars[0].max.x - shapes.bars[0].min.x, 2.5f);
    EXPECT_FLOAT_EQ(shapes.bars[0].rounding, 1.5f);
    EXPECT_FLOAT_EQ(shapes.bars[0].min.y, 171 - 85.5f);  // half grown
    EXPECT_FLOAT_EQ(shapes.markers[0].radius, 1.0f);
    // At t = 0 every bar is still a marker.
    EXPECT_TRUE(bars(values, std::nullopt, 0).paint(440, 195).bars.empty());
}

TEST(BarChartPainter, HoverDimsTheOthersAndOutlinesTheBar) {
    // The hovered index counts values, not bars. Here both are 0, but bars[1] below is the value
    // at index 2.
    auto shapes = bars({50, 0, 100, 25}, 0).paint(440, 195);
    EXPECT_EQ(shapes.bars[0].fill, kColors.chartBar);
    EXPECT_EQ(shapes.bars[0].outline, kColors.textPrimary);
    EXPECT_FLOAT_EQ(shapes.bars[0].outlineThickness, 2);
    EXPECT_EQ(shapes.bars[1].fill, withOpacity(kColors.chartBar, 0.40f));
    EXPECT_EQ(shapes.bars[2].fill, withOpacity(kColors.accent, 0.35f));
    // 0.35 x 255 = 89.25, which is stored as 89, or 0x59.
    EXPECT_EQ(shapes.bars[2].fill >> 24, 0x59u);  // 35 % of 255

    // A hovered empty day: the accent marker of radius 2.5.
    auto empty = bars({50, 0, 100, 25}, 1).paint(440, 195);
    // Hovering restyles the marker of an empty day and adds no second one, unlike the line chart's
    // halo.
    ASSERT_EQ(empty.markers.size(), 1u);
    EXPECT_FLOAT_EQ(empty.markers[0].radius, 2.5f);
    EXPECT_EQ(empty.markers[0].color, kColors.accent);
    // The hovered bar's label turns heavy and primary.
    auto last = bars({50, 0, 100, 25}, 3).paint(440, 195);
    EXPECT_TRUE(last.texts.back().heavy);
    EXPECT_EQ(last.texts.back().color, kColors.textPrimary);
}

TEST(BarChartPainter, RepaintsOnHoverGrowthOrNewList) {
    BarChartPainter a = bars({1, 2, 3});
    // A copy of the painter shares the lists through their shared_ptr, so nothing differs and no
    // repaint is due.
    BarChartPainter same = a;
    EXPECT_FALSE(same.shouldRepaint(a));
    BarChartPainter hovered = a;
    hovered.hovered = 1;
    EXPECT_TRUE(hovered.shouldRepaint(a));
    BarChartPainter grown = a;
    grown.t = 0.5f;
    EXPECT_TRUE(grown.shouldRepaint(a));
    // The lists are compared by identity, not by content. New figures therefore have to arrive as
    // a new list, and an equal one costs a repaint.
    BarChartPainter equalCopy = a;  // equal values, another list
    equalCopy.values = std::make_shared<const std::vector<double>>(*a.values);
    EXPECT_TRUE(equalCopy.shouldRepaint(a));
}

TEST(LineChartPainter, PointsGridAreaAndMarkers) {
    LineChartPainter p;
    // Heights follow from the largest value: 80 of 320 is a quarter of the 86 px span, so its
    // point lies 21.5 px above the base at 98.
    p.values = std::make_shared<const std::vector<double>>(std::vector<double>{0, 80, 0, 160, 0, 40, 320});
    p.colors = kColors;
    auto shapes = p.paint(324, 110);  // pitch 50, base 98, span 86, scale top 320
    ASSERT_EQ(shapes.grid.size(), 3u);
    EXPECT_FLOAT_EQ(shapes.grid[0].from.y, 12);
    EXPECT_FLOAT_EQ(shapes.grid[1].from.y, 55);
    EXPECT_FLOAT_EQ(shapes.grid[2].from.y, 98);
    EXPECT_FLOAT_EQ(shapes.grid[2].to.x, 312);
    ASSERT_EQ(shapes.points.size(), 7u);
    EXPECT_EQ(shapes.points[0], (ChartPoint{12, 98}));
    EXPECT_EQ(shapes.points[1], (ChartPoint{62, 98 - 21.5f}));
    EXPECT_EQ(shapes.points[6], (ChartPoint{312, 12}));
    // The area is the seven points followed by two corners on the base line, right then left,
    // which close the shape under the line.
    ASSERT_EQ(shapes.area.size(), 9u);
    EXPECT_EQ(shapes.area[7], (ChartPoint{312, 98}));
    EXPECT_EQ(shapes.area[8], (ChartPoint{12, 98}));
    EXPECT_EQ(shapes.areaTop >> 24, 31u);  // 12 % of 255
    EXPECT_EQ(shapes.areaBottom >> 24, 0u);
    EXPECT_FLOAT_EQ(shapes.lineWidth, 2.4f);
    // Non-zero days get a small dot, today the accent dot with its centre.
    ASSERT_EQ(shapes.markers.size(), 5u);
    EXPECT_FLOAT_EQ(shapes.markers[0].radius, 3);
    EXPECT_EQ(shapes.markers[0].color, kColors.textPrimary);
    EXPECT_FLOAT_EQ(shapes.markers[3].radius, 5);
    EXPECT_EQ(shapes.markers[3].color, kColors.accent);
    EXPECT_FLOAT_EQ(shapes.markers[4].radius, 2.5f);
    EXPECT_EQ(shapes.markers[4].color, kColors.surface);

    p.hovered = 2;  // a zero day hovered: halo, dot, centre
    auto hovered = p.paint(324, 110);
    // The hovered day's three markers are inserted in day order, after the dot of day 1 and before
    // that of day 3. This makes 5 + 3 = 8.
    ASSERT_EQ(hovered.markers.size(), 8u);
    EXPECT_FLOAT_EQ(hovered.markers[1].radius, 7);
    EXPECT_EQ(hovered.markers[1].color, withOpacity(kColors.accent, 0.35f));
    EXPECT_FLOAT_EQ(hovered.markers[2].radius, 4.5f);
    EXPECT_FLOAT_EQ(hovered.markers[3].radius, 2);
}

TEST(LineChartPainter, EmptyAndSlowValuesLieOnTheBase) {
    LineChartPainter p;
    p.colors = kColors;
    auto flat = p.paint(324, 110);  // no list: seven zeros
    ASSERT_EQ(flat.points.size(), 7u);
    for (const auto& pt : flat.points) EXPECT_FLOAT_EQ(pt.y, 98);
    // Today is marked even at zero, with the dot and its centre.
    EXPECT_EQ(flat.markers.size(), 2u);  // only today's dot
    // Below 160 the scale stays at 160; growth scales the height.
    p.values = std::make_shared<const std::vector<double>>(std::vector<double>(7, 80));
    p.t = 0.5f;
    auto half = p.paint(324, 110);
    // 80 of 160 is half the span, 43 px, and half grown leaves 21.5. The fill's opacity grows too,
    // from 12 % down to 6 % at this point.
    EXPECT_FLOAT_EQ(half.points[0].y, 98 - 21.5f);
    EXPECT_EQ(half.areaTop >> 24, 15u);  // 6 % of 255
}
