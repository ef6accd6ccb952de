/*
 * Draws the pieces that the dashboard's cards have in common: the card frame, pill buttons and
 * centred text. Measures in logical pixels pass through px() on their way to the draw list, so
 * callers add px() values to the coordinates they pass in. Text comes in two steps, centredLines
 * to measure and drawCentredLines to draw, while a pill is measured, hit-tested and drawn in one
 * call per frame.
 */
#include "views/dashboard_parts.h"

namespace quelvar::dashboard_draw {

// The dashboard's cards: rounded 20, a 1 px border.
void card(ImDrawList* dl, ImVec2 a, ImVec2 b, std::uint32_t fill, const AppColors& c) {
    using namespace ui;
    dl->AddRectFilled(a, b, col(fill), px(kCardRounding));
    dl->AddRect(a, b, col(c.border), px(kCardRounding), 0, px(1));
}

// A pill button's width: its label, the padding, the icon when it has one.
float pillWidth(const std::string& label, bool glyph) {
    using namespace ui;
    // With a glyph the width is the label plus 48, else plus 32. The icon and its gap take 22 of
    // the third padding and some of the right one, leaving 10 to the right of the label.
    return textSize(QUELVAR_FONT_SEMIBOLD, 13, label).x + px((glyph ? 3 : 2) * kPillPadding);
}

// A pill button with an optional icon; true on click.
bool pillButton(const char* id, ImDrawList* dl, ImVec2 a, float h, char32_t glyph, const std::string& label,
                std::uint32_t fill, std::uint32_t fg, std::uint32_t outline, float* widthOut, bool alignRight) {
    using namespace ui;
    const ImVec2 ts = textSize(QUELVAR_FONT_SEMIBOLD, 13, label);
    const float w = pillWidth(label, glyph != 0);
    // Here a.x is the right edge on entry; it has to move before b is derived from it. With a.x
    // 500 and a width of 120 the pill spans 380 to 500.
    if (alignRight) a.x -= w;
    const ImVec2 b(a.x + w, a.y + h);
    bool hovered = false;
    // The hit test precedes the painting because hover decides the fill colour.
    const bool clicked = hitArea(id, a, b, &hovered);
    accessItem(QUELVAR_ACCESS_BUTTON, label);
    // A visible fill darkens by 6 percent on hover. A fully transparent one has nothing to darken,
    // so the next line tints it with the label's colour at alpha 0x14, about 8 percent: 0xFF336699
    // becomes 0x14336699.
    std::uint32_t f = hovered ? mixArgb(fill, 0xFF000000, (fill >> 24) ? 0.06f : 0.0f) : fill;
    if ((fill >> 24) == 0 && hovered) f = (fg & 0x00FFFFFF) | 0x14000000;
    dl->AddRectFilled(a, b, col(f), h / 2);
    // An outline with zero alpha, such as the 0 callers pass, means no border.
    if (outline >> 24) dl->AddRect(a, b, col(outline), h / 2, 0, px(1));
    float x = a.x + px(kPillPadding);
    if (glyph) {
        drawIcon(dl, glyph, 16, ImVec2(x + px(8), (a.y + b.y) / 2), col(fg));
        x += px(22);
    }
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(x, (a.y + b.y - ts.y) / 2), col(fg), label);
    if (widthOut) *widthOut = w;
    return clicked;
}

CentredLines centredLines(int weight, float size, const std::string& text, float width) {
    using namespace ui;
    CentredLines out{weight, size, text, wrapText(weight, size, text, width, 3), 0};
    // Must add the same step as drawCentredLines. Two lines of 18 give 2 * (18 + 4) = 44, so the
    // gap under the last line counts too.
    for (const auto& line : out.lines) out.height += textSize(weight, size, line).y + px(kLineGap);
    return out;
}

float drawCentredLines(ImDrawList* dl, const CentredLines& lines, float cx, float y, float left, float width,
                       std::uint32_t color) {
    using namespace ui;
    const float from = y;
    for (const auto& line : lines.lines) {
        const ImVec2 s = textSize(lines.weight, lines.size, line);
        drawText(dl, lines.weight, lines.size, ImVec2(cx - s.x / 2, y), col(color), line);
        y += s.y + px(kLineGap);
    }
    // The full text is reported even if wrapping cut it at three lines, and it doubles as the id.
    accessText(lines.text.c_str(), lines.text, ImVec2(left, from), ImVec2(left + width, y));
    return y;
}

// One line centred on `cx` at `y`, said by `id`; returns its size.
ImVec2 drawCentredLine(ImDrawList* dl, const char* id, int weight, float size, const char* text, float cx, float y,
                       std::uint32_t color) {
    using namespace ui;
    const ImVec2 s = textSize(weight, size, text);
    drawText(dl, weight, size, ImVec2(cx - s.x / 2, y), col(color), text);
    accessText(id, text, ImVec2(cx - s.x / 2, y), ImVec2(cx + s.x / 2, y + s.y));
    return s;
}

}  // namespace quelvar::dashboard_draw
