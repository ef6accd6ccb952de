/*
 * Maps values to canvas shapes in one pass per layer: grid, points, the area polygon closed from
 * those points, then markers placed on them. The progress t scales both point heights and area
 * opacity, so the line rises from the base as it goes from 0 to 1.
 */
#include "views/line_chart_painter.h"

#include <algorithm>

namespace quelvar::views {

LineChartShapes LineChartPainter::paint(float width, float height) const {
    LineChartShapes out;
    std::vector<double> v = values && !values->empty() ? *values : std::vector<double>(7, 0.0);
    const int n = int(v.size());
    // The scale reaches at least 160, and a larger value raises it. At height 120, base is 108 and
    // span 96, so 80 lands at 108 - 0.5 * 96 = 60 when t is 1.
    double top = 160;
    for (double x : v) top = std::max(top, x);

    const float base = height - 12;
    const float span = height - 24;
    for (int k = 0; k < 3; ++k) {
        const float y = 12 + k * span / 2;
        out.grid.push_back({{12, y}, {width - 12, y}, colors.divider, 1});
    }
    for (int i = 0; i < n; ++i) {
        // A single point would divide by zero here, so it takes the left margin.
        const float x = n < 2 ? 12 : 12 + i * (width - 24) / (n - 1);
        const float y = base - float(std::clamp(v[i] / top, 0.0, 1.0)) * span * t;
        out.points.push_back({x, y});
    }
    out.area = out.points;
    // back() and front() are valid because empty input became seven zeros.
    out.area.push_back({out.points.back().x, base});
    out.area.push_back({out.points.front().x, base});
    out.areaTop = withOpacity(colors.textPrimary, 0.12f * t);
    out.areaBottom = withOpacity(colors.textPrimary, 0);
    out.lineColor = colors.textPrimary;

    for (int i = 0; i < n; ++i) {
        const ChartPoint p = out.points[i];
        if (hovered && *hovered == i) {
            out.markers.push_back({p, 7, withOpacity(colors.accent, 0.35f)});
            out.markers.push_back({p, 4.5f, colors.accent});
            out.markers.push_back({p, 2, colors.surface});
        } else if (i == n - 1) {
            out.markers.push_back({p, 5, colors.accent});
            out.markers.push_back({p, 2.5f, colors.surface});
        } else if (v[i] > 0) {
            out.markers.push_back({p, 3, colors.textPrimary});
        }
    }
    return out;
}

bool LineChartPainter::shouldRepaint(const LineChartPainter& previous) const {
    // values compares pointers, so changing a vector in place does not count as a change.
    return hovered != previous.hovered || t != previous.t || values != previous.values;
}

}  // namespace quelvar::views
