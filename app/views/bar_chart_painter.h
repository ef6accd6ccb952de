#pragma once
// The words-per-day bar chart: grid with value labels, one bar per day
// (today in the accent colour), a marker for empty days, the hovered bar
// outlined, labels under the bars, all growing with t.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "views/chart_geometry.h"

namespace quelvar::views {

struct BarChartShapes {
    std::vector<ChartLine> grid;
    std::vector<ChartText> texts;  // grid labels, then bar labels
    std::vector<ChartRect> bars;
    std::vector<ChartCircle> markers;
};

class BarChartPainter {
public:
    // Values and labels are shared so that "the same list" can be told by
    // identity, as the repaint rule wants.
    std::shared_ptr<const std::vector<double>> values;
    std::shared_ptr<const std::vector<std::string>> labels;
    ChartColors colors;
    std::optional<int> hovered;
    float t = 1;
    double top = 100;  // scale top

    BarChartShapes paint(float width, float height) const;
    bool shouldRepaint(const BarChartPainter& previous) const;
};

}  // namespace quelvar::views
