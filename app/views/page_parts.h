#pragma once
// Drawing pieces the statistics, settings and about pages share: the
// scrolling column, cards, tooltips drawn on a textPrimary fill, the chart
// shapes. Only files that draw include this header.
#include <string_view>

#include "components/widgets.h"
#include "theme/app_colors.h"
#include "views/chart_geometry.h"
#include "views/page.h"

namespace quelvar::views {

// A vertically scrolling child over the page area; `content` is the
// column's top-left corner in screen pixels (it moves with the scroll).
struct PageScroll {
    ImVec2 content;
    float width = 0;  // the column's width (area less the side margins)
};
PageScroll beginPageScroll(const char* id, const PageArea& area, float margin);
// The side margin of the statistics and about pages' column (logical px).
inline constexpr float kColumnMargin = 28;
// Ends the child after declaring the column's height (screen pixels).
void endPageScroll(const PageScroll& scroll, float height);

// A card: `fill` with a 1 px `outline`, rounded 16.
void card(ImDrawList* dl, ImVec2 min, ImVec2 max, std::uint32_t fill, std::uint32_t outline, float outlineAlpha = 1);

// A floating box on a textPrimary fill with a soft shadow.
void tooltipBox(ImDrawList* dl, ImVec2 min, ImVec2 max, const AppColors& c);

// Chart shapes in canvas units drawn at `origin` scaled by `scale`.
void drawChartLine(ImDrawList* dl, ImVec2 origin, float scale, const ChartLine& line);
void drawChartRect(ImDrawList* dl, ImVec2 origin, float scale, const ChartRect& rect);
void drawChartCircle(ImDrawList* dl, ImVec2 origin, float scale, const ChartCircle& circle);
void drawChartText(ImDrawList* dl, ImVec2 origin, float scale, const ChartText& text);

// Palette colours (0xAARRGGBB) with an extra opacity.
inline ImU32 argb(std::uint32_t color, float alpha = 1) { return ui::col(color, alpha); }

}  // namespace quelvar::views
