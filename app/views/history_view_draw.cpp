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

using namespace ui;

namespace {

// Lengths in logical pixels (px() scales them to the screen).

// The toolbar: the search box and "Clear all" on one row.
constexpr float kToolbarTop = 4;
constexpr float kToolbarHeight = 44;
constexpr float kToolbarRounding = 12;
constexpr float kToolbarGap = 12;          // between the search box and "Clear all"
constexpr float kBarIconCentre = 24;       // the icons' centres from their boxes' left
constexpr float kSearchFieldLeft = 44;
constexpr float kSearchFieldRight = 14;
constexpr float kSearchClearSize = 32;     // the clear-search button, inset in the box
constexpr float kSearchClearInset = 6;
constexpr float kSearchClearRoom = 40;     // the field's right margin while the button shows
constexpr float kClearLabelLeft = 40;
constexpr float kClearLabelRight = 12;

// The status line under it.
constexpr float kStatusTop = 14;           // below the toolbar
constexpr float kStatusLeft = 2;
constexpr float kStatusHeight = 30;        // the line and the gap to the list
constexpr float kStatusSpinnerRoom = 24;   // at the line's right while loading
constexpr float kStatusSpinnerRight = 10;  // its centre from the right edge

// A card: the date, the text, a divider, the footer (facts, Copy, delete).
constexpr float kCardPadding = 18;
constexpr float kCardBottomPadding = 12;
constexpr float kCardGap = 10;
constexpr float kCardRounding = 14;
constexpr float kDateRowHeight = 28;
constexpr float kDateIconCentre = 8, kDateLeft = 22;
constexpr float kTextSize = 15;
constexpr float kTextLineSpacing = 1.4f;
constexpr float kTextBottomGap = 12;       // between the text and the divider
constexpr float kFooterTop = 13;           // from the divider to the footer
constexpr float kFooterHeight = 28;
constexpr float kFactGap = 16;             // between facts, a dot in its middle
constexpr float kDeleteWidth = 32;
constexpr float kButtonGap = 6;
constexpr float kCopyIconCentre = 16, kCopyLabelLeft = 30, kCopyLabelRight = 10;
constexpr float kMoreRowHeight = 44;       // the spinner below the last card while more can load
constexpr float kMoreSpinnerTop = 20;      // its centre from the row's top

// The empty state, centred in the list's room.
constexpr float kEmptyMinTop = 120;
constexpr float kEmptyTopShare = 0.35f;
constexpr float kEmptyBadgeRadius = 36;
constexpr float kEmptyTitleTop = 52;       // from the badge's centre
constexpr float kEmptyTitleHeight = 24;
constexpr float kEmptyLineTop = 82;
constexpr float kEmptyLineHeight = 20;
constexpr int kEmptyLines = 2;

// Counts the views built, so that each gets its own list id.
int g_visits = 0;

// Wrapped lines of each card's text, kept while the width stays.
struct CardLayout {
    float width = 0;
    std::vector<TextLine> lines;
    // The footer's facts: length, words, speed (counted once: each walks the whole text).
    bool counted = false;
    std::string facts[3];
};
std::map<std::string, CardLayout> g_layouts;

const CardLayout& layoutFor(const DictationItem& item, float width) {
    CardLayout& l = g_layouts[item.id()];
    if (l.width != width || l.lines.empty()) {
        l.width = width;
        l.lines = wrapLines(QUELVAR_FONT_REGULAR, kTextSize, item.text(), width);
    }
    if (!l.counted) {
        const int words = item.wordCount();
        const int wpm = DictationItem::wordsPerMinute(words, item.durationMs());
        l.facts[0] = std::to_string(utf16Length(item.text())) + " chars";
        l.facts[1] = std::to_string(words) + " words";
        l.facts[2] = wpm > 0 ? std::to_string(wpm) + " wpm" : std::string();
        l.counted = true;
    }
    return l;
}

float textLineHeight() { return std::floor(px(kTextSize) * kTextLineSpacing); }

// A card's height for its text's wrapped lines.
float cardHeight(size_t lines) {
    return px(kCardPadding + kDateRowHeight) + textLineHeight() * float(lines) +
           px(kTextBottomGap + kFooterTop + kFooterHeight + kCardBottomPadding);
}

// What the user did to a card in this frame.
struct CardActions {
    const DictationItem* copy = nullptr;
    std::string remove;
};

// The footer's facts from `x`, centred on `midY`: length, words, speed.
// Returns their right edge.
float drawFacts(ImDrawList* dl, const AppColors& c, const std::string (&facts)[3], float x, float midY) {
    const float left = x;
    std::string said;
    for (const std::string& f : facts) {
        if (f.empty()) continue;
        if (x > left) {
            dl->AddCircleFilled(ImVec2(x + px(kFactGap) / 2, midY), px(2), col(c.textMuted), 8);
            x += px(kFactGap);
        }
        const ImVec2 fs = textSize(QUELVAR_FONT_REGULAR, 13, f);
        drawText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(x, midY - fs.y / 2), col(c.textMuted), f);
        x += fs.x;
        said += (said.empty() ? "" : ", ") + f;
    }
    if (accessOn())
        accessText("##facts", said, ImVec2(left, midY - px(kFooterHeight) / 2), ImVec2(x, midY + px(kFooterHeight) / 2));
    return x;
}

// One card at `a`, `width` wide and `height` tall (cardHeight of `lines`).
void drawCard(ImDrawList* dl, const AppColors& c, const DictationItem& item, size_t index,
              const CardLayout& layout, ImVec2 a, float width, float height, std::int64_t nowMicros,
              CardActions& actions) {
    const std::vector<TextLine>& lines = layout.lines;
    const ImVec2 b(a.x + width, a.y + height);
    const float pad = px(kCardPadding), textW = width - 2 * pad;
    // What a screen reader says for the card and its icon buttons: the time the card shows.
    auto said = [&](std::string_view action) {
        return accessOn() ? describedCardName(action, item.timestamp(), nowMicros) : std::string();
    };
    accessBegin("##card", QUELVAR_ACCESS_LIST_ITEM, said(""), a, b);
    dl->AddRectFilled(a, b, col(c.surface), px(kCardRounding));
    dl->AddRect(a, b, col(c.border), px(kCardRounding), 0, px(1));
    float y = a.y + pad;
    drawIcon(dl, icon::schedule, 16, ImVec2(a.x + pad + px(kDateIconCentre), y + px(9)), col(c.textMuted));
    drawFitText(dl, QUELVAR_FONT_MEDIUM, 13, ImVec2(a.x + pad + px(kDateLeft), y + px(1)), col(c.textMuted),
                formatCardDate(item.timestamp(), nowMicros), textW - px(kDateLeft));
    y += px(kDateRowHeight);
    const float textH = textLineHeight() * float(lines.size());
    selectableText(item.id(), QUELVAR_FONT_REGULAR, kTextSize, item.text(), lines, ImVec2(a.x + pad, y), textW,
                   col(c.textPrimary), col((c.accent & 0x00FFFFFF) | 0x4D000000));
    accessText("##text", item.text(), ImVec2(a.x + pad, y), ImVec2(a.x + pad + textW, y + textH));
    y += textH + px(kTextBottomGap);
    dl->AddLine(ImVec2(a.x + pad, y), ImVec2(b.x - pad, y), col(c.divider), px(1));
    y += px(kFooterTop);

    // Footer: the facts; Copy and delete at the right.
    const float footerBottom = y + px(kFooterHeight), midY = (y + footerBottom) / 2;
    const float factsX = a.x + pad;
    const float factsEnd = drawFacts(dl, c, layout.facts, factsX, midY);
    const ImVec2 d1(b.x - pad, footerBottom), d0(d1.x - px(kDeleteWidth), y);
    const ImVec2 cs = textSize(QUELVAR_FONT_SEMIBOLD, 13, "Copy");
    const ImVec2 k1(d0.x - px(kButtonGap), footerBottom), k0(k1.x - cs.x - px(kCopyLabelLeft + kCopyLabelRight), y);
    // Copy first: Tab reaches them left to right.
    bool kh = false;
    if (hitArea("##copy", k0, k1, &kh)) actions.copy = &item;
    accessItem(QUELVAR_ACCESS_BUTTON, said("Copy"), 0, index == 0 ? "history.card0.copy" : "");
    dl->AddRectFilled(k0, k1, col(kh ? c.surfaceMuted : c.surfaceAlt), px(8));
    dl->AddRect(k0, k1, col(c.border), px(8), 0, px(1));
    drawIcon(dl, icon::copy, 15, ImVec2(k0.x + px(kCopyIconCentre), midY), col(c.textSecondary));
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(k0.x + px(kCopyLabelLeft), midY - cs.y / 2), col(c.textSecondary),
             "Copy");
    bool dh = false;
    if (hitArea("##delete", d0, d1, &dh)) actions.remove = item.id();
    tooltip("Delete");
    accessItem(QUELVAR_ACCESS_BUTTON, said("Delete"), 0, index == 0 ? "history.card0.delete" : "");
    if (dh) dl->AddRectFilled(d0, d1, col(c.dangerSoft), px(8));
    drawIcon(dl, icon::deleteOutline, 18, ImVec2((d0.x + d1.x) / 2, midY), col(dh ? c.danger : c.textMuted));
    if (index == 0) {
        probe("history.card0", a, b);
        probeCard("historyCard0", a, b);
        probeCardItem("historyCard0", "facts", ImVec2(factsX, y), ImVec2(factsEnd, footerBottom));
        probeCardItem("historyCard0", "copy", k0, k1);
        probeCardItem("historyCard0", "delete", d0, d1);
    }
    accessEnd();
}

}  // namespace

HistoryView::HistoryView(PageContext context)
    : _context(std::move(context)), _state(_context), _instance(++g_visits) {
    g_layouts.clear();
    _openedAt = _context.loop ? _context.loop->now() : 0;
}

void HistoryView::draw(const AppColors& c, const PageArea& area) {
    const float left = area.x + px(layout::kPageMargin), right = area.x + area.width - px(layout::kPageMargin);
    float y = area.y + px(kToolbarTop);
    y += _drawToolbar(c, left, y, right - left);
    y += _drawStatusLine(c, left, y, right - left);
    // The list reaches the area's right edge: its scroll bar sits in the margin.
    const ImVec2 listSize(area.x + area.width - left, area.y + area.height - y);
    if (_state.items().empty() && !_state.loading()) _drawEmptyState(c, left, y, right - left, listSize.y);
    else _drawList(c, left, y, listSize.x, listSize.y, right - left);
}

float HistoryView::_drawToolbar(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float right = x + width, bottom = y + px(kToolbarHeight);
    const bool armed = _state.clearArmed();
    const char* clearLabel = armed ? "Click again to confirm" : "Clear all";
    const ImVec2 cls = textSize(QUELVAR_FONT_SEMIBOLD, 14, clearLabel);
    const ImVec2 c1(right, bottom), c0(right - cls.x - px(kClearLabelLeft + kClearLabelRight), y);
    const ImVec2 s0(x, y), s1(c0.x - px(kToolbarGap), bottom);
    _drawSearchBox(c, s0.x, s0.y, s1.x - s0.x);
    probeCard("historyBar", ImVec2(x, y), ImVec2(right, bottom));
    probeCardItem("historyBar", "search", s0, s1);
    probeCardItem("historyBar", "clearAll", c0, c1);

    // "Clear all" after the search: Tab reaches them left to right.
    bool clearHovered = false;
    if (hitArea("##clear-all", c0, c1, &clearHovered)) _state._handleClearAll();
    accessItem(QUELVAR_ACCESS_BUTTON, clearLabel, 0, "history.clearAll");
    if (armed) probe("history.clearAll.armed", c0, c1);
    dl->AddRectFilled(c0, c1, col(armed ? c.dangerSoft : (clearHovered ? c.surfaceAlt : c.surface)), px(kToolbarRounding));
    dl->AddRect(c0, c1, col(armed ? c.danger : c.border), px(kToolbarRounding), 0, px(1));
    drawIcon(dl, icon::deleteOutline, 18, ImVec2(c0.x + px(kBarIconCentre), (c0.y + c1.y) / 2), col(c.danger));
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 14, ImVec2(c0.x + px(kClearLabelLeft), (c0.y + c1.y - cls.y) / 2), col(c.danger),
             clearLabel);
    return bottom - y;
}

void HistoryView::_drawSearchBox(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 s0(x, y), s1(x + width, y + px(kToolbarHeight));
    dl->AddRectFilled(s0, s1, col(c.surface), px(kToolbarRounding));
    const bool searchFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) && ImGui::GetIO().WantTextInput;
    dl->AddRect(s0, s1, col(searchFocused ? c.accent : c.border), px(kToolbarRounding), 0, px(1));
    drawIcon(dl, icon::search, 20, ImVec2(s0.x + px(kBarIconCentre), (s0.y + s1.y) / 2), col(c.textMuted));
    const bool hasText = !_searchBuffer.empty();
    const float fieldLeft = s0.x + px(kSearchFieldLeft);
    const float fieldRight = s1.x - px(hasText ? kSearchClearRoom : kSearchFieldRight);
    pushFont(QUELVAR_FONT_REGULAR, 15);
    ImGui::PushStyleColor(ImGuiCol_Text, colVec(c.textPrimary));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, colVec(c.textMuted));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, px(4)));
    const float fieldH = ImGui::GetFrameHeight();
    ImGui::SetCursorScreenPos(ImVec2(fieldLeft, (s0.y + s1.y - fieldH) / 2));
    if (_focusSearch) {
        _focusSearch = false;
        ImGui::SetKeyboardFocusHere();
        ImGui::SetNavCursorVisible(true);
    }
    if (inputText("##history-search", "Search your dictations...", _searchBuffer, fieldRight - fieldLeft))
        _state._onSearchChanged(_searchBuffer);
    accessEdit("Search your dictations", _searchBuffer, s0, s1, "history.search");
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    popFont();
    if (!hasText) return;
    const ImVec2 x1(s1.x - px(kSearchClearInset), s1.y - px(kSearchClearInset));
    const ImVec2 x0(x1.x - px(kSearchClearSize), s0.y + px(kSearchClearInset));
    bool h = false;
    if (hitArea("##search-clear", x0, x1, &h)) {
        _searchBuffer.clear();
        _state._onSearchChanged(_searchBuffer);
    }
    accessItemAt(QUELVAR_ACCESS_BUTTON, "Clear search", x0, x1, 0, "history.searchClear");
    drawIcon(dl, icon::close, 18, ImVec2((x0.x + x1.x) / 2, (x0.y + x1.y) / 2), col(h ? c.textPrimary : c.textMuted));
}

// The status line, with a spinner while the first page loads.
float HistoryView::_drawStatusLine(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float top = y + px(kStatusTop);
    const std::string status = _state.statusLine();
    const ImVec2 size = drawFitText(dl, QUELVAR_FONT_MEDIUM, 13, ImVec2(x + px(kStatusLeft), top), col(c.textSecondary),
                                    status, width - px(kStatusLeft + kStatusSpinnerRoom));
    accessText("##status", status, ImVec2(x, top), ImVec2(x + px(kStatusLeft) + size.x, top + size.y),
               accessOn() ? "history.status " + status : std::string());
    if (_state.loading())
        spinner(dl, ImVec2(x + width - px(kStatusSpinnerRight), top + px(8)), px(7), col(c.accent), px(2));
    else if (_readyMs < 0 && _context.loop) _readyMs = _context.loop->now() - _openedAt;
    if (_readyMs >= 0) probeValue("history.readyMs", std::to_string(_readyMs));
    return px(kStatusTop + kStatusHeight);
}

// No dictations, or none matching the search: a badge, a title and a line, centred.
void HistoryView::_drawEmptyState(const AppColors& c, float x, float y, float width, float height) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const bool searching = !_state.shownSearch().empty();
    const char* title = searching ? "No matches found" : "No dictations yet";
    const char* line = searching ? "Try searching with different keywords."
                                 : "Double-tap Caps Lock and start speaking. Your text will show up here.";
    const float cx = x + width / 2, cy = y + std::max(px(kEmptyMinTop), height * kEmptyTopShare);
    dl->AddCircleFilled(ImVec2(cx, cy), px(kEmptyBadgeRadius), col(c.surfaceMuted), 48);
    drawIcon(dl, icon::history, 32, ImVec2(cx, cy), col(c.textMuted));
    const std::string shownTitle = ellipsize(QUELVAR_FONT_SEMIBOLD, 18, title, width);
    const ImVec2 ts = textSize(QUELVAR_FONT_SEMIBOLD, 18, shownTitle);
    const float titleY = cy + px(kEmptyTitleTop);
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 18, ImVec2(cx - ts.x / 2, titleY), col(c.textPrimary), shownTitle);
    accessText("##empty-title", title, ImVec2(cx - ts.x / 2, titleY), ImVec2(cx + ts.x / 2, titleY + px(kEmptyTitleHeight)),
               searching ? "history.empty.search" : "history.empty");
    // The line wraps (centred) where the page is too narrow for it.
    float ly = cy + px(kEmptyLineTop), bottom = ly, widest = 0;
    for (const std::string& part : wrapText(QUELVAR_FONT_REGULAR, 14, line, width, kEmptyLines)) {
        const ImVec2 ls = textSize(QUELVAR_FONT_REGULAR, 14, part);
        drawText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(cx - ls.x / 2, ly), col(c.textMuted), part);
        widest = std::max(widest, ls.x);
        bottom = ly + ls.y;
        ly += px(kEmptyLineHeight);
    }
    accessText("##empty-line", line, ImVec2(cx - widest / 2, cy + px(kEmptyLineTop)), ImVec2(cx + widest / 2, bottom));
}

// The card list, scrolled on its own; only cards in view are drawn.
void HistoryView::_drawList(const AppColors& c, float x, float top, float width, float height, float cardWidth) {
    const ImVec2 origin(x, top), size(width, height);
    const auto& items = _state.items();
    ImGui::SetCursorScreenPos(origin);
    const std::string listId = "##history-list-" + std::to_string(_instance);
    ImGui::BeginChild(listId.c_str(), size, ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    accessBegin("##list", QUELVAR_ACCESS_LIST, "Dictations", origin, ImVec2(origin.x + size.x, origin.y + size.y),
                QUELVAR_ACCESS_SCROLLABLE, "history.list");
    const float textW = cardWidth - 2 * px(kCardPadding);
    const float viewTop = ImGui::GetWindowPos().y, viewBottom = viewTop + size.y;
    const std::int64_t nowMicros = datetime::nowMicros();
    // The cards' top moves with the list's scroll.
    const float y0 = ImGui::GetCursorScreenPos().y;
    float y = y0;
    CardActions actions;
    for (size_t i = 0; i < items.size(); ++i) {
        const CardLayout& layout = layoutFor(items[i], textW);
        const float height = cardHeight(layout.lines.size());
        if (y + height >= viewTop && y <= viewBottom) {
            ImGui::PushID(items[i].id().c_str());
            drawCard(dl, c, items[i], i, layout, ImVec2(origin.x, y), cardWidth, height, nowMicros, actions);
            ImGui::PopID();
        }
        y += height + px(kCardGap);
    }
    if (_state.hasMore()) {
        spinner(dl, ImVec2(origin.x + cardWidth / 2, y + px(kMoreSpinnerTop)), px(9), col(c.accent), px(2.5f));
        y += px(kMoreRowHeight);
    }
    // Reserve the list's height so ImGui scrolls over it.
    ImGui::SetCursorScreenPos(ImVec2(origin.x, y0));
    ImGui::Dummy(ImVec2(cardWidth, std::max(1.0f, y - y0)));
    const float scroll = ImGui::GetScrollY(), maxScroll = ImGui::GetScrollMaxY();
    accessEnd();
    ImGui::EndChild();

    // A list shorter than its view cannot be scrolled: it asks for more at once.
    if (scroll != _lastScroll || maxScroll != _lastMax || maxScroll <= 0) {
        _lastScroll = scroll;
        _lastMax = maxScroll;
        _state._onScroll(scroll, maxScroll);
    }
    if (actions.copy) _state._copyItem(*actions.copy);
    if (!actions.remove.empty()) _state._deleteItem(actions.remove);
}

}  // namespace quelvar
