/*
 * Draws the history page anew each frame from HistoryViewState and passes clicks, typing and
 * scrolling back to it. The toolbar and status line come first, then either the empty message or a
 * scrolling list of cards. Every card is measured, since its height depends on its wrapped text,
 * but only those in view are drawn. Wrapped lines are kept in a map shared by the file and emptied
 * for each new view. Copy and delete clicks are only noted inside the card loop and carried out
 * after it.
 */
#include <algorithm>
#include <cmath>
#include <map>

#include "components/layout_parts.h"
#include "components/widgets.h"
#include "core/date_time.h"
#include "core/frame_request.h"
#include "views/dictation_formats.h"
#include "views/history_view.h"

namespace quelvar {

namespace {

// Counts the views built, so that each gets its own list id.
int g_visits = 0;

// Leaves db and setClipboard unset, which makes the state use the process's store and the system
// clipboard.
HistoryViewState::Options stateOptions(const PageContext& c) {
    HistoryViewState::Options o;
    o.controller = c.controller;
    o.loop = c.loop;
    o.onToast = c.onToast;
    return o;
}

// Wrapped lines of each card's text, kept while the width stays.
struct CardLayout {
    float width = 0;
    std::vector<ui::TextLine> lines;
};
std::map<std::string, CardLayout> g_layouts;

// The returned reference stays good while later cards are added, because a std::map doesn't move
// its entries on insertion. Only a new width or an empty result wraps the text again, so scrolling
// costs a lookup per card.
const std::vector<ui::TextLine>& layoutFor(const DictationItem& item, float width) {
    CardLayout& l = g_layouts[item.id()];
    if (l.width != width || l.lines.empty()) {
        l.width = width;
        l.lines = ui::wrapLines(QUELVAR_FONT_REGULAR, 15, item.text(), width);
    }
    return l.lines;
}

}  // namespace

// stateOptions reads _context, not the moved-from parameter. This relies on _context being
// declared before _state in the class, as members are initialised in that order.
HistoryView::HistoryView(PageContext context)
    : _context(std::move(context)), _state(stateOptions(_context)), _instance(++g_visits) {
    g_layouts.clear();
    _openedAt = _context.loop ? _context.loop->now() : 0;
}

void HistoryView::draw(const AppColors& c, const PageArea& area) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float padX = px(32);
    const float left = area.x + padX, right = area.x + area.width - padX;

    // Toolbar: the search box and "Clear all".
    const float barH = px(44);
    const float top = area.y + px(4);
    // Read once per frame: a click further down changes the state at once, but label, width and
    // colours follow together on the next frame.
    const bool armed = _state.clearArmed();
    const char* clearLabel = armed ? "Click again to confirm" : "Clear all";
    const ImVec2 cls = textSize(QUELVAR_FONT_SEMIBOLD, 14, clearLabel);
    // Laid out from the right edge, with the button as wide as its label plus 52 for icon and
    // margins. The search box takes what is left, so it narrows when the longer confirm label
    // appears.
    const ImVec2 c1(right, top + barH), c0(right - cls.x - px(52), top);

    const ImVec2 s0(left, top), s1(c0.x - px(12), top + barH);
    dl->AddRectFilled(s0, s1, col(c.surface), px(12));
    const bool searchFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) && ImGui::GetIO().WantTextInput;
    dl->AddRect(s0, s1, col(searchFocused ? c.accent : c.border), px(12), 0, px(1));
    drawIcon(dl, icon::search, 20, ImVec2(s0.x + px(24), (s0.y + s1.y) / 2), col(c.textMuted));
    // Taken before the field runs, so the clear icon and the room kept for it agree within a
    // frame, even if this frame's typing changes the buffer.
    const bool hasText = !_searchBuffer.empty();
    const float fieldRight = s1.x - (hasText ? px(40) : px(14));
    pushFont(QUELVAR_FONT_REGULAR, 15);
    ImGui::PushStyleColor(ImGuiCol_Text, colVec(c.textPrimary));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, colVec(c.textMuted));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, px(4)));
    // The frame height includes the padding and font pushed above, so it must be read after them
    // for the field to sit in the middle of the box.
    const float fieldH = ImGui::GetFrameHeight();
    ImGui::SetCursorScreenPos(ImVec2(s0.x + px(44), (s0.y + s1.y - fieldH) / 2));
    // A one-time request. ImGui gives the focus to the next widget, so nothing may come between
    // this and the input field.
    if (_focusSearch) {
        _focusSearch = false;
        ImGui::SetKeyboardFocusHere();
        ImGui::SetNavCursorVisible(true);
    }
    if (inputText("##history-search", "Search your dictations...", _searchBuffer, fieldRight - (s0.x + px(44))))
        _state._onSearchChanged(_searchBuffer);
    accessEdit("Search your dictations", _searchBuffer, s0, s1, "history.search");
    probeCard("historyBar", ImVec2(left, top), ImVec2(right, top + barH));
    probeCardItem("historyBar", "search", s0, s1);
    probeCardItem("historyBar", "clearAll", c0, c1);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    popFont();
    if (hasText) {
        const ImVec2 x0(s1.x - px(38), s0.y + px(6)), x1(s1.x - px(6), s1.y - px(6));
        bool h = false;
        if (hitArea("##search-clear", x0, x1, &h)) {
            // Emptying the buffer in code isn't typing, so the state is told here. The change
            // still waits for the usual search pause.
            _searchBuffer.clear();
            _state._onSearchChanged(_searchBuffer);
        }
        accessItemAt(QUELVAR_ACCESS_BUTTON, "Clear search", x0, x1, 0, "history.searchClear");
        drawIcon(dl, icon::close, 18, ImVec2((x0.x + x1.x) / 2, (x0.y + x1.y) / 2), col(h ? c.textPrimary : c.textMuted));
    }
    // "Clear all" after the search: Tab reaches them left to right.
    bool clearHovered = false;
    if (hitArea("##clear-all", c0, c1, &clearHovered)) _state._handleClearAll();
    accessItem(QUELVAR_ACCESS_BUTTON, clearLabel, 0, "history.clearAll");
    if (armed) probe("history.clearAll.armed", c0, c1);
    dl->AddRectFilled(c0, c1, col(armed ? c.dangerSoft : (clearHovered ? c.surfaceAlt : c.surface)), px(12));
    dl->AddRect(c0, c1, col(armed ? c.danger : c.border), px(12), 0, px(1));
    drawIcon(dl, icon::deleteOutline, 18, ImVec2(c0.x + px(24), (c0.y + c1.y) / 2), col(c.danger));
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 14, ImVec2(c0.x + px(40), (c0.y + c1.y - cls.y) / 2), col(c.danger),
             clearLabel);

    // The status line, with a spinner while the first page loads.
    const float statusY = top + barH + px(14);
    const std::string status = _state.statusLine();
    drawText(dl, QUELVAR_FONT_MEDIUM, 13, ImVec2(left + px(2), statusY), col(c.textSecondary), status);
    accessText("##status", status, ImVec2(left, statusY), ImVec2(left + px(200), statusY + px(16)),
               accessOn() ? "history.status " + status : std::string());
    if (_state.loading()) spinner(dl, ImVec2(right - px(10), statusY + px(8)), px(7), col(c.accent), px(2));
    else if (_readyMs < 0 && _context.loop) _readyMs = _context.loop->now() - _openedAt;
    if (_readyMs >= 0) probeValue("history.readyMs", std::to_string(_readyMs));

    const float listTop = statusY + px(30);
    // The list reaches the area's right edge, past the cards, which leaves the side margin for the
    // scroll bar.
    const ImVec2 listSize(area.x + area.width - left, area.y + area.height - listTop);
    const auto& items = _state.items();

    // Waiting for the load to end keeps "No dictations yet" from flashing up before the first page
    // arrives.
    if (items.empty() && !_state.loading()) {
        // Empty state, centred.
        const bool searching = !_state.shownSearch().empty();
        const char* title = searching ? "No matches found" : "No dictations yet";
        const char* line = searching ? "Try searching with different keywords."
                                     : "Double-tap Caps Lock and start speaking. Your text will show up here.";
        // At 35% of the list's height but at least 120 down: taking px(n) as n, a height of 600
        // gives 210, while 200 would give 70 and so uses 120.
        const float cx = (left + right) / 2, cy = listTop + std::max(px(120), listSize.y * 0.35f);
        dl->AddCircleFilled(ImVec2(cx, cy), px(36), col(c.surfaceMuted), 48);
        drawIcon(dl, icon::history, 32, ImVec2(cx, cy), col(c.textMuted));
        const ImVec2 ts = textSize(QUELVAR_FONT_SEMIBOLD, 18, title);
        drawText(dl, QUELVAR_FONT_SEMIBOLD, 18, ImVec2(cx - ts.x / 2, cy + px(52)), col(c.textPrimary), title);
        const ImVec2 ls = textSize(QUELVAR_FONT_REGULAR, 14, line);
        drawText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(cx - ls.x / 2, cy + px(82)), col(c.textMuted), line);
        accessText("##empty-title", title, ImVec2(cx - ts.x / 2, cy + px(52)), ImVec2(cx + ts.x / 2, cy + px(76)),
                   searching ? "history.empty.search" : "history.empty");
        accessText("##empty-line", line, ImVec2(cx - ls.x / 2, cy + px(82)), ImVec2(cx + ls.x / 2, cy + px(82) + ls.y));
        // Leaves before BeginChild and accessBegin, so there is nothing to close here.
        return;
    }

    // The card list, scrolled on its own; only cards in view are drawn.
    ImGui::SetCursorScreenPos(ImVec2(left, listTop));
    // ImGui remembers scrolling by window id; a fresh id per view makes each visit start at the
    // top.
    const std::string listId = "##history-list-" + std::to_string(_instance);
    // The flattened flag lets keyboard navigation pass between the toolbar and the cards as if
    // they were in one window.
    ImGui::BeginChild(listId.c_str(), listSize, ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
    ImDrawList* ldl = ImGui::GetWindowDrawList();
    accessBegin("##list", QUELVAR_ACCESS_LIST, "Dictations", ImVec2(left, listTop),
                ImVec2(left + listSize.x, listTop + listSize.y), QUELVAR_ACCESS_SCROLLABLE, "history.list");
    const float cardW = right - left;
    const float pad = px(18);
    const float textW = cardW - 2 * pad;
    const float viewTop = ImGui::GetWindowPos().y, viewBottom = viewTop + listSize.y;
    // One instant for the whole frame, so all cards agree on what "Today" is.
    const std::int64_t nowMicros = datetime::nowMicros();
    // The cursor position already includes the scroll offset, so card positions are screen
    // positions and can be compared with the view's edges directly.
    float y = ImGui::GetCursorScreenPos().y;
    const float y0 = y;
    // Deleting inside the loop would shift the rows being walked, so the click is remembered and
    // handled at the end.
    std::string toDelete;
    const DictationItem* toCopy = nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
        const DictationItem& item = items[i];
        const auto& lines = layoutFor(item, textW);
        const float lineH = std::floor(px(15) * 1.4f);
        // Must add up to the same steps the drawing below takes. Taking px(n) as n, three lines of
        // 20 give 18 + 28 + 60 + 12 + 13 + 28 + 12 = 171: top margin, date row, text, gap, rule
        // with gap, footer, bottom margin.
        const float cardH = pad + px(20) + px(8) + lineH * float(lines.size()) + px(12) + px(1) + px(12) + px(28) + pad - px(6);
        const ImVec2 a(left, y), b(left + cardW, y + cardH);
        // A card that is partly in view still counts.
        if (b.y >= viewTop && a.y <= viewBottom) {
            // The widget names inside are the same on each card; the dictation's id keeps their
            // ImGui ids apart.
            ImGui::PushID(item.id().c_str());
            // What a screen reader says for the card and its icon buttons: the time the card shows.
            auto said = [&](std::string_view action) {
                // Skips building the text when nothing will read it.
                return accessOn() ? describedCardName(action, item.timestamp(), nowMicros) : std::string();
            };
            accessBegin("##card", QUELVAR_ACCESS_LIST_ITEM, said(""), a, b);
            ldl->AddRectFilled(a, b, col(c.surface), px(14));
            ldl->AddRect(a, b, col(c.border), px(14), 0, px(1));
            float cy = a.y + pad;
            drawIcon(ldl, icon::schedule, 16, ImVec2(a.x + pad + px(8), cy + px(9)), col(c.textMuted));
            drawText(ldl, QUELVAR_FONT_MEDIUM, 13, ImVec2(a.x + pad + px(22), cy + px(1)), col(c.textMuted),
                     formatCardDate(item.timestamp(), nowMicros));
            cy += px(28);
            // The selection colour is the accent with its top byte replaced by 0x4D: 0xFF3366CC
            // becomes 0x4D3366CC.
            selectableText(item.id(), QUELVAR_FONT_REGULAR, 15, item.text(), lines, ImVec2(a.x + pad, cy), textW,
                           col(c.textPrimary), col((c.accent & 0x00FFFFFF) | 0x4D000000));
            accessText("##text", item.text(), ImVec2(a.x + pad, cy), ImVec2(a.x + pad + textW, cy + lineH * float(lines.size())));
            cy += lineH * float(lines.size()) + px(12);
            ldl->AddLine(ImVec2(a.x + pad, cy), ImVec2(b.x - pad, cy), col(c.divider), px(1));
            cy += px(13);

            // Footer: length, words, speed; Copy and delete at the right.
            std::string facts[3] = {std::to_string(utf16Length(item.text())) + " chars",
                                    std::to_string(item.wordCount()) + " words",
                                    item.wpm() > 0 ? std::to_string(item.wpm()) + " wpm" : std::string()};
            float fx = a.x + pad;
            const float factsX = fx;
            for (const std::string& f : facts) {
                if (f.empty()) continue;
                // Past the left edge means a fact is already drawn, so a dot goes between the two
                // and none comes before the first.
                if (fx > a.x + pad) {
                    ldl->AddCircleFilled(ImVec2(fx + px(8), cy + px(14)), px(2), col(c.textMuted), 8);
                    fx += px(16);
                }
                const ImVec2 fs = textSize(QUELVAR_FONT_REGULAR, 13, f);
                drawText(ldl, QUELVAR_FONT_REGULAR, 13, ImVec2(fx, cy + px(14) - fs.y / 2), col(c.textMuted), f);
                fx += fs.x;
            }
            if (accessOn()) {
                std::string said;
                for (const std::string& f : facts)
                    if (!f.empty()) said += (said.empty() ? "" : ", ") + f;
                accessText("##facts", said, ImVec2(factsX, cy), ImVec2(fx, cy + px(28)));
            }
            // Placed from the right. Taking px(n) as n, a card ending at 800 has delete from 750
            // to 782 and Copy ending at 744.
            const ImVec2 d1(b.x - pad, cy + px(28)), d0(d1.x - px(32), cy);
            const ImVec2 cs = textSize(QUELVAR_FONT_SEMIBOLD, 13, "Copy");
            const ImVec2 k1(d0.x - px(6), d1.y), k0(k1.x - cs.x - px(40), cy);
            // Copy first: Tab reaches them left to right.
            bool kh = false;
            if (hitArea("##copy", k0, k1, &kh)) toCopy = &item;
            accessItem(QUELVAR_ACCESS_BUTTON, said("Copy"), 0,
                       i == 0 ? "history.card0.copy" : "");
            ldl->AddRectFilled(k0, k1, col(kh ? c.surfaceMuted : c.surfaceAlt), px(8));
            ldl->AddRect(k0, k1, col(c.border), px(8), 0, px(1));
            drawIcon(ldl, icon::copy, 15, ImVec2(k0.x + px(16), (k0.y + k1.y) / 2), col(c.textSecondary));
            drawText(ldl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(k0.x + px(30), (k0.y + k1.y - cs.y) / 2),
                     col(c.textSecondary), "Copy");
            bool dh = false;
            // Takes a copy of the id, so it outlives the row it came from.
            if (hitArea("##delete", d0, d1, &dh)) toDelete = item.id();
            tooltip("Delete");
            accessItem(QUELVAR_ACCESS_BUTTON, said("Delete"), 0,
                       i == 0 ? "history.card0.delete" : "");
            if (dh) ldl->AddRectFilled(d0, d1, col(c.dangerSoft), px(8));
            drawIcon(ldl, icon::deleteOutline, 18, ImVec2((d0.x + d1.x) / 2, (d0.y + d1.y) / 2),
                     col(dh ? c.danger : c.textMuted));
            if (i == 0) {
                probe("history.card0", a, b);
                probeCard("historyCard0", a, b);
                probeCardItem("historyCard0", "facts", ImVec2(factsX, cy), ImVec2(fx, cy + px(28)));
                probeCardItem("historyCard0", "copy", k0, k1);
                probeCardItem("historyCard0", "delete", d0, d1);
            }
            accessEnd();
            ImGui::PopID();
        }
        // Also runs for cards out of view; their space is what keeps the later cards and the
        // scroll range in place.
        y += cardH + px(10);
    }
    if (_state.hasMore()) {
        spinner(ldl, ImVec2((left + right) / 2, y + px(20)), px(9), col(c.accent), px(2.5f));
        // The spinner's row counts towards the scroll height, so it can be scrolled fully into
        // view.
        y += px(44);
    }
    // Reserve the list's height so ImGui scrolls over it.
    ImGui::SetCursorScreenPos(ImVec2(left, y0));
    ImGui::Dummy(ImVec2(cardW, std::max(1.0f, y - y0)));
    // These calls report on the current window, so they must come before EndChild.
    const float scroll = ImGui::GetScrollY(), maxScroll = ImGui::GetScrollMaxY();
    accessEnd();
    ImGui::EndChild();

    // A list shorter than its view cannot be scrolled: it asks for more at once.
    if (scroll != _lastScroll || maxScroll != _lastMax || maxScroll <= 0) {
        _lastScroll = scroll;
        _lastMax = maxScroll;
        _state._onScroll(scroll, maxScroll);
    }
    // Copy comes before delete because toCopy points into the list, and erasing a row moves the
    // ones after it.
    if (toCopy) _state._copyItem(*toCopy);
    if (!toDelete.empty()) _state._deleteItem(toDelete);
}

}  // namespace quelvar
