/*
 * Draws the card of recent dictations: the frame, a header with the count and "View all", then
 * either an empty state or a scrolling list. Heights flow upwards: the header returns how much
 * room it took, which places the divider and the list, and each row returns its height, which
 * places the next one. The history is read from the controller on each draw. A click on a row's
 * copy button is noted while the rows are drawn and carried out once the list is closed.
 */
#include <algorithm>

#include "views/dashboard_parts.h"
#include "views/dashboard_view.h"
#include "views/dictation_formats.h"

namespace quelvar {

using namespace dashboard_draw;

namespace {

// The recent list's empty state, centred on (cx, cy).
void drawRecentEmpty(ImDrawList* dl, const AppColors& c, float cx, float cy) {
    using namespace ui;
    // The disc spans cy - 62 to cy - 6 and the two lines start at cy + 8 and cy + 32, so the group
    // sits roughly around cy.
    dl->AddCircleFilled(ImVec2(cx, cy - px(34)), px(28), col(c.surfaceMuted), 40);
    drawIcon(dl, icon::micNone, 26, ImVec2(cx, cy - px(34)), col(c.textMuted));
    drawCentredLine(dl, "##recent-empty1", QUELVAR_FONT_SEMIBOLD, 15, "Nothing dictated yet", cx, cy + px(8),
                    c.textPrimary);
    drawCentredLine(dl, "##recent-empty2", QUELVAR_FONT_REGULAR, 13, "Double-tap Caps Lock and start speaking.", cx,
                    cy + px(32), c.textMuted);
}

}  // namespace

float DashboardView::_drawRecent(const AppColors& c, float x, float y, float w, float h) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(x, y), b(x + w, y + h);
    card(dl, a, b, c.surface, c);
    probeCard("recent", a, b);
    DictationController* ctl = _context.controller;
    // Stands in for the history when there is no controller. It is static so that the reference
    // below binds to something that outlives the expression, without copying the history.
    static const std::vector<DictationItem> kNone;
    const std::vector<DictationItem>& history = ctl ? ctl->history() : kNone;
    // The header returns a height, not a position, so y is added. It varies with the card's width,
    // which is why the list can't start at a fixed offset.
    const float listTop = y + _drawRecentHeader(c, x, y, w, history.size());
    // One pixel is left at either end so that the divider doesn't paint over the card's border.
    dl->AddLine(ImVec2(x + px(1), listTop), ImVec2(b.x - px(1), listTop), col(c.divider), px(1));
    if (history.empty()) drawRecentEmpty(dl, c, x + w / 2, (listTop + b.y) / 2);
    else _drawRecentList(c, x, listTop, w, b.y, history);
    return h;
}

// Fits the title, its count badge and "View all" on one row, or moves the action to a second row,
// and returns the height used, measured from y.
float DashboardView::_drawRecentHeader(const AppColors& c, float x, float y, float w, size_t count) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The title with its count, "View all" at the right, or below them when
    // the card is too narrow for both.
    const float left = x + px(kCardInset), right = x + w - px(20);
    const float hy = y + px(kRecentHeaderTop), rowH = px(kRecentHeadingHeight);
    const char* title = "Recent dictations";
    const std::string n = std::to_string(count);
    const ImVec2 ns = textSize(QUELVAR_FONT_BOLD, 11, n);
    const float badgeW = ns.x + px(14);
    const char* va = "View all";
    const ImVec2 vs = textSize(QUELVAR_FONT_SEMIBOLD, 13, va);
    const float actionW = vs.x + px(22);
    const float fullTitleW = textSize(QUELVAR_FONT_SEMIBOLD, 16, title).x;
    // The title, the gap of 8 and the badge are fitted as one unit, so the badge keeps its room.
    // The drawing below takes the last two off again: with a badge of 24 and a fitted width of
    // 150, the title gets 150 - 8 - 24 = 118.
    const layout::HeaderFit fit = layout::fitHeader(fullTitleW + px(8) + badgeW, actionW, right - left, px(16));
    const ImVec2 tsz = drawFitText(dl, QUELVAR_FONT_SEMIBOLD, 16, ImVec2(left, hy), col(c.textPrimary), title,
                                   fit.titleWidth - px(8) - badgeW);
    // Placed after the width the title really took, so the badge stays next to a shortened title.
    const ImVec2 n0(left + tsz.x + px(8), hy + px(1)), n1(n0.x + badgeW, hy + rowH + px(1));
    dl->AddRectFilled(n0, n1, col(c.surfaceMuted), px(10));
    drawText(dl, QUELVAR_FONT_BOLD, 11, ImVec2(n0.x + px(7), (n0.y + n1.y - ns.y) / 2), col(c.textSecondary), n);
    // The spoken and probe strings are built only while accessOn() holds, which spares the
    // allocations on ordinary frames.
    accessText("##recent-title", accessOn() ? std::string(title) + ", " + n : std::string(), ImVec2(left, hy), n1);
    probe(accessOn() ? "dashboard.recentCount " + n : std::string(), n0, n1);
    probeCardItem("recent", "heading", ImVec2(left, hy), n1);
    // v1 is the action's bottom right corner. Below the title it is at hy + 2 * 20 + 10 = hy + 50,
    // so the action starts 10 under the title's row; otherwise it shares that row and ends at the
    // right edge.
    const ImVec2 v1 = fit.actionBelow ? ImVec2(left + actionW, hy + 2 * rowH + px(kRecentHeaderGap))
                                      : ImVec2(right, hy + rowH);
    const ImVec2 v0(v1.x - actionW, v1.y - rowH);
    bool vh = false;
    // The hit area must be registered even without a callback, so it comes first in the condition.
    if (hitArea("##view-all", v0, v1, &vh) && _engine.onViewAll) _engine.onViewAll();
    accessItem(QUELVAR_ACCESS_BUTTON, va, 0, "dashboard.viewAll");
    probeCardItem("recent", "viewAll", v0, v1);
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(v0.x, (v0.y + v1.y - vs.y) / 2), col(vh ? c.accentStrong : c.accent),
             va);
    drawIcon(dl, icon::arrowForward, 15, ImVec2(v1.x - px(8), (v0.y + v1.y) / 2), col(vh ? c.accentStrong : c.accent));
    // The two-row header is 22 + 50 + 14 = 86 logical pixels tall, against the fixed 60 for one
    // row.
    return fit.actionBelow ? v1.y + px(14) - y : px(kRecentHeaderHeight);
}

// Draws up to kRecentRows rows inside a scrolling child window. Rows are placed by hand in screen
// coordinates, so the child has to be told its content size at the end.
void DashboardView::_drawRecentList(const AppColors& c, float x, float top, float w, float bottom,
                                    const std::vector<DictationItem>& history) {
    using namespace ui;
    ImGui::SetCursorScreenPos(ImVec2(x + px(1), top + px(1)));
    // The instance number keeps the child windows of two dashboard views apart; with a shared id
    // they would share one scroll position.
    const std::string id = "##recent-" + std::to_string(_instance);
    ImGui::BeginChild(id.c_str(), ImVec2(w - px(2), bottom - top - px(14)), ImGuiChildFlags_NavFlattened,
                      ImGuiWindowFlags_NoBackground);
    // Fetched after BeginChild, since a child has its own draw list with its own clipping. Lines
    // added to the card's list would not be cut off at the list's edges.
    ImDrawList* ldl = ImGui::GetWindowDrawList();
    accessBegin("##list", QUELVAR_ACCESS_LIST, "Recent dictations", ImVec2(x + px(1), top + px(1)),
                ImVec2(x + w - px(1), bottom - px(13)), QUELVAR_ACCESS_SCROLLABLE);
    // Inside the child this position already includes the scroll offset, so all the rows move with
    // it.
    const float ry0 = ImGui::GetCursorScreenPos().y;
    float ry = ry0;
    const size_t rows = std::min(history.size(), DashboardViewState::kRecentRows);
    const DictationItem* toCopy = nullptr;
    for (size_t i = 0; i < rows; ++i) {
        bool copy = false;
        // The row reports a click through its own flag, which starts as false each time because
        // the row only ever sets it.
        ry += _drawRecentRow(c, history[i], i, x, ry, w, &copy);
        if (copy) toCopy = &history[i];
        if (i + 1 < rows)
            ldl->AddLine(ImVec2(x + px(kCardInset), ry), ImVec2(x + w - px(kCardInset), ry), col(c.divider), px(1));
    }
    // The Dummy spans all the rows and so gives the child its full content height, down to the
    // last row's padding. Without it the end of the list could be out of scrolling reach.
    ImGui::SetCursorScreenPos(ImVec2(x, ry0));
    ImGui::Dummy(ImVec2(w - px(20), ry - ry0));
    accessEnd();
    ImGui::EndChild();
    // Runs after the loop and EndChild, so whatever the handler changes can't disturb the rows
    // being walked or the open child window. The pointer refers into the history, which must stay
    // unchanged until here.
    if (toCopy) _state._copyItem(*toCopy);
}

// Works out the row's height first, because the access rectangle needs it, then draws the text,
// the time and the copy button within it and returns that height.
float DashboardView::_drawRecentRow(const AppColors& c, const DictationItem& item, size_t index, float x, float y,
                                    float w, bool* copy) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float left = x + px(kCardInset), right = x + w;
    const float pad = px(kRecentRowPadding), lh = px(kRecentLineHeight);
    // The text (two lines at most), the time under it, the copy button at the right.
    const float textW = w - px(kCardInset + 60);
    // The text ends 60 before the right edge and the copy button starts 18 + 32 = 50 before it,
    // which leaves 10 between them.
    const auto lines = wrapText(QUELVAR_FONT_REGULAR, 14, item.text(), textW, kRecentMaxLines);
    const float textH = lh * float(lines.size());
    const float timeH = px(18);
    // One line of text gives 14 + 20 + 6 + 18 + 14 = 72 logical pixels, two give 92.
    const float rowH = pad + textH + px(6) + timeH + pad;
    float ly = y + pad;
    // Each row uses the same "##copy" id, and the index makes them distinct. The matching PopID
    // must be reached on every path.
    ImGui::PushID(int(index));
    const std::string when = accessOn() ? formatTimeOfDay(item.timestamp()) : std::string();
    accessBegin("##row", QUELVAR_ACCESS_LIST_ITEM, accessOn() ? "Dictation from " + when : std::string(), ImVec2(x, y),
                ImVec2(right, y + rowH));
    accessText("##text", item.text(), ImVec2(left, ly), ImVec2(left + textW, ly + textH));
    for (const auto& l : lines) {
        drawText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(left, ly), col(c.textPrimary), l);
        ly += lh;
    }
    ly += px(6);
    drawIcon(dl, icon::schedule, 13, ImVec2(left + px(6), ly + px(8)), col(c.textMuted));
    drawText(dl, QUELVAR_FONT_MEDIUM, 12, ImVec2(left + px(18), ly + px(1)), col(c.textMuted),
             formatTimeOfDay(item.timestamp()));
    // Looked up by the item's id, not its index, so the check mark stays with its dictation when a
    // new one shifts the rows.
    const bool copied = _state.copied(item.id());
    const ImVec2 k1(right - px(18), y + pad + px(kIconButton)), k0(k1.x - px(kIconButton), y + pad);
    bool kh = false;
    if (hitArea("##copy", k0, k1, &kh)) *copy = true;
    tooltip(copied ? "Copied" : "Copy");
    accessItem(QUELVAR_ACCESS_BUTTON, accessOn() ? "Copy dictation from " + when : std::string(), 0,
               index == 0 ? "dashboard.recent0.copy" : "");
    accessEnd();
    ImGui::PopID();
    // The hover patch is drawn before the icon, which would otherwise be covered.
    if (kh) dl->AddRectFilled(k0, k1, col(c.surfaceMuted), px(8));
    drawIcon(dl, copied ? icon::check : icon::copy, 17, ImVec2((k0.x + k1.x) / 2, (k0.y + k1.y) / 2),
             col(copied ? c.success : c.textMuted));
    return rowH;
}

}  // namespace quelvar
