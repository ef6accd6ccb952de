#pragma once
// What the two chart painters draw, as plain shapes in canvas coordinates
// (origin at the chart area's top left, logical pixels). The statistics
// page turns them into draw-list calls; tests read them directly.
#include <cstdint>
#include <string>
#include <vector>

namespace quelvar::views {

// Colours the charts use (0xAARRGGBB), taken from the palette in use.
struct ChartColors {
    std::uint32_t divider = 0, textMuted = 0, textPrimary = 0, accent = 0, chartBar = 0, chartEmpty = 0,
                  surface = 0;
};

struct ChartPoint {
    float x = 0, y = 0;
    bool operator==(const ChartPoint&) const = default;
};

struct ChartLine {
    ChartPoint from, to;
    std::uint32_t color = 0;
    float thickness = 1;
};

struct ChartRect {
    ChartPoint min, max;
    float rounding = 0;
    std::uint32_t fill = 0;
    std::uint32_t outline = 0;  // 0: none
    float outlineThickness = 0;
};

struct ChartCircle {
    ChartPoint centre;
    float radius = 0;
    std::uint32_t color = 0;
};

// A text placed by its anchor: `align` 0 puts its left edge at x, 1 its
// right edge, 0.5 its centre.
struct ChartText {
    std::string text;
    ChartPoint at;
    float align = 0;
    float size = 10;
    bool heavy = false;  // heavy (hovered) or semi-bold
    std::uint32_t color = 0;
};

// The colour with its opacity multiplied by `opacity` (0..1).
std::uint32_t withOpacity(std::uint32_t argb, float opacity);

}  // namespace quelvar::views
