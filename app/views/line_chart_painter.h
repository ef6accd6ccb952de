#pragma once
// The speaking-speed line chart: three grid lines, a gradient area under the
// line, the line, and markers (today, the hovered point, non-zero days).
#include <memory>
#include <optional>
#include <vector>

#include "views/chart_geometry.h"

namespace quelvar::views {

struct LineChartShapes {
    std::vector<ChartLine> grid;
    std::vector<ChartPoint> points;  // the polyline
    // The area under the line: the points, then down to the base under the
    // last point and back under the first. Filled with a vertical gradient
    // from `areaTop` (top of the canvas) to `areaBottom` (its bottom).
    std::vector<ChartPoint> area;
    std::uint32_t areaTop = 0, areaBottom = 0;
    std::uint32_t lineColor = 0;
    float lineWidth = 2.4f;
    std::vector<ChartCircle> markers;  // in drawing order
};

class LineChartPainter {
public:
    std::shared_ptr<const std::vector<double>> values;  // seven zeros when empty
    ChartColors colors;
    std::optional<int> hovered;
    float t = 1;

    LineChartShapes paint(float width, float height) const;
    bool shouldRepaint(const LineChartPainter& previous) const;
};

}  // namespace quelvar::views
