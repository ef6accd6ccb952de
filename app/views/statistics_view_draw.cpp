/*
 * Draws the statistics page in one pass from top to bottom: range tabs and badge, four summary
 * cards, the words bar chart, then the speed line chart beside the hour heatmap, and a footer.
 * Each block starts at a running y and moves it down, and its final value gives the page height.
 * Mouse input is handled in the same pass, so hover and range changes go through the view's state
 * while it is being drawn. Chart shapes are kept between frames in unscaled canvas units, rebuilt
 * when their inputs change, and scaled to pixels when drawn. Animations go on by asking for
 * another frame.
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
// Code points from Unicode's private use area: they show as icons only in a font that maps them.
constexpr char32_t bolt = 0xEA0B, textFields = 0xE262, mic = 0xE029, speed = 0xE9E4, timer = 0xE425;
}

// Unscaled; each use passes it through px().
constexpr float kGap = 16;

// The colours are matched by position, so their order here must follow ChartColors. Both chart
// painters get their palette from this.
ChartColors chartColors(const AppColors& c) {
    return {c.divider, c.textMuted, c.textPrimary, c.accent, c.chartBar, c.chartEmpty, c.surface};
}

// Mouse position in canvas units when it is over [min, min + size) of the
// hovered window; none otherwise.
std::optional<ImVec2> canvasMouse(ImVec2 min, ImVec2 size, float scale) {
    // The flag keeps the hover alive while another item is active, for example with a mouse button
    // held on it.
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return std::nullopt;
    const ImVec2 m = ImGui::GetIO().MousePos;
    if (m.x < min.x || m.y < min.y || m.x > min.x + size.x || m.y > min.y + size.y) return std::nullopt;
    // Dividing by the scale gives the units the charts are laid out in: at scale 1.5, a mouse 30
    // px right of min.x gives x = 20.
    return ImVec2((m.x - min.x) / scale, (m.y - min.y) / scale);
}

// A gradient-filled quad between two points of the line and the base.
void gradientColumn(ImDrawList* dl, ImVec2 a, ImVec2 b, float base, float top, float bottom, ImU32 cTop,
                    ImU32 cBottom) {
    // The gradient's colour at height y, blended per channel, alpha included. With top 100 and
    // bottom 200, y = 150 gives t = 0.5; heights outside the range take the nearer end's colour.
    // An empty range gives t = 0 instead of dividing by zero.
    auto at = [&](float y) {
        const float t = bottom > top ? std::clamp((y - top) / (bottom - top), 0.0f, 1.0f) : 0;
        const ImVec4 x = ImGui::ColorConvertU32ToFloat4(cTop), z = ImGui::ColorConvertU32ToFloat4(cBottom);
        return ImGui::ColorConvertFloat4ToU32(
            ImVec4(x.x + (z.x - x.x) * t, x.y + (z.y - x.y) * t, x.z + (z.z - x.z) * t, x.w + (z.w - x.w) * t));
    };
    // Sampling the font texture's white pixel leaves the vertex colours unchanged.
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // The reserved counts must match the writes below exactly: six indices and four vertices.
    dl->PrimReserve(6, 4);
    // Read after PrimReserve, which may start a new vertex offset, and before the PrimWriteVtx
    // calls, which advance the counter.
    const auto idx = ImDrawIdx(dl->_VtxCurrentIdx);
    // Two triangles, 0-1-2 and 0-2-3, share the diagonal from a to the base under b.
    dl->PrimWriteIdx(idx);
    dl->PrimWriteIdx(ImDrawIdx(idx + 1));
    dl->PrimWriteIdx(ImDrawIdx(idx + 2));
    dl->PrimWriteIdx(idx);
    dl->PrimWriteIdx(ImDrawIdx(idx + 2));
    dl->PrimWriteIdx(ImDrawIdx(idx + 3));
    // Each top corner is coloured by its own height. The b of one column is the a of the next, so
    // neighbouring columns have the same colour at their shared edge.
    dl->PrimWriteVtx(a, uv, at(a.y));
    dl->PrimWriteVtx(b, uv, at(b.y));
    dl->PrimWriteVtx(ImVec2(b.x, base), uv, at(base));
    dl->PrimWriteVtx(ImVec2(a.x, base), uv, at(base));
}

// Lays out one card from its top left corner: the icon tile, the title right-aligned on the same
// row, then the value and the subtitle below. Texts that are too long are shortened to the space
// left. With `signalOutline` the border takes the signal colour at 0.35 instead of the plain
// border colour.
void summaryCard(ImDrawList* dl, ImVec2 a, ImVec2 b, const AppColors& c, std::uint32_t signal, char32_t glyph,
                 const char* title, const std::string& value, const std::string& subtitle, bool signalOutline) {
    card(dl, a, b, c.surface, signalOutline ? signal : c.border, signalOutline ? 0.35f : 1);
    std::string name = "summary";  // the title without its spaces: one word for the probe
    // "Total Words" becomes "summaryTotalWords", the name under which the card, its icon and its
    // title are probed.
    for (const char* ch = title; *ch; ++ch)
        if (*ch != ' ') name += *ch;
    ui::probeCard(name.c_str(), a, b);
    const ImVec2 tile(a.x + px(18), a.y + px(18));
    dl->AddRectFilled(tile, ImVec2(tile.x + px(36), tile.y + px(36)), argb(signal, 0.12f), px(10));
    ui::drawIcon(dl, glyph, 20, ImVec2(tile.x + px(18), tile.y + px(18)), argb(signal));
    ui::probeCardItem(name.c_str(), "icon", tile, ImVec2(tile.x + px(36), tile.y + px(36)));
    // The title at the right, cut where the icon leaves too little room.
    const std::string shown = ui::ellipsize(QUELVAR_FONT_MEDIUM, 13, title, b.x - px(18) - (tile.x + px(36 + 10)));
    // Measured after the cut, because the title's left edge is the right inset minus the width
    // really drawn.
    const ImVec2 ts = ui::textSize(QUELVAR_FONT_MEDIUM, 13, shown);
    ui::drawText(dl, QUELVAR_FONT_MEDIUM, 13, ImVec2(b.x - px(18) - ts.x, a.y + px(27)), argb(c.textMuted), shown);
    ui::probeCardItem(name.c_str(), "title", ImVec2(b.x - px(18) - ts.x, a.y + px(27)),
                      ImVec2(b.x - px(18), a.y + px(27) + ts.y));
    // The inner width: an inset of 18 on both sides.
    const float width = b.x - a.x - px(36);
    ui::drawText(dl, QUELVAR_FONT_BOLD, 26, ImVec2(a.x + px(18), a.y + px(64)), argb(c.textPrimary),
                 ui::ellipsize(QUELVAR_FONT_BOLD, 26, value, width));
    ui::drawText(dl, QUELVAR_FONT_REGULAR, 12, ImVec2(a.x + px(18), a.y + px(100)), argb(c.textMuted),
                 ui::ellipsize(QUELVAR_FONT_REGULAR, 12, subtitle, width));
    // The spoken text is joined only when it is wanted, which spares the string work on other
    // frames.
    if (ui::accessOn()) ui::accessText(title, std::string(title) + ": " + value + ", " + subtitle, a, b);
}

}  // namespace

// Expects to run inside an ImGui frame. The animation position is read once at the top, so both
// charts grow in step, and the page scroll opened here must be closed by endPageScroll at the end.
void StatisticsViewState::draw(const AppColors& c, const PageArea& area) {
    // Pixels per canvas unit, used to scale the charts' shapes and to turn widths back into canvas
    // units.
    const float s = px(1);
    const Frame& f = frame();
    const float t = chartT();
    // While the charts grow, each frame asks for the next one; otherwise the animation would wait
    // for some other cause to redraw.
    if (growing()) {
        ui::requestFrame();
        ++_growthFrames;
    }
    // A negative _readyMs means not yet measured. It is set once, at the first draw after a load
    // has finished, and later loads leave it alone.
    if (_readyMs < 0 && _loadsFinished > 0) _readyMs = _loopNow() - _openedAt;
    if (_readyMs >= 0) ui::probeValue("statistics.readyMs", std::to_string(_readyMs));
    ui::probeValue("statistics.growthFrames", std::to_string(_growthFrames));
    ui::probeValue("statistics.loads", std::to_string(_loadsFinished));

    PageScroll page = beginPageScroll("##statistics", area, 28);
    // Fetched after beginPageScroll, so it is the list of the window that is current inside the
    // page.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x0 = page.content.x, W = page.width;
    // The running top edge of the next block.
    float y = page.content.y + px(4);

    // --- Header: range selector and the badge ---
    {
        // One row per tab: the value is both compared with _range and handed to selectRange.
        const struct {
            const char* label;
            int value;
            const char* probe;
        } buttons[] = {{"7 Days", 7, "statistics.range7"},
                       {"30 Days", 30, "statistics.range30"},
                       {"90 Days", 90, "statistics.range90"},
                       {"All Time", stats::kAllTime, "statistics.rangeAll"}};
        const float bw = px(84), bh = px(32), pad = px(4);
        // At scale 1 the strip is 4 * 84 + 2 * 4 = 344 wide and 32 + 2 * 4 = 40 high.
        const ImVec2 ta(x0, y), tb(x0 + 4 * bw + 2 * pad, y + bh + 2 * pad);
        dl->AddRectFilled(ta, tb, argb(c.surfaceMuted), px(12));
        ui::accessBegin("##ranges", QUELVAR_ACCESS_TAB, "Time range", ta, tb);
        // 0 stands for no click in this pass.
        int clicked = 0;
        for (int i = 0; i < 4; ++i) {
            const ImVec2 a(ta.x + pad + i * bw, ta.y + pad), b(a.x + bw, a.y + bh);
            const bool selected = buttons[i].value == _range;
            bool hovered = false;
            if (ui::hitArea(buttons[i].probe, a, b, &hovered)) clicked = buttons[i].value;
            ui::accessItem(QUELVAR_ACCESS_TAB_ITEM, buttons[i].label, selected ? QUELVAR_ACCESS_SELECTED : 0,
                           buttons[i].probe);
            if (selected) dl->AddRectFilled(a, b, argb(c.surface), px(9));
            const float w = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, buttons[i].label).x;
            ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(a.x + (bw - w) / 2, a.y + px(8)),
                         argb(selected || hovered ? c.textPrimary : c.textSecondary), buttons[i].label);
        }
        ui::accessEnd();
        // Applied after the loop, so all four tabs of one pass are compared with the same _range.
        // Changing it inside the loop could leave a frame with no tab marked.
        if (clicked) selectRange(clicked);

        const char* badge = "~3.5x faster than typing";
        // The extra 44 is 30 on the left, which holds the icon, and 14 on the right of the text.
        const float w = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, badge).x + px(44);
        // The badge at the right of the range buttons, or under them when both do not fit.
        const bool below = layout::fitHeader(tb.x - ta.x, w, W, px(12)).actionBelow;
        // Beside the tabs, the offset of 4 centres the badge, 32 high, on the strip, 40 high.
        // Below them it leaves a gap of 10.
        const float by = below ? tb.y + px(10) : y + px(4);
        const ImVec2 a(below ? x0 : x0 + W - w, by), b(a.x + w, by + px(32));
        ui::probeCard("statsHeader", ImVec2(x0, y), ImVec2(x0 + W, std::max(tb.y, b.y)));
        ui::probeCardItem("statsHeader", "ranges", ta, tb);
        ui::probeCardItem("statsHeader", "badge", a, b);
        dl->AddRectFilled(a, b, argb(c.surface), px(16));
        dl->AddRect(a, b, argb(c.border), px(16), 0, px(1));
        ui::drawIcon(dl, icon::bolt, 16, ImVec2(a.x + px(18), a.y + px(16)), argb(c.accent));
        ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(a.x + px(30), a.y + px(8)), argb(c.textSecondary), badge);
        ui::accessText("##badge", badge, a, b);
        // The lower of the two edges counts: the tabs' when the badge stands beside them, the
        // badge's when it is below.
        y = std::max(tb.y, b.y) + px(kGap);
    }

    // --- The four summary cards ---
    {
        // Four in a row where each gets 200 px, else two rows of two (or one column).
        const int fit = layout::columnsThatFit(W, px(200), px(kGap), 4);
        // Three columns would leave the fourth card alone on its own row, so three becomes two.
        const int columns = fit == 3 ? 2 : fit;
        // The gaps come off first: with W = 1048 and four columns at scale 1, each card is (1048 -
        // 48) / 4 = 250 wide.
        const float cw = (W - (columns - 1) * px(kGap)) / columns, ch = px(124);
        const std::string period = stats::periodLabel(_range);
        const std::string values[] = {std::to_string(_totalWords), std::to_string(_totalCount),
                                      stats::averageSpeedText(_averageSpeed),
                                      stats::timeSavedText(_totalWords, _averageSpeed, _totalDurationMs)};
        for (int i = 0; i < 4; ++i) {
            // Cards fill row by row: with two columns, card 3 stands in column 1 of row 1.
            const int col = i % columns, row = i / columns;
            const ImVec2 a(x0 + col * (cw + px(kGap)), y + row * (ch + px(kGap))), b(a.x + cw, a.y + ch);
            switch (i) {
                case 0: summaryCard(dl, a, b, c, c.accent, icon::textFields, "Total Words", values[0], period, false); break;
                case 1: summaryCard(dl, a, b, c, 0xFF3B82F6, icon::mic, "Dictations", values[1], "Voice sessions", false); break;
                case 2: summaryCard(dl, a, b, c, 0xFF10B981, icon::speed, "Avg Speed", values[2], "Speaking rate", false); break;
                default: summaryCard(dl, a, b, c, 0xFFF59E0B, icon::timer, "Time Saved", values[3], "vs typing 40 wpm", true);
            }
        }
        // Division rounded up: four columns give 7 / 4 = 1 row, two give 5 / 2 = 2, one gives 4.
        const int rows = (4 + columns - 1) / columns;
        // The last gap separates the cards from the next block.
        y += rows * ch + (rows - 1) * px(kGap) + px(kGap);
    }

    // --- Words card ---
    {
        const float pad = px(22);
        const float chartH = stats::kWordsChartHeight * s;
        // The 92 is the heading area above the chart; the chart's origin below uses the same
        // offset, so the two must change together.
        const ImVec2 a(x0, y), b(x0 + W, y + pad + px(92) + chartH + pad);
        card(dl, a, b, c.surface, c.border);
        ui::probeCard("words", a, b);
        ui::drawText(dl, QUELVAR_FONT_BOLD, 16, ImVec2(a.x + pad, a.y + pad), argb(c.textPrimary), "Words dictated");
        const float hw = ui::textSize(QUELVAR_FONT_BOLD, 16, "Words dictated").x;
        ui::drawText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(a.x + pad + hw + px(10), a.y + pad + px(3)),
                     argb(c.textMuted), stats::periodLabel(_range));
        // Legend: Today (accent) and Earlier (chartBar).
        float lx = b.x - pad;
        // Placed from the right edge leftwards, so the first entry ends up rightmost and "Today"
        // stands left of "Earlier".
        const std::pair<const char*, std::uint32_t> legend[] = {{"Earlier", c.chartBar}, {"Today", c.accent}};
        for (const auto& [label, color] : legend) {
            const float w = ui::textSize(QUELVAR_FONT_MEDIUM, 12, label).x;
            lx -= w;
            ui::drawText(dl, QUELVAR_FONT_MEDIUM, 12, ImVec2(lx, a.y + pad + px(3)), argb(c.textMuted), label);
            // Room for the swatch, 10 wide, and a gap of 6 before the label.
            lx -= px(16);
            dl->AddRectFilled(ImVec2(lx, a.y + pad + px(6)), ImVec2(lx + px(10), a.y + pad + px(16)), argb(color),
                              px(3));
            lx -= px(16);
        }
        const std::string total = std::to_string(_totalWords);
        ui::drawText(dl, QUELVAR_FONT_BOLD, 30, ImVec2(a.x + pad, a.y + pad + px(34)), argb(c.textPrimary), total);
        const float tw = ui::textSize(QUELVAR_FONT_BOLD, 30, total).x;
        ui::drawText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(a.x + pad + tw + px(8), a.y + pad + px(50)),
                     argb(c.textMuted), "words in this period");
        if (ui::accessOn()) {
            ui::accessText("##words-title", "Words dictated, " + stats::periodLabel(_range), ImVec2(a.x + pad, a.y + pad),
                           ImVec2(b.x - pad, a.y + pad + px(22)));
            ui::accessText("##words-total", total + " words in this period", ImVec2(a.x + pad, a.y + pad + px(34)),
                           ImVec2(b.x - pad, a.y + pad + px(70)));
        }

        const ImVec2 origin(a.x + pad, a.y + pad + px(92));
        // Back in canvas units: with W = 1000 at scale 1.25, pad is 27.5 and the width is 945 /
        // 1.25 = 756.
        const float width = (W - 2 * pad) / s;
        ui::probe("statistics.wordsChart", origin, ImVec2(origin.x + width * s, origin.y + chartH));
        // The hover is settled before painter.hovered is read, so the shapes of this frame already
        // follow the mouse.
        if (auto m = canvasMouse(origin, ImVec2(width * s, chartH), s)) {
            hoverBar(stats::hoveredBar(m->x, m->y, width, stats::kWordsChartHeight, f.days));
        } else {
            hoverBar(std::nullopt);
        }
        BarChartPainter painter;
        painter.values = f.words;
        painter.labels = f.labels;
        painter.colors = chartColors(c);
        painter.hovered = _hoveredBar;
        painter.t = t;
        painter.top = stats::scaleTop(*f.words, 100);
        // The kept shapes are reused unless the painter, the width, the surface colour, the scale
        // or the labels differ from last time. The height is a constant, so only the width is
        // compared.
        if (painter.shouldRepaint(_barPainter) || _barSize[0] != width || _paintedPalette != c.surface ||
            painter.top != _barPainter.top || painter.labels != _barPainter.labels) {
            _barShapes = painter.paint(width, stats::kWordsChartHeight);
            _barSize[0] = width;
        }
        // Stored on every frame, so the next one compares itself with this one.
        _barPainter = painter;
        // Drawing order is stacking order: grid lines lie under the bars, markers and texts over
        // them.
        for (const auto& l : _barShapes.grid) drawChartLine(dl, origin, s, l);
        for (const auto& r : _barShapes.bars) drawChartRect(dl, origin, s, r);
        for (const auto& m : _barShapes.markers) drawChartCircle(dl, origin, s, m);
        for (const auto& tx : _barShapes.texts) drawChartText(dl, origin, s, tx);

        // The floating tooltip of the hovered bar.
        if (_hoveredBar && *_hoveredBar < int(f.words->size())) {
            const int i = *_hoveredBar;
            const double words = (*f.words)[i];
            // The share may be missing; the tooltip is then 20 shorter and its third line is left
            // out.
            const auto share = stats::barTooltipShare(words, _totalWords);
            const float left = stats::barTooltipLeft(i, width, f.days);
            const ImVec2 ta(origin.x + left * s, origin.y + px(6));
            const ImVec2 tb(ta.x + px(150), ta.y + px(share ? 78 : 58));
            // This is the window's own list, so the tooltip is clipped with the page and covers
            // the bars by being drawn after them. The heatmap's tooltip uses the foreground list
            // instead.
            ImDrawList* fg = ImGui::GetWindowDrawList();
            tooltipBox(fg, ta, tb, c);
            ui::drawText(fg, QUELVAR_FONT_MEDIUM, 11, ImVec2(ta.x + px(12), ta.y + px(10)), argb(c.surface, 0.75f),
                         stats::barTooltipDate(f.dates[i]));
            const std::string w = stats::barTooltipWords(words);
            ui::drawText(fg, QUELVAR_FONT_BOLD, 14, ImVec2(ta.x + px(12), ta.y + px(30)), argb(c.surface), w);
            // The session count follows the word count, so its position depends on the width of
            // that text.
            const float ww = ui::textSize(QUELVAR_FONT_BOLD, 14, w).x;
            ui::drawText(fg, QUELVAR_FONT_REGULAR, 12, ImVec2(ta.x + px(16) + ww, ta.y + px(32)),
                         argb(c.surface, 0.8f), stats::barTooltipSessions((*f.counts)[i]));
            if (share)
                ui::drawText(fg, QUELVAR_FONT_SEMIBOLD, 11, ImVec2(ta.x + px(12), ta.y + px(54)), argb(c.accent),
                             *share);
            ui::probe("statistics.barTooltip", ta, tb);
        }
        y = b.y + px(kGap);
    }

    // --- Speed card and heatmap card, side by side ---
    const float halfW = (W - px(kGap)) / 2;
    // Both cards share this height, so y moves down just once, after the second.
    const float rowH = px(232);
    {
        const float pad = px(22);
        const ImVec2 a(x0, y), b(x0 + halfW, y + rowH);
        card(dl, a, b, c.surface, c.border);
        ui::probeCard("speed", a, b);
        ui::drawText(dl, QUELVAR_FONT_BOLD, 16, ImVec2(a.x + pad, a.y + pad), argb(c.textPrimary), "Speaking speed");
        const float hw = ui::textSize(QUELVAR_FONT_BOLD, 16, "Speaking speed").x;
        // The limit is the room from the subtitle's start to the inner right edge. The returned
        // size gives the heading's probed width.
        const ImVec2 sub = ui::drawFitText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(a.x + pad + hw + px(10), a.y + pad + px(3)),
                                           argb(c.textMuted), "Words per minute", b.x - pad - (a.x + pad + hw + px(10)));
        ui::probeCardItem("speed", "heading", ImVec2(a.x + pad, a.y + pad),
                          ImVec2(a.x + pad + hw + px(10) + sub.x, a.y + pad + px(22)));
        const std::string avg = std::to_string(_averageSpeed);
        // Runs along the row: the number, its unit and the pace badge each start where the one
        // before ended.
        float vx = a.x + pad;
        ui::drawText(dl, QUELVAR_FONT_BOLD, 28, ImVec2(vx, a.y + pad + px(30)), argb(c.textPrimary), avg);
        vx += ui::textSize(QUELVAR_FONT_BOLD, 28, avg).x + px(6);
        // At zero speed the unit is left out and the badge moves up to the number; the spoken text
        // below does the same.
        if (_averageSpeed > 0) {
            ui::drawText(dl, QUELVAR_FONT_MEDIUM, 14, ImVec2(vx, a.y + pad + px(44)), argb(c.textMuted), "wpm");
            vx += ui::textSize(QUELVAR_FONT_MEDIUM, 14, "wpm").x + px(10);
        }
        const std::string pace = stats::paceLabel(_averageSpeed);
        const float pw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 12, pace).x + px(16);
        // The badge is 22 high and its corner radius 11, which makes the ends round.
        const ImVec2 pa(vx, a.y + pad + px(40)), pb(vx + pw, a.y + pad + px(62));
        dl->AddRectFilled(pa, pb, argb(c.accentSoft), px(11));
        ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 12, ImVec2(pa.x + px(8), pa.y + px(4)), argb(c.accentText), pace);
        if (ui::accessOn()) {
            ui::accessText("##speed-title", "Speaking speed, Words per minute", ImVec2(a.x + pad, a.y + pad),
                           ImVec2(b.x - pad, a.y + pad + px(22)));
            ui::accessText("##speed-value", avg + (_averageSpeed > 0 ? " wpm, " : ", ") + pace,
                           ImVec2(a.x + pad, a.y + pad + px(30)), pb);
        }

        // Placed from the card's bottom edge, so the chart does not depend on the height of the
        // heading.
        const ImVec2 origin(a.x + pad, b.y - pad - stats::kSpeedChartHeight * s);
        const float width = (halfW - 2 * pad) / s;
        const float chartH = stats::kSpeedChartHeight * s;
        ui::probe("statistics.speedChart", origin, ImVec2(origin.x + width * s, origin.y + chartH));
        if (auto m = canvasMouse(origin, ImVec2(width * s, chartH), s)) {
            // Only the horizontal position picks the point, at any height within the chart. The 7
            // must agree with the one given to speedTooltipLeft, or the tooltip would stand away
            // from its point.
            hoverPoint(stats::hoveredPoint(m->x, width, 7));
        } else {
            hoverPoint(std::nullopt);
        }
        LineChartPainter painter;
        painter.values = f.speed;
        painter.colors = chartColors(c);
        painter.hovered = _hoveredPoint;
        painter.t = t;
        // _paintedPalette still holds the colour of the previous draw here, as it is updated only
        // at the end.
        if (painter.shouldRepaint(_linePainter) || _lineSize[0] != width || _paintedPalette != c.surface) {
            _lineShapes = painter.paint(width, stats::kSpeedChartHeight);
            _lineSize[0] = width;
        }
        _linePainter = painter;
        for (const auto& l : _lineShapes.grid) drawChartLine(dl, origin, s, l);
        // The filled area ends 12 units above the chart's bottom, while the gradient runs to the
        // bottom itself, so the fill stops just short of its end colour.
        const float base = origin.y + (stats::kSpeedChartHeight - 12) * s;
        // The points in pixels, shared by the area, the line and its round joins.
        std::vector<ImVec2> pts;
        for (const auto& p : _lineShapes.points) pts.emplace_back(origin.x + p.x * s, origin.y + p.y * s);
        // Written as i + 1 < size because size() - 1 would wrap around on an empty list. Fewer
        // than two points draw no area.
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            gradientColumn(dl, pts[i], pts[i + 1], base, origin.y, origin.y + chartH, argb(_lineShapes.areaTop),
                           argb(_lineShapes.areaBottom));
        // Drawn after the area so that the line lies on top of it.
        dl->AddPolyline(pts.data(), int(pts.size()), argb(_lineShapes.lineColor), 0, _lineShapes.lineWidth * s);
        // Round joins and caps.
        for (const auto& p : pts) dl->AddCircleFilled(p, _lineShapes.lineWidth * s / 2, argb(_lineShapes.lineColor), 12);
        for (const auto& m : _lineShapes.markers) drawChartCircle(dl, origin, s, m);

        if (_hoveredPoint) {
            const int i = *_hoveredPoint;
            const float left = stats::speedTooltipLeft(i, width, 7);
            // A point without a date gets a tooltip 18 shorter, and its value moves up into the
            // date's place.
            const bool dated = i < int(_speedDates.size());
            const ImVec2 ta(origin.x + left * s, origin.y), tb(ta.x + px(90), ta.y + px(dated ? 50 : 32));
            tooltipBox(dl, ta, tb, c);
            float ty = ta.y + px(8);
            if (dated) {
                ui::drawText(dl, QUELVAR_FONT_MEDIUM, 11, ImVec2(ta.x + px(12), ty), argb(c.surface, 0.75f),
                             stats::speedTooltipDate(_speedDates[i]));
                ty += px(18);
            }
            ui::drawText(dl, QUELVAR_FONT_BOLD, 14, ImVec2(ta.x + px(12), ty), argb(c.surface),
                         stats::speedTooltipValue((*f.speed)[i]));
        }
    }
    {
        const float pad = px(22);
        const ImVec2 a(x0 + halfW + px(kGap), y), b(x0 + W, y + rowH);
        card(dl, a, b, c.surface, c.border);
        ui::probeCard("hours", a, b);
        ui::drawText(dl, QUELVAR_FONT_BOLD, 16, ImVec2(a.x + pad, a.y + pad), argb(c.textPrimary), "When you dictate");
        ui::accessText("##hours-title", "When you dictate", ImVec2(a.x + pad, a.y + pad), ImVec2(b.x - pad, a.y + pad + px(22)));
        const float hw = ui::textSize(QUELVAR_FONT_BOLD, 16, "When you dictate").x;
        // A hovered hour's range at the right: the subtitle ends before it.
        const std::string range = _hoveredHour ? stats::formatHourRange(*_hoveredHour) : std::string();
        // The cells are tested further down, so the hour shown here is the one known before this
        // pass. Its width is needed first, because the subtitle must end before it.
        const float rangeW = _hoveredHour ? ui::textSize(QUELVAR_FONT_BOLD, 13, range).x : 0;
        const float subRight = _hoveredHour ? b.x - pad - rangeW - px(10) : b.x - pad;
        const ImVec2 sub = ui::drawFitText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(a.x + pad + hw + px(10), a.y + pad + px(3)),
                                           argb(c.textMuted), "Busiest hours", subRight - (a.x + pad + hw + px(10)));
        ui::probeCardItem("hours", "heading", ImVec2(a.x + pad, a.y + pad),
                          ImVec2(a.x + pad + hw + px(10) + sub.x, a.y + pad + px(22)));
        if (_hoveredHour)
            ui::drawText(dl, QUELVAR_FONT_BOLD, 13, ImVec2(b.x - pad - rangeW, a.y + pad + px(2)), argb(c.accent), range);
        const float gap = px(3);
        const float rowW = b.x - a.x - 2 * pad;
        // 24 cells share the row with 23 gaps: a row of 429 at scale 1 gives (429 - 69) / 24 = 15
        // per cell.
        const float cellW = (rowW - 23 * gap) / 24;
        // The centre line of the cells, which grow equally up and down from it.
        const float mid = a.y + px(112);
        ui::probe("statistics.heatmap", ImVec2(a.x + pad, mid - px(17)), ImVec2(b.x - pad, mid + px(17)));
        const Millis now = _loopNow();
        // A negative _lastDrawAt means no earlier draw. The 1000 ms then exceed the 150 ms a full
        // change takes, so the cells start at their targets without animating.
        const float dt = _lastDrawAt < 0 ? 1000.0f : float(now - _lastDrawAt);
        bool animating = false;
        for (int h = 0; h < 24; ++h) {
            const float cx = a.x + pad + h * (cellW + gap);
            // The hover region is the tallest cell.
            const ImVec2 ha(cx, mid - px(17)), hb(cx + cellW, mid + px(17));
            const bool over = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ha, hb);
            // hoverHour is called only when the hour changes, as the wait of 80 ms below needs a
            // steady start time. leaveHour runs for each cell not under the mouse, so it must
            // leave another hour's hover alone: moving from 5 to 4 sets 4 first, then calls
            // leaveHour(5).
            if (over && _hoveredHour != h) hoverHour(h);
            else if (!over) leaveHour(h);
            const bool isHovered = _hoveredHour == h;
            // A reference into kept state: the cell's growth from 0 to 1 carries over between
            // frames.
            float& g = _cellGrowth[h];
            const float target = isHovered ? 1.0f : 0.0f;
            // Based on elapsed time, so a full change takes 150 ms at any frame rate; a frame of
            // 15 ms moves it by 0.1.
            const float step = dt / 150.0f;
            // min and max stop the value exactly on the target, which makes the plain comparison
            // below reliable.
            g = g < target ? std::min(target, g + step) : std::max(target, g - step);
            if (g != target) animating = true;
            // From 28 at rest to 34 fully grown, the height of the hover region (17 on each side
            // of mid).
            const float hgt = px(28 + 6 * g);
            const ImVec2 ca(cx, mid - hgt / 2), cb(cx + cellW, mid + hgt / 2);
            const int level = f.levels[h];
            ImU32 fill;
            // Level 0 takes the background colour; levels outside 0 to 4 share the strongest one.
            switch (level) {
                case 0: fill = argb(c.background); break;
                case 1: fill = argb(c.accentSoft); break;
                case 2: fill = argb(c.accentSoft, 0.6f); break;
                case 3: fill = argb(c.accent, 0.65f); break;
                case 4: fill = argb(c.accent); break;
                default: fill = argb(c.accentStrong);
            }
            if (isHovered) {
                // The shadow's opacity follows the growth, so it fades in with the cell.
                ui::shadow(dl, ca, cb, px(4), argb(c.accent, 0.4f * g), px(6));
            }
            dl->AddRectFilled(ca, cb, fill, px(4));
            // The outline marks a cell whose fill is only the background colour. A hovered cell's
            // accent outline is drawn over it.
            if (level == 0) dl->AddRect(ca, cb, argb(c.border), px(4), 0, px(1));
            if (isHovered) dl->AddRect(ca, cb, argb(c.accent), px(4), 0, px(2));
        }
        // One request covers the whole row, and the requests end when each cell has reached its
        // target.
        if (animating) ui::requestFrame();
        // The hovered cell's tooltip, after the mouse rests 80 ms on it.
        if (_hoveredHour) {
            const int h = *_hoveredHour;
            // A resting mouse causes no redraw by itself, so frames are requested until the 80 ms
            // have passed.
            if (now - _hourHoverSince < 80) {
                ui::requestFrame();
            } else {
                const std::string l1 = stats::formatHourRange(h);
                // An hour past the end of _hourlyCounts counts as 0, which also covers an empty
                // list.
                const std::string l2 = stats::heatCountText(h < int(_hourlyCounts.size()) ? _hourlyCounts[h] : 0,
                                                            f.levels[h]);
                const float tw = std::max(ui::textSize(QUELVAR_FONT_BOLD, 12, l1).x,
                                          ui::textSize(QUELVAR_FONT_BOLD, 12, l2).x) + px(24);
                const float cx = a.x + pad + h * (cellW + gap) + cellW / 2;
                // Centred over its cell but kept 6 inside the card, so the tooltips of the first
                // and last hours shift inwards. std::clamp needs its lower bound not above the
                // upper one, so the card must be at least 12 wider than the tooltip.
                const float left = std::clamp(cx - tw / 2, a.x + px(6), b.x - px(6) - tw);
                // 46 high, ending 8 above the tallest cell.
                const ImVec2 ta(left, mid - px(17) - px(54)), tb(left + tw, mid - px(17) - px(8));
                // The foreground list is drawn over all windows, so the page's edges do not clip
                // this tooltip.
                ImDrawList* fg = ImGui::GetForegroundDrawList();
                tooltipBox(fg, ta, tb, c);
                ui::drawText(fg, QUELVAR_FONT_BOLD, 12, ImVec2(ta.x + px(12), ta.y + px(6)), argb(c.surface), l1);
                ui::drawText(fg, QUELVAR_FONT_BOLD, 12, ImVec2(ta.x + px(12), ta.y + px(24)), argb(c.surface), l2);
                ui::probe("statistics.heatTooltip", ta, tb);
            }
        }
        // Five hour labels from edge to edge.
        const char* labels[] = {"12 AM", "6 AM", "12 PM", "6 PM", "11 PM"};
        for (int i = 0; i < 5; ++i) {
            const float w = ui::textSize(QUELVAR_FONT_MEDIUM, 11, labels[i]).x;
            // Shares out the free width in quarters: label 0 starts at the left edge, label 4 ends
            // at the right edge. Each label's own width is taken off first.
            const float lx = a.x + pad + (rowW - w) * i / 4;
            ui::drawText(dl, QUELVAR_FONT_MEDIUM, 11, ImVec2(lx, mid + px(26)), argb(c.textMuted), labels[i]);
        }
        // Set after the cells have used the old value; the next draw measures its step from here.
        _lastDrawAt = now;
    }
    y += rowH + px(20);

    const char* footer = "Live statistics computed dynamically from your real dictation database.";
    const float fw = ui::textSize(QUELVAR_FONT_REGULAR, 12, footer).x;
    ui::drawText(dl, QUELVAR_FONT_REGULAR, 12, ImVec2(x0 + (W - fw) / 2, y), argb(c.textMuted), footer);
    ui::accessText("##footer", footer, ImVec2(x0 + (W - fw) / 2, y), ImVec2(x0 + (W + fw) / 2, y + px(16)));
    y += px(40);
    // Must come after both charts have compared against it. Set earlier, a palette change would
    // leave the speed chart with its old colours.
    _paintedPalette = c.surface;

    // The content height is the distance the running y has covered.
    endPageScroll(page, y - page.content.y);
}

}  // namespace quelvar
