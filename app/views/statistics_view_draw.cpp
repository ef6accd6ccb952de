/*
 * Draws the page with ImGui in one pass per frame, from the header down, each stacked block
 * reporting the height it took. Input is handled on the way: tabs, charts and heat cells change
 * the range or hover while they are drawn, and such a change requests another frame in which
 * blocks drawn earlier catch up. The chart painters work in logical units and their shapes are
 * kept between passes, then scaled to screen pixels as they are drawn. Sizes and positions on the
 * page go through px() for the same reason.
 */
#include <algorithm>
#include <cmath>

#include "core/frame_request.h"
#include "components/layout_parts.h"
#include "views/page_parts.h"
#include "views/statistics_figures.h"
#include "views/statistics_view.h"

namespace quelvar {

using namespace views;
using ui::px;

namespace {

namespace icon {
// These lie in Unicode's private use area, so they have a shape only in the icon font.
constexpr char32_t bolt = 0xEA0B, textFields = 0xE262, mic = 0xE029, speed = 0xE9E4, timer = 0xE425;
}

// The page's column (logical px).
constexpr float kTopInset = 4;      // above the header
constexpr float kGap = 16;          // between cards, across and down
constexpr float kFooterGap = 20;    // between the last cards and the footer line
constexpr float kFooterRoom = 40;   // the footer line and the room under it

// The header: four range tabs in a tray, the badge at the right.
constexpr float kTabWidth = 84, kTabHeight = 32, kTabInset = 4, kTabTextTop = 8;
constexpr float kTrayRounding = 12, kTabRounding = 9;
constexpr float kHeaderGap = 12;                   // the least room between the tabs and the badge
constexpr float kBadgeHeight = 32, kBadgeRounding = 16;
constexpr float kBadgeIconCentre = 18, kBadgeTextLeft = 30, kBadgeTextRight = 14, kBadgeTextTop = 8;
constexpr float kBadgeBelowGap = 10;               // above the badge when it goes under the tabs

// A summary card: an icon tile at the top left, the title at the right of
// its row, the value and a muted line under it.
constexpr float kSummaryMinWidth = 200;            // four in a row from this width each
// 18 padding, 36 tile, 10 gap and the 36 value line put the subtitle at 100, which leaves 24 for
// it and the room below.
constexpr float kSummaryHeight = 124;
constexpr float kSummaryPadding = 18;
constexpr float kTile = 36, kTileRounding = 10, kTileIcon = 20;
constexpr float kTileTitleGap = 10, kTileTitleTop = 9;  // the title beside the tile, on its middle
constexpr float kValueGap = 10;                    // under the tile, above the value
constexpr float kValueLine = 36;                   // the 26 px value's line

// The chart cards: a heading row, figures, the chart.
constexpr float kCardPadding = 22;
constexpr float kHeadingHeight = 22;
constexpr float kSubtitleGap = 10;                 // between a title and its subtitle
constexpr float kSubtitleDrop = 3;                 // the 13 px subtitle on the 16 px title's line
constexpr float kRangeDrop = 2;                    // the hovered hour's range (bold 13) on that line
constexpr float kLegendSwatch = 10, kLegendRounding = 3, kLegendGap = 16;
constexpr float kWordsFigureTop = 34, kWordsFigureLine = 36, kWordsUnitDrop = 16, kWordsUnitGap = 8;
// The figure's line ends at 34 + 36 = 70, so 22 stay free above the chart.
constexpr float kWordsChartTop = 92;               // from the card's padding
constexpr float kSpeedFigureTop = 30, kSpeedUnitDrop = 14, kSpeedUnitGap = 6, kSpeedPillGap = 10;
constexpr float kPillDrop = 10, kPillHeight = 22, kPillPadding = 8, kPillTextTop = 4, kPillRounding = 11;
// The pill ends at 30 + 10 + 22 = 62, so 16 stay free above the chart.
constexpr float kSpeedChartTop = 78;               // from the card's padding
constexpr float kSpeedBaseline = 12;               // the line's area ends this far above the chart's bottom

// The heatmap: 24 cells on one band, five hour labels under it.
constexpr float kHeatTop = 73;                     // from the card's padding to the band
constexpr float kCellHeight = 28, kCellGrowth = 6; // a hovered cell grows by kCellGrowth
// The band is as tall as a fully grown cell, 28 + 6 = 34, so growing moves nothing around it.
constexpr float kHeatBand = kCellHeight + kCellGrowth;
constexpr float kCellGap = 3, kCellRounding = 4;
constexpr float kHeatLabelGap = 9;                 // under the band
constexpr float kCellGrowMs = 150, kHeatTooltipDelayMs = 80;

// Tooltips on a textPrimary fill.
constexpr float kTipPadding = 12, kTipGap = 8;  // inside the box; between the box and what it points at
// The share line starts at 54, too low for the 58 box, so a tooltip with a share uses the 78 one.
constexpr float kBarTipTop = 6, kBarTipWidth = 150, kBarTipHeight = 58, kBarTipShareHeight = 78;
constexpr float kBarTipDateTop = 10, kBarTipWordsTop = 30, kBarTipShareTop = 54;  // the lines, in the box
constexpr float kBarTipSessionsGap = 4, kBarTipSessionsDrop = 2;                 // after the words, on their line
constexpr float kSpeedTipWidth = 90, kSpeedTipHeight = 32, kSpeedTipTop = 8, kSpeedTipLine = 18;
constexpr float kHeatTipHeight = 46, kHeatTipTop = 6, kHeatTipLine = 18, kHeatTipEdge = 6;

ChartColors chartColors(const AppColors& c) {
    // Filled by position: the order here must follow the fields of ChartColors.
    return {c.divider, c.textMuted, c.textPrimary, c.accent, c.chartBar, c.chartEmpty, c.surface};
}

// A chart's canvas at `min`, `size` screen pixels, probed as `probe`: the
// mouse position in canvas units when it is over the canvas of the hovered
// window; none otherwise.
std::optional<ImVec2> canvasMouse(const char* probe, ImVec2 min, ImVec2 size, float scale) {
    // Comes before the early returns, so the canvas is probed whether or not the mouse is over it.
    ui::probe(probe, min, ImVec2(min.x + size.x, min.y + size.y));
    // The flag keeps the hover alive while another item is active, for instance while a mouse
    // button is held on it.
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return std::nullopt;
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (m.x < min.x || m.y < min.y || m.x > min.x + size.x || m.y > min.y + size.y) return std::nullopt;
    // Back to logical units, which the hover maths expects: at a scale of 1.5, a mouse 300 pixels
    // from the left edge gives 200.
    return ImVec2((m.x - min.x) / scale, (m.y - min.y) / scale);
}

// The range tabs' tray: four tabs in a row inside its inset.
float trayWidth() { return 4 * px(kTabWidth) + 2 * px(kTabInset); }
// Built from the same px() parts that _drawRangeTabs places the tabs with, so the tabs fill the
// tray exactly: 32 + 2 × 4 = 40 logical px high.
float trayHeight() { return px(kTabHeight) + 2 * px(kTabInset); }

// A gradient-filled quad between two points of the line and the base.
void gradientColumn(ImDrawList* dl, ImVec2 a, ImVec2 b, float base, float top, float bottom, ImU32 cTop,
                    ImU32 cBottom) {
    // The colour depends on the height alone, so two neighbouring columns get the same colour at
    // the point they share and no seam shows between them.
    auto at = [&](float y) {
        // Heights outside the gradient take its end colours. An empty span gives 0, which avoids a
        // division by zero.
        const float t = bottom > top ? std::clamp((y - top) / (bottom - top), 0.0f, 1.0f) : 0;
        const ImVec4 x = ImGui::ColorConvertU32ToFloat4(cTop), z = ImGui::ColorConvertU32ToFloat4(cBottom);
        return ImGui::ColorConvertFloat4ToU32(
            ImVec4(x.x + (z.x - x.x) * t, x.y + (z.y - x.y) * t, x.z + (z.z - x.z) * t, x.w + (z.w - x.w) * t));
    };
    // The font texture's white pixel leaves the vertex colours unchanged.
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // The reservation must match what is written below: two triangles as 6 indices, over 4
    // corners.
    dl->PrimReserve(6, 4);
    // Read after PrimReserve, which can restart the vertex numbering when 16-bit indices would run
    // out, and before the vertices are written, because each PrimWriteVtx advances the counter.
    const auto idx = ImDrawIdx(dl->_VtxCurrentIdx);
    dl->PrimWriteIdx(idx);
    dl->PrimWriteIdx(ImDrawIdx(idx + 1));
    dl->PrimWriteIdx(ImDrawIdx(idx + 2));
    dl->PrimWriteIdx(idx);
    dl->PrimWriteIdx(ImDrawIdx(idx + 2));
    dl->PrimWriteIdx(ImDrawIdx(idx + 3));
    // The corners run a, b, below b, below a; the indices 0-1-2 and 0-2-3 above split that quad
    // along one diagonal.
    dl->PrimWriteVtx(a, uv, at(a.y));
    dl->PrimWriteVtx(b, uv, at(b.y));
    dl->PrimWriteVtx(ImVec2(b.x, base), uv, at(base));
    dl->PrimWriteVtx(ImVec2(a.x, base), uv, at(base));
}

struct Summary {
    // An ARGB colour for the icon and, at 12% opacity, its tile; with signalOutline it also
    // colours the card's border.
    std::uint32_t signal;
    char32_t glyph;
    const char* title;
    std::string value;
    std::string subtitle;
    bool signalOutline;
};

void summaryCard(ImDrawList* dl, ImVec2 a, ImVec2 b, const AppColors& c, const Summary& s) {
    card(dl, a, b, c.surface, s.signalOutline ? s.signal : c.border, s.signalOutline ? 0.35f : 1);
    // "Total Words" becomes "summaryTotalWords".
    std::string name = "summary";  // the title without its spaces: one word for the probe
    for (const char* ch = s.title; *ch; ++ch)
        if (*ch != ' ') name += *ch;
    ui::probeCard(name.c_str(), a, b);
    const float pad = px(kSummaryPadding), tile = px(kTile);
    const ImVec2 ta(a.x + pad, a.y + pad), tb(ta.x + tile, ta.y + tile);
    dl->AddRectFilled(ta, tb, argb(s.signal, 0.12f), px(kTileRounding));
    ui::drawIcon(dl, s.glyph, kTileIcon, ImVec2(ta.x + tile / 2, ta.y + tile / 2), argb(s.signal));
    ui::probeCardItem(name.c_str(), "icon", ta, tb);
    // The title at the right of the tile's row, cut where the tile leaves too little room.
    const std::string shown = ui::ellipsize(QUELVAR_FONT_MEDIUM, 13, s.title, b.x - pad - (tb.x + px(kTileTitleGap)));
    // Measures the shortened text, not the full title, so that what is drawn ends exactly at the
    // right padding.
    const ImVec2 ts = ui::textSize(QUELVAR_FONT_MEDIUM, 13, shown);
    const ImVec2 title(b.x - pad - ts.x, ta.y + px(kTileTitleTop));
    ui::drawText(dl, QUELVAR_FONT_MEDIUM, 13, title, argb(c.textMuted), shown);
    ui::probeCardItem(name.c_str(), "title", title, ImVec2(b.x - pad, title.y + ts.y));
    const float width = b.x - a.x - 2 * pad;
    const float valueTop = tb.y + px(kValueGap);
    // The value and the subtitle share the card's inner width as their limit, so a long number is
    // fitted instead of running over the edge.
    ui::drawFitText(dl, QUELVAR_FONT_BOLD, 26, ImVec2(ta.x, valueTop), argb(c.textPrimary), s.value, width);
    ui::drawFitText(dl, QUELVAR_FONT_REGULAR, 12, ImVec2(ta.x, valueTop + px(kValueLine)), argb(c.textMuted),
                    s.subtitle, width);
    // Passes the full title even where the drawn one was cut. The check avoids building the string
    // when nobody reads it.
    if (ui::accessOn()) ui::accessText(s.title, std::string(s.title) + ": " + s.value + ", " + s.subtitle, a, b);
}

// A chart card at (x, y), probed as `name`: where it draws, its corners
// and its content's top-left corner.
struct ChartCard {
    // Callers unpack these fields by position as dl, a, b, in, so a change of order here changes
    // their meaning there.
    ImDrawList* dl;
    ImVec2 min, max, content;
};
ChartCard chartCard(const AppColors& c, const char* name, float x, float y, float width, float height) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(x, y), b(x + width, y + height);
    card(dl, a, b, c.surface, c.border);
    ui::probeCard(name, a, b);
    return {dl, a, b, ImVec2(a.x + px(kCardPadding), a.y + px(kCardPadding))};
}

// A card's heading at `at`: the title, then a muted subtitle cut to end
// before `right`. Returns the right edge of what it drew.
float drawHeading(ImDrawList* dl, const AppColors& c, ImVec2 at, const char* title, std::string_view subtitle,
                  float right) {
    ui::drawText(dl, QUELVAR_FONT_BOLD, 16, at, argb(c.textPrimary), title);
    // The subtitle's start follows the measured title, and what is left up to the right limit is
    // its room.
    const float sx = at.x + ui::textSize(QUELVAR_FONT_BOLD, 16, title).x + px(kSubtitleGap);
    const ImVec2 sub = ui::drawFitText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(sx, at.y + px(kSubtitleDrop)),
                                       argb(c.textMuted), subtitle, right - sx);
    return sx + sub.x;
}

// The words chart's legend ending at `right`: Today (accent) and Earlier
// (chartBar). Returns its left edge.
float drawLegend(ImDrawList* dl, const AppColors& c, float right, float top) {
    // Drawn from the right edge inwards, so the first entry ends up rightmost: on screen Today
    // stands before Earlier.
    const std::pair<const char*, std::uint32_t> legend[] = {{"Earlier", c.chartBar}, {"Today", c.accent}};
    const float swatch = px(kLegendSwatch), textTop = top + px(kSubtitleDrop);
    const float swatchTop = top + layout::centredOffset(swatch, px(kHeadingHeight));
    float x = right;
    for (const auto& [label, color] : legend) {
        x -= ui::textSize(QUELVAR_FONT_MEDIUM, 12, label).x;
        ui::drawText(dl, QUELVAR_FONT_MEDIUM, 12, ImVec2(x, textTop), argb(c.textMuted), label);
        // The gap of 16 is measured from the label to the swatch's left edge; the swatch takes 10
        // of it and leaves 6 before the text.
        x -= px(kLegendGap);
        const ImVec2 sa(x, swatchTop), sb(x + swatch, swatchTop + swatch);
        dl->AddRectFilled(sa, sb, argb(color), px(kLegendRounding));
        // Space between entries, left out after the last one so that the returned edge is the left
        // side of its swatch.
        if (label != legend[1].first) x -= px(kLegendGap);
    }
    return x;
}

}  // namespace

void StatisticsViewState::draw(const AppColors& c, const PageArea& area) {
    // The reference stays on this pass's lists. A click on a tab below changes _range but not f;
    // the charts take the new range at the next pass, which selectRange requests.
    const Frame& f = frame();
    // Nothing else drives the growth: each pass asks for the next until the time is over.
    if (growing()) {
        ui::requestFrame();
        ++_growthFrames;
    }
    // Set once, at the first pass after a load has ended, failed or not; -1 means not yet.
    if (_readyMs < 0 && _loadsFinished > 0) _readyMs = _loopNow() - _openedAt;
    if (_readyMs >= 0) ui::probeValue("statistics.readyMs", std::to_string(_readyMs));
    ui::probeValue("statistics.growthFrames", std::to_string(_growthFrames));
    ui::probeValue("statistics.loads", std::to_string(_loadsFinished));

    // The blocks stacked down the column, each as tall as it says.
    PageScroll page = beginPageScroll("##statistics", area, kColumnMargin);
    const float x = page.content.x, width = page.width, gap = px(kGap);
    float y = page.content.y + px(kTopInset);
    y += _drawHeader(c, x, y, width) + gap;
    y += _drawSummaryCards(c, x, y, width) + gap;
    y += _drawWordsCard(c, f, x, y, width) + gap;
    // The speed card and the heatmap card side by side, as tall as the taller.
    const float half = (width - gap) / 2;
    // Both heights are needed before either card is drawn, because both get the larger one.
    const float row = std::max(_speedCardHeight(), _hoursCardHeight());
    _drawSpeedCard(c, f, x, y, half, row);
    _drawHoursCard(c, f, x + half + gap, y, half, row);
    y += row + px(kFooterGap);
    y += _drawFooter(c, x, y, width);
    // Set after both charts have compared it with the current surface colour. Any earlier, a
    // change of theme would leave a chart with shapes in the old colours.
    _paintedPalette = c.surface;
    endPageScroll(page, y - page.content.y);
}

float StatisticsViewState::_drawHeader(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 ta(x, y), tb(ta.x + trayWidth(), ta.y + trayHeight());
    _drawRangeTabs(c, x, y);

    const char* badge = "~3.5x faster than typing";
    // The text plus 30 on its left for the icon and 14 on its right.
    const float w = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, badge).x + px(kBadgeTextLeft + kBadgeTextRight);
    const float h = px(kBadgeHeight);
    // The badge at the right of the range tabs, or under them when both do not fit.
    const bool below = layout::fitHeader(tb.x - ta.x, w, width, px(kHeaderGap)).actionBelow;
    // Beside the tabs the badge is centred on the tray's height; below them it starts 10 under the
    // tray.
    const float top = below ? tb.y + px(kBadgeBelowGap) : y + layout::centredOffset(h, tb.y - y);
    const ImVec2 a(below ? x : x + width - w, top);
    const ImVec2 b(a.x + w, a.y + h);
    // Beside the tabs the tray's 40 decides the height; with the badge below, the header is 40 +
    // 10 + 32 = 82 logical px high.
    const float bottom = std::max(tb.y, b.y);
    ui::probeCard("statsHeader", ImVec2(x, y), ImVec2(x + width, bottom));
    ui::probeCardItem("statsHeader", "ranges", ta, tb);
    ui::probeCardItem("statsHeader", "badge", a, b);
    dl->AddRectFilled(a, b, argb(c.surface), px(kBadgeRounding));
    dl->AddRect(a, b, argb(c.border), px(kBadgeRounding), 0, px(1));
    ui::drawIcon(dl, icon::bolt, 16, ImVec2(a.x + px(kBadgeIconCentre), a.y + h / 2), argb(c.accent));
    const ImVec2 text(a.x + px(kBadgeTextLeft), a.y + px(kBadgeTextTop));
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, text, argb(c.textSecondary), badge);
    ui::accessText("##badge", badge, a, b);
    return bottom - y;
}

void StatisticsViewState::_drawRangeTabs(const AppColors& c, float x, float y) {
    const struct {
        const char* label;
        int value;
        const char* probe;
    } buttons[] = {{"7 Days", 7, "statistics.range7"},
                   {"30 Days", 30, "statistics.range30"},
                   {"90 Days", 90, "statistics.range90"},
                   {"All Time", stats::kAllTime, "statistics.rangeAll"}};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float bw = px(kTabWidth), bh = px(kTabHeight), inset = px(kTabInset);
    const float textTop = px(kTabTextTop);
    const ImVec2 ta(x, y), tb(x + trayWidth(), y + trayHeight());
    dl->AddRectFilled(ta, tb, argb(c.surfaceMuted), px(kTrayRounding));
    ui::accessBegin("##ranges", QUELVAR_ACCESS_TAB, "Time range", ta, tb);
    // 0 can mean "no click" because no tab has that value: All Time is -1, which still counts as
    // true below.
    int clicked = 0;
    for (int i = 0; i < 4; ++i) {
        const ImVec2 a(ta.x + inset + i * bw, ta.y + inset), b(a.x + bw, a.y + bh);
        // The selection is read for each tab while _range stays unchanged, so exactly one tab is
        // drawn as selected when the range is one of the four.
        const bool selected = buttons[i].value == _range;
        bool hovered = false;
        if (ui::hitArea(buttons[i].probe, a, b, &hovered)) clicked = buttons[i].value;
        ui::accessItem(QUELVAR_ACCESS_TAB_ITEM, buttons[i].label, selected ? QUELVAR_ACCESS_SELECTED : 0,
                       buttons[i].probe);
        if (selected) dl->AddRectFilled(a, b, argb(c.surface), px(kTabRounding));
        const float w = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, buttons[i].label).x;
        ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(a.x + layout::centredOffset(w, bw), a.y + textTop),
                     argb(selected || hovered ? c.textPrimary : c.textSecondary), buttons[i].label);
    }
    ui::accessEnd();
    // Applied after the loop; inside it, a click could leave two tabs highlighted in the same
    // pass.
    if (clicked) selectRange(clicked);
}

float StatisticsViewState::_drawSummaryCards(const AppColors& c, float x, float y, float width) {
    // Four in a row where each gets its least width, else two rows of two (or one column).
    const float gap = px(kGap), ch = px(kSummaryHeight);
    // Four columns need 4 × 200 + 3 × 16 = 848 logical px.
    const int fit = layout::columnsThatFit(width, px(kSummaryMinWidth), gap, 4);
    // Three columns would leave the fourth card alone in its row, so three become two.
    const int columns = fit == 3 ? 2 : fit;
    // The gaps are taken off first: two columns in 600 get (600 - 16) / 2 = 292 each. The count is
    // a divisor here and below, so it must be at least 1.
    const float cw = (width - (columns - 1) * gap) / columns;
    // Built again each pass from the current figures. The first colour follows the theme, the
    // other three are fixed ARGB values.
    const Summary cards[] = {
        {c.accent, icon::textFields, "Total Words", std::to_string(_totalWords), stats::periodLabel(_range), false},
        {0xFF3B82F6, icon::mic, "Dictations", std::to_string(_totalCount), "Voice sessions", false},
        {0xFF10B981, icon::speed, "Avg Speed", stats::averageSpeedText(_averageSpeed), "Speaking rate", false},
        {0xFFF59E0B, icon::timer, "Time Saved", stats::timeSavedText(_totalWords, _averageSpeed, _totalDurationMs),
         "vs typing 40 wpm", true}};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int i = 0; i < 4; ++i) {
        // Fills row by row: with two columns, card 3 lands in column 1 of row 1.
        const int col = i % columns, row = i / columns;
        const ImVec2 a(x + col * (cw + gap), y + row * (ch + gap));
        summaryCard(dl, a, ImVec2(a.x + cw, a.y + ch), c, cards[i]);
    }
    // Division rounded up: 4 columns give 1 row, 2 give 2 and 1 gives 4. Two rows are 2 × 124 + 16
    // = 264 logical px high.
    const int rows = (4 + columns - 1) / columns;
    return rows * ch + (rows - 1) * gap;
}

float StatisticsViewState::_drawWordsCard(const AppColors& c, const Frame& f, float x, float y, float width) {
    const float pad = px(kCardPadding);
    // 22 + 92 + 195 + 22 = 331 logical px.
    const float height = pad + px(kWordsChartTop) + px(stats::kWordsChartHeight) + pad;
    const auto [dl, a, b, in] = chartCard(c, "words", x, y, width, height);
    // The legend goes first because its left edge limits the heading's subtitle.
    const float legend = drawLegend(dl, c, b.x - pad, in.y);
    drawHeading(dl, c, in, "Words dictated", stats::periodLabel(_range), legend - px(kSubtitleGap));

    const std::string total = std::to_string(_totalWords);
    const float figureTop = in.y + px(kWordsFigureTop);
    ui::drawText(dl, QUELVAR_FONT_BOLD, 30, ImVec2(in.x, figureTop), argb(c.textPrimary), total);
    // The unit follows the measured number, so it moves along as the total gains digits.
    const float unitX = in.x + ui::textSize(QUELVAR_FONT_BOLD, 30, total).x + px(kWordsUnitGap);
    ui::drawFitText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(unitX, figureTop + px(kWordsUnitDrop)), argb(c.textMuted),
                    "words in this period", b.x - pad - unitX);
    if (ui::accessOn()) {
        ui::accessText("##words-title", "Words dictated, " + stats::periodLabel(_range), in,
                       ImVec2(b.x - pad, in.y + px(kHeadingHeight)));
        ui::accessText("##words-total", total + " words in this period", ImVec2(in.x, figureTop),
                       ImVec2(b.x - pad, figureTop + px(kWordsFigureLine)));
    }
    _drawWordsChart(c, f, in.x, in.y + px(kWordsChartTop), width - 2 * pad);
    return b.y - a.y;
}

void StatisticsViewState::_drawWordsChart(const AppColors& c, const Frame& f, float left, float top, float widthPx) {
    const ImVec2 origin(left, top);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // s is the number of screen pixels per logical pixel. The painter and the hover maths get
    // logical sizes; s is applied again when the shapes are drawn.
    const float s = px(1), width = widthPx / s, chartH = stats::kWordsChartHeight * s;
    const auto m = canvasMouse("statistics.wordsChart", origin, ImVec2(widthPx, chartH), s);
    // Updated before the painter is filled, so the highlight belongs to this pass. A mouse outside
    // the canvas clears the hover.
    hoverBar(m ? stats::hoveredBar(m->x, m->y, width, stats::kWordsChartHeight, f.days) : std::nullopt);
    BarChartPainter painter;
    painter.values = f.words;
    painter.labels = f.labels;
    painter.colors = chartColors(c);
    painter.hovered = _hoveredBar;
    painter.t = chartT();
    // With a floor of 100, a best day of 40 words is measured against 100 and does not look like a
    // full bar; a best day of 412 sets the top to 412.
    painter.top = stats::scaleTop(*f.words, 100);
    // The shapes are computed again only when an input differs from the last pass. frame() hands
    // out the same lists until its own inputs change, which lets an idle page reuse them. At first
    // _barSize is 0, so the first pass with a real width paints.
    if (painter.shouldRepaint(_barPainter) || _barSize[0] != width || _paintedPalette != c.surface ||
        painter.top != _barPainter.top || painter.labels != _barPainter.labels) {
        _barShapes = painter.paint(width, stats::kWordsChartHeight);
        _barSize[0] = width;
    }
    // Stored on each pass, repainted or not, as the state the next pass compares with.
    _barPainter = painter;
    // The order is the stacking: grid lines lie under the bars, markers and texts over them.
    for (const auto& l : _barShapes.grid) drawChartLine(dl, origin, s, l);
    for (const auto& r : _barShapes.bars) drawChartRect(dl, origin, s, r);
    for (const auto& m : _barShapes.markers) drawChartCircle(dl, origin, s, m);
    for (const auto& tx : _barShapes.texts) drawChartText(dl, origin, s, tx);
    // The tooltip indexes the words, the counts and the dates with this value; frame() gives the
    // three the same length, so one check covers them.
    if (_hoveredBar && *_hoveredBar < int(f.words->size())) _drawBarTooltip(c, f, origin.x, origin.y, width);
}

// The floating tooltip of the hovered bar: its date, words and sessions,
// and its share of the period when there is one.
void StatisticsViewState::_drawBarTooltip(const AppColors& c, const Frame& f, float left, float top, float width) {
    const ImVec2 origin(left, top);
    const int i = *_hoveredBar;
    const double words = (*f.words)[i];
    // Known before the box is drawn, since a share makes the box taller.
    const auto share = stats::barTooltipShare(words, _totalWords);
    const float tipLeft = stats::barTooltipLeft(i, width, f.days);
    // The left edge comes back in logical units, like the width passed in, and is scaled here.
    const ImVec2 ta(origin.x + px(tipLeft), origin.y + px(kBarTipTop));
    const ImVec2 tb(ta.x + px(kBarTipWidth), ta.y + px(share ? kBarTipShareHeight : kBarTipHeight));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    tooltipBox(dl, ta, tb, c);
    const float tx = ta.x + px(kTipPadding);
    ui::drawText(dl, QUELVAR_FONT_MEDIUM, 11, ImVec2(tx, ta.y + px(kBarTipDateTop)), argb(c.surface, 0.75f),
                 stats::barTooltipDate(f.dates[i]));
    const std::string w = stats::barTooltipWords(words);
    ui::drawText(dl, QUELVAR_FONT_BOLD, 14, ImVec2(tx, ta.y + px(kBarTipWordsTop)), argb(c.surface), w);
    const float ww = ui::textSize(QUELVAR_FONT_BOLD, 14, w).x;
    // The smaller sessions text starts after the measured words and sits 2 lower, to look level
    // with the larger font.
    const ImVec2 sessions(tx + ww + px(kBarTipSessionsGap), ta.y + px(kBarTipWordsTop + kBarTipSessionsDrop));
    ui::drawText(dl, QUELVAR_FONT_REGULAR, 12, sessions, argb(c.surface, 0.8f),
                 stats::barTooltipSessions((*f.counts)[i]));
    if (share)
        ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 11, ImVec2(tx, ta.y + px(kBarTipShareTop)), argb(c.accent), *share);
    ui::probe("statistics.barTooltip", ta, tb);
}

float StatisticsViewState::_speedCardHeight() const {
    // 22 + 78 + 110 + 22 = 232 logical px.
    return px(kCardPadding + kSpeedChartTop + stats::kSpeedChartHeight + kCardPadding);
}

void StatisticsViewState::_drawSpeedCard(const AppColors& c, const Frame& f, float x, float y, float width,
                                         float height) {
    const float pad = px(kCardPadding);
    const auto [dl, a, b, in] = chartCard(c, "speed", x, y, width, height);
    const float headingRight = drawHeading(dl, c, in, "Speaking speed", "Words per minute", b.x - pad);
    ui::probeCardItem("speed", "heading", in, ImVec2(headingRight, in.y + px(kHeadingHeight)));

    // The average, its unit and the pace pill on one line.
    const std::string avg = std::to_string(_averageSpeed);
    const float figureTop = in.y + px(kSpeedFigureTop);
    // The pen position along the line; each part moves it on by its own width and gap.
    float vx = in.x;
    ui::drawText(dl, QUELVAR_FONT_BOLD, 28, ImVec2(vx, figureTop), argb(c.textPrimary), avg);
    vx += ui::textSize(QUELVAR_FONT_BOLD, 28, avg).x + px(kSpeedUnitGap);
    // Without a speed the unit is left out and the pen stays put, so the pill closes up to the
    // figure.
    if (_averageSpeed > 0) {
        ui::drawText(dl, QUELVAR_FONT_MEDIUM, 14, ImVec2(vx, figureTop + px(kSpeedUnitDrop)), argb(c.textMuted), "wpm");
        vx += ui::textSize(QUELVAR_FONT_MEDIUM, 14, "wpm").x + px(kSpeedPillGap);
    }
    const std::string pace = stats::paceLabel(_averageSpeed);
    // The pill is as wide as its text plus 8 on each side.
    const float pw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 12, pace).x + 2 * px(kPillPadding);
    const ImVec2 pa(vx, figureTop + px(kPillDrop)), pb(vx + pw, pa.y + px(kPillHeight));
    dl->AddRectFilled(pa, pb, argb(c.accentSoft), px(kPillRounding));
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 12,
                 ImVec2(pa.x + px(kPillPadding), pa.y + px(kPillTextTop)),
                 argb(c.accentText), pace);
    if (ui::accessOn()) {
        ui::accessText("##speed-title", "Speaking speed, Words per minute", in,
                       ImVec2(b.x - pad, in.y + px(kHeadingHeight)));
        // Spoken as drawn: the unit is left out here too when the average is 0.
        ui::accessText("##speed-value", avg + (_averageSpeed > 0 ? " wpm, " : ", ") + pace, ImVec2(in.x, figureTop),
                       pb);
    }
    // The chart fills the card's bottom.
    _drawSpeedChart(c, f, in.x, b.y - pad - px(stats::kSpeedChartHeight), width - 2 * pad);
}

void StatisticsViewState::_drawSpeedChart(const AppColors& c, const Frame& f, float left, float top, float widthPx) {
    const ImVec2 origin(left, top);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float s = px(1), width = widthPx / s, chartH = stats::kSpeedChartHeight * s;
    const auto m = canvasMouse("statistics.speedChart", origin, ImVec2(widthPx, chartH), s);
    // The height needs no check here, as canvasMouse gives no position above or below the canvas.
    // The count is fixed at 7 because frame() always supplies seven speeds.
    hoverPoint(m ? stats::hoveredPoint(m->x, width, 7) : std::nullopt);
    LineChartPainter painter;
    painter.values = f.speed;
    painter.colors = chartColors(c);
    painter.hovered = _hoveredPoint;
    painter.t = chartT();
    // Same reuse as for the bars: a new width or surface colour forces new shapes even when the
    // painter sees no difference.
    if (painter.shouldRepaint(_linePainter) || _lineSize[0] != width || _paintedPalette != c.surface) {
        _lineShapes = painter.paint(width, stats::kSpeedChartHeight);
        _lineSize[0] = width;
    }
    _linePainter = painter;
    for (const auto& l : _lineShapes.grid) drawChartLine(dl, origin, s, l);
    // 110 - 12 = 98 logical px below the canvas top, where the filled area ends.
    const float base = origin.y + (stats::kSpeedChartHeight - kSpeedBaseline) * s;
    std::vector<ImVec2> pts;
    for (const auto& p : _lineShapes.points) pts.emplace_back(origin.x + p.x * s, origin.y + p.y * s);
    // Written as i + 1 < size because size() is unsigned: with no points, size() - 1 would wrap to
    // a huge number. The gradient spans the whole canvas of 110 while the columns stop at 98, so
    // the fill ends about 89% of the way to its bottom colour.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        gradientColumn(dl, pts[i], pts[i + 1], base, origin.y, origin.y + chartH, argb(_lineShapes.areaTop),
                       argb(_lineShapes.areaBottom));
    // Drawn after the fill so that the line covers its upper edge.
    dl->AddPolyline(pts.data(), int(pts.size()), argb(_lineShapes.lineColor), 0, _lineShapes.lineWidth * s);
    // Round joins and caps.
    for (const auto& p : pts) dl->AddCircleFilled(p, _lineShapes.lineWidth * s / 2, argb(_lineShapes.lineColor), 12);
    for (const auto& m : _lineShapes.markers) drawChartCircle(dl, origin, s, m);
    if (_hoveredPoint) _drawSpeedTooltip(c, f, origin.x, origin.y, width);
}

// The hovered point's tooltip: its day when known, and its speed.
void StatisticsViewState::_drawSpeedTooltip(const AppColors& c, const Frame& f, float left, float top, float width) {
    const ImVec2 origin(left, top);
    const int i = *_hoveredPoint;
    const float tipLeft = stats::speedTooltipLeft(i, width, 7);
    // The dates arrive with the first successful load. Until then the box has one line and is 32
    // high; with a date it is 32 + 18 = 50.
    const bool dated = i < int(_speedDates.size());
    const ImVec2 ta(origin.x + px(tipLeft), origin.y);
    const ImVec2 tb(ta.x + px(kSpeedTipWidth), ta.y + px(kSpeedTipHeight + (dated ? kSpeedTipLine : 0)));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    tooltipBox(dl, ta, tb, c);
    const float tx = ta.x + px(kTipPadding);
    float ty = ta.y + px(kSpeedTipTop);
    if (dated) {
        ui::drawText(dl, QUELVAR_FONT_MEDIUM, 11, ImVec2(tx, ty), argb(c.surface, 0.75f),
                     stats::speedTooltipDate(_speedDates[i]));
        ty += px(kSpeedTipLine);
    }
    ui::drawText(dl, QUELVAR_FONT_BOLD, 14, ImVec2(tx, ty), argb(c.surface), stats::speedTooltipValue((*f.speed)[i]));
}

float StatisticsViewState::_hoursCardHeight() const {
    // 22 + 73 + 34 + 9 + 22 = 160 logical px plus the measured height of one hour label.
    return px(kCardPadding + kHeatTop + kHeatBand + kHeatLabelGap + kCardPadding) +
           ui::textSize(QUELVAR_FONT_MEDIUM, 11, "12 AM").y;
}

void StatisticsViewState::_drawHoursCard(const AppColors& c, const Frame& f, float x, float y, float width,
                                         float height) {
    const float pad = px(kCardPadding);
    const auto [dl, a, b, in] = chartCard(c, "hours", x, y, width, height);
    ui::accessText("##hours-title", "When you dictate", in, ImVec2(b.x - pad, in.y + px(kHeadingHeight)));
    // A hovered hour's range at the right: the subtitle ends before it.
    const std::string range = _hoveredHour ? stats::formatHourRange(*_hoveredHour) : std::string();
    // This is the hour left by the previous pass, because the cells that update it are drawn
    // further down. The change requests a frame, so the heading catches up in the next pass.
    const float rangeW = _hoveredHour ? ui::textSize(QUELVAR_FONT_BOLD, 13, range).x : 0;
    const float subRight = _hoveredHour ? b.x - pad - rangeW - px(kSubtitleGap) : b.x - pad;
    const float headingRight = drawHeading(dl, c, in, "When you dictate", "Busiest hours", subRight);
    ui::probeCardItem("hours", "heading", in, ImVec2(headingRight, in.y + px(kHeadingHeight)));
    if (_hoveredHour)
        ui::drawText(dl, QUELVAR_FONT_BOLD, 13, ImVec2(b.x - pad - rangeW, in.y + px(kRangeDrop)),
                     argb(c.accent), range);

    const float rowW = b.x - a.x - 2 * pad;
    const float bandTop = in.y + px(kHeatTop), bandBottom = bandTop + px(kHeatBand);
    ui::probe("statistics.heatmap", ImVec2(in.x, bandTop), ImVec2(b.x - pad, bandBottom));
    // Comes before the tooltip, which then uses the hour hovered in this pass. The cells are
    // centred on the band so that they grow equally up and down.
    _drawHeatCells(c, f, in.x, (bandTop + bandBottom) / 2, rowW);
    if (_hoveredHour) _drawHeatTooltip(c, f, a.x, b.x, in.x, bandTop, rowW);
    // Five hour labels from edge to edge.
    const char* labels[] = {"12 AM", "6 AM", "12 PM", "6 PM", "11 PM"};
    for (int i = 0; i < 5; ++i) {
        // Each label starts at its share of the room left over by its own width. In a row of 400,
        // a label 36 wide starts at 0, 91, 182, 273 or 364, so the first touches the left edge and
        // the last the right one.
        const float w = ui::textSize(QUELVAR_FONT_MEDIUM, 11, labels[i]).x;
        ui::drawText(dl, QUELVAR_FONT_MEDIUM, 11, ImVec2(in.x + (rowW - w) * i / 4, bandBottom + px(kHeatLabelGap)),
                     argb(c.textMuted), labels[i]);
    }
}

// The 24 cells on the band centred at `mid`; the hovered one grows and glows.
void StatisticsViewState::_drawHeatCells(const AppColors& c, const Frame& f, float left, float mid, float rowW) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // 24 cells have 23 gaps between them: a row of 453 with gaps of 3 gives (453 - 69) / 24 = 16
    // per cell.
    const float gap = px(kCellGap), cellW = (rowW - 23 * gap) / 24, band = px(kHeatBand);
    const Millis now = _loopNow();
    // On the first pass there is no previous time; 1000 ms is more than the 150 ms of a full
    // growth, so a cell already under the mouse appears fully grown.
    const float dt = _lastDrawAt < 0 ? 1000.0f : float(now - _lastDrawAt);
    bool animating = false;
    for (int h = 0; h < 24; ++h) {
        const float cx = left + h * (cellW + gap);
        // The hover region is the tallest cell.
        const ImVec2 ha(cx, mid - band / 2), hb(cx + cellW, mid + band / 2);
        const bool over = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ha, hb);
        // Works in either direction. From cell 3 to cell 5, cell 3 clears the hover and cell 5
        // then takes it; from 5 to 3, cell 3 takes it first and leaveHour(5) does nothing, as the
        // hover is no longer 5.
        if (over && _hoveredHour != h) hoverHour(h);
        else if (!over) leaveHour(h);
        const bool isHovered = _hoveredHour == h;
        float& g = _cellGrowth[h];
        const float target = isHovered ? 1.0f : 0.0f;
        // The share of a full growth since the last pass: 15 ms give 0.1. Using elapsed time keeps
        // the speed the same at any frame rate.
        const float step = dt / kCellGrowMs;
        // min and max stop exactly at the target, so the comparison below ends the animation.
        g = g < target ? std::min(target, g + step) : std::max(target, g - step);
        if (g != target) animating = true;
        // From 28 at rest to 34 when fully grown, in logical px.
        const float hgt = px(kCellHeight + kCellGrowth * g);
        const ImVec2 ca(cx, mid - hgt / 2), cb(cx + cellW, mid + hgt / 2);
        const int level = f.levels[h];
        const ImU32 fills[] = {argb(c.background), argb(c.accentSoft), argb(c.accentSoft, 0.6f),
                               argb(c.accent, 0.65f), argb(c.accent)};
        // The table covers levels 0 to 4; level 5, the busiest, takes the strong accent, and the
        // check keeps other values from reading past the table.
        const ImU32 fill = level >= 0 && level <= 4 ? fills[level] : argb(c.accentStrong);
        const float r = px(kCellRounding);
        // Drawn before the cell so that it lies behind it, and fades in with the growth.
        if (isHovered) ui::shadow(dl, ca, cb, r, argb(c.accent, 0.4f * g), px(6));
        dl->AddRectFilled(ca, cb, fill, r);
        // An empty hour has the background's colour, so a thin border makes it visible.
        if (level == 0) dl->AddRect(ca, cb, argb(c.border), r, 0, px(1));
        // Comes after the thin border, so a hovered empty cell shows the accent outline on top.
        if (isHovered) dl->AddRect(ca, cb, argb(c.accent), r, 0, px(2));
    }
    // Asked for once after the loop, also while a cell that the mouse has left is still shrinking.
    if (animating) ui::requestFrame();
    _lastDrawAt = now;
}

// The hovered cell's tooltip over the band, after the mouse rests on it,
// kept inside the card's edges [cardLeft, cardRight].
void StatisticsViewState::_drawHeatTooltip(const AppColors& c, const Frame& f, float cardLeft, float cardRight,
                                           float left, float bandTop, float rowW) {
    const int h = *_hoveredHour;
    if (_loopNow() - _hourHoverSince < kHeatTooltipDelayMs) {
        // A resting mouse causes no redraw of its own; without this request the tooltip might not
        // appear until something else drew the page.
        ui::requestFrame();
        return;
    }
    const std::string l1 = stats::formatHourRange(h);
    const std::string l2 = stats::heatCountText(h < int(_hourlyCounts.size()) ? _hourlyCounts[h] : 0, f.levels[h]);
    // The box fits the wider of the two lines, plus 12 of padding on each side.
    const float tw = std::max(ui::textSize(QUELVAR_FONT_BOLD, 12, l1).x, ui::textSize(QUELVAR_FONT_BOLD, 12, l2).x) +
                     2 * px(kTipPadding);
    // The same geometry as in _drawHeatCells; a change there must be made here too, or the tooltip
    // points beside its cell.
    const float gap = px(kCellGap), cellW = (rowW - 23 * gap) / 24;
    const float cx = left + h * (cellW + gap) + cellW / 2;
    // Centred on the cell, then pushed inwards near the card's sides, as for hour 0 or 23.
    // std::clamp needs its lower bound not to exceed the upper, so the card must be at least as
    // wide as the box plus 6 on each side.
    const float tl = std::clamp(cx - tw / 2, cardLeft + px(kHeatTipEdge), cardRight - px(kHeatTipEdge) - tw);
    const ImVec2 tb(tl + tw, bandTop - px(kTipGap)), ta(tl, tb.y - px(kHeatTipHeight));
    // The foreground list is drawn over the windows, so the page's scroll area does not clip the
    // box.
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    tooltipBox(fg, ta, tb, c);
    const float textY = ta.y + px(kHeatTipTop);
    ui::drawText(fg, QUELVAR_FONT_BOLD, 12, ImVec2(ta.x + px(kTipPadding), textY), argb(c.surface), l1);
    ui::drawText(fg, QUELVAR_FONT_BOLD, 12, ImVec2(ta.x + px(kTipPadding), textY + px(kHeatTipLine)),
                 argb(c.surface), l2);
    ui::probe("statistics.heatTooltip", ta, tb);
}

float StatisticsViewState::_drawFooter(const AppColors& c, float x, float y, float width) {
    const char* footer = "Live statistics computed dynamically from your real dictation database.";
    // A text wider than the column counts as exactly the column's width, so it starts at the left
    // edge and drawFitText fits it in.
    const float fw = std::min(width, ui::textSize(QUELVAR_FONT_REGULAR, 12, footer).x);
    const ImVec2 a(x + layout::centredOffset(fw, width), y);
    const ImVec2 size = ui::drawFitText(ImGui::GetWindowDrawList(), QUELVAR_FONT_REGULAR, 12, a, argb(c.textMuted),
                                        footer, width);
    ui::accessText("##footer", footer, a, ImVec2(a.x + size.x, y + size.y));
    // A fixed height, not the text's, so that room stays free below the line at the end of the
    // scrolled page.
    return px(kFooterRoom);
}

}  // namespace quelvar
