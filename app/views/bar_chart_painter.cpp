/*
 * Turns a list of daily values into plain chart shapes without drawing anything itself. The grid
 * comes first and appears even when there are no values; then each value yields either a bar or a
 * small marker, plus its label if it has one. The last value is taken as today.
 */
#include "views/bar_chart_painter.h"

#include <algorithm>
#include <cmath>

#include "views/statistics_figures.h"

namespace quelvar::views {

// Only the alpha byte changes: 0xFF at 0.35 gives 89.25, rounded to 0x59.
std::uint32_t withOpacity(std::uint32_t argb, float opacity) {
    const float a = float(argb >> 24) * std::clamp(opacity, 0.0f, 1.0f);
    return (std::uint32_t(std::lround(a)) << 24) | (argb & 0x00FFFFFF);
}

BarChartShapes BarChartPainter::paint(float width, float height) const {
    BarChartShapes out;
    const float axis = stats::kAxisWidth;
    const float plot = height - stats::kBarLabelBand;

    const auto gridText = stats::gridLabels(top);
    for (int k = 0; k <= 3; ++k) {
        // k runs from the baseline at 0 up to the scale top at 3.
        const float y = plot - plot * k / 3;
        out.grid.push_back({{axis, y}, {width, y}, colors.divider, 1});
        out.texts.push_back({gridText[k], {axis - 8, y - 6}, 1, 10, false, colors.textMuted});
    }
    const int count = values ? int(values->size()) : 0;
    if (count == 0) return out;

    const float slot = (width - axis) / count;
    // A bar takes 65 % of its slot within limits: a slot of 40 gives 26, while one of 100 stops at
    // 38.
    const float barWidth = std::clamp(0.65f * slot, 2.5f, 38.0f);
    const float emptyRadius = std::min(barWidth / 2.5f, 1.5f);
    for (int i = 0; i < count; ++i) {
        const float x = axis + i * slot + (slot - barWidth) / 2;
        const bool today = i == count - 1;
        const bool isHovered = hovered && *hovered == i;
        std::uint32_t color = today ? colors.accent : colors.chartBar;
        if (hovered && !isHovered) color = withOpacity(color, today ? 0.35f : 0.40f);
        const double v = (*values)[i];
        // A scale top of zero or less gives no height, which avoids the division and leaves a
        // marker. With top 100, a value of 50 at t 0.5 fills a quarter of the plot.
        const float b = top > 0 ? float(v / top * plot * t) : 0;
        if (b > 0) {
            ChartRect bar{{x, plot - b}, {x + barWidth, plot}, std::clamp(0.35f * barWidth, 1.5f, 5.0f), color};
            if (isHovered) {
                bar.outline = colors.textPrimary;
                bar.outlineThickness = 2;
            }
            out.bars.push_back(bar);
        } else if (isHovered) {
            out.markers.push_back({{x + barWidth / 2, plot - 2}, 2.5f, colors.accent});
        } else {
            out.markers.push_back({{x + barWidth / 2, plot - 2}, emptyRadius, colors.chartEmpty});
        }
        if (labels && i < int(labels->size()) && !(*labels)[i].empty()) {
            out.texts.push_back({(*labels)[i], {x + barWidth / 2, height - 18}, 0.5f, 10, isHovered,
                                 isHovered ? colors.textPrimary : colors.textMuted});
        }
    }
    return out;
}

bool BarChartPainter::shouldRepaint(const BarChartPainter& previous) const {
    return hovered != previous.hovered || t != previous.t || values != previous.values;
}

}  // namespace quelvar::views
