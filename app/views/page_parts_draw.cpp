/*
 * Draws the shared page pieces straight into an ImGui draw list, and opens and closes the
 * scrolling child around a page's content. beginPageScroll() and endPageScroll() must be called as
 * a pair in the same frame, since the first leaves two style variables, a child window and an
 * access node open for the second to close.
 */
#include "views/page_parts.h"

#include <algorithm>
#include <cmath>

namespace quelvar::views {

using ui::px;

PageScroll beginPageScroll(const char* id, const PageArea& area, float margin) {
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, px(8));
    ImGui::BeginChild(id, ImVec2(area.width, area.height), ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
    // Read inside the child, so the position already includes the scroll offset.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // The scrolled column, for screen readers' and voice control's scrolling.
    ui::accessBegin("##scroll", QUELVAR_ACCESS_PANE, "", ImVec2(area.x, area.y),
                    ImVec2(area.x + area.width, area.y + area.height), QUELVAR_ACCESS_SCROLLABLE);
    // Margins wider than the area give width 0, not a negative one.
    return {ImVec2(top.x + px(margin), top.y), std::max(0.0f, area.width - 2 * px(margin))};
}

void endPageScroll(const PageScroll& scroll, float height) {
    ImGui::SetCursorScreenPos(ImVec2(scroll.content.x, scroll.content.y));
    // The dummy item covers the whole column, which gives ImGui its scroll range; the height is
    // kept to at least one pixel.
    ImGui::Dummy(ImVec2(scroll.width, std::max(1.0f, height)));
    ui::accessEnd();
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
}

void card(ImDrawList* dl, ImVec2 min, ImVec2 max, std::uint32_t fill, std::uint32_t outline, float outlineAlpha) {
    dl->AddRectFilled(min, max, argb(fill), px(16));
    dl->AddRect(min, max, argb(outline, outlineAlpha), px(16), 0, px(1));
}

void tooltipBox(ImDrawList* dl, ImVec2 min, ImVec2 max, const AppColors& c) {
    ui::shadow(dl, min, max, px(10), IM_COL32(0, 0, 0, 40), px(8));
    dl->AddRectFilled(min, max, argb(c.textPrimary), px(10));
}

void drawChartLine(ImDrawList* dl, ImVec2 o, float s, const ChartLine& l) {
    // Thin lines stay at least one pixel wide when the chart is scaled down.
    dl->AddLine(ImVec2(o.x + l.from.x * s, o.y + l.from.y * s), ImVec2(o.x + l.to.x * s, o.y + l.to.y * s),
                argb(l.color), std::max(1.0f, l.thickness * s));
}

void drawChartRect(ImDrawList* dl, ImVec2 o, float s, const ChartRect& r) {
    const ImVec2 a(o.x + r.min.x * s, o.y + r.min.y * s), b(o.x + r.max.x * s, o.y + r.max.y * s);
    dl->AddRectFilled(a, b, argb(r.fill), r.rounding * s);
    // An outline colour of 0 means no outline.
    if (r.outline) dl->AddRect(a, b, argb(r.outline), r.rounding * s, 0, r.outlineThickness * s);
}

void drawChartCircle(ImDrawList* dl, ImVec2 o, float s, const ChartCircle& c) {
    dl->AddCircleFilled(ImVec2(o.x + c.centre.x * s, o.y + c.centre.y * s), c.radius * s, argb(c.color), 20);
}

void drawChartText(ImDrawList* dl, ImVec2 o, float s, const ChartText& t) {
    const int weight = t.heavy ? QUELVAR_FONT_BOLD : QUELVAR_FONT_SEMIBOLD;
    // align is the share of the text's width that lies left of the anchor: with w = 40, 0.5 shifts
    // the text 20 pixels left and centres it, and 0 starts it at the anchor.
    const float w = ui::textSize(weight, t.size, t.text).x;
    ui::drawText(dl, weight, t.size, ImVec2(o.x + t.at.x * s - w * t.align, o.y + t.at.y * s), argb(t.color), t.text);
}

}  // namespace quelvar::views
