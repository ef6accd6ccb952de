/*
 * Draws the settings page and its factory-reset dialog anew each frame with Dear ImGui, from the
 * state's fields. The helpers lay out a row's text and control, register click areas with
 * accessibility entries, and return what was clicked; draw() turns that answer into a call on the
 * state, which does the work. The section cards are stacked by one running y, which also yields
 * the anchors that the sub-navigation scrolls to and the page's scroll height. The card name and
 * text counter shared by the helpers are set when a card starts, so rows have to be drawn after
 * their section() call.
 */
#include <algorithm>
#include <cmath>

#include "core/frame_request.h"
#include "components/layout_parts.h"
#include "services/dictation_controller.h"
#include "views/page_parts.h"
#include "views/settings_options.h"
#include "views/settings_view.h"

namespace quelvar {

using namespace views;
using namespace views::settings;
using ui::px;

namespace {

namespace icon {
// The values lie in Unicode's private use area (U+E000 to U+F8FF), so they stand for a picture
// only in an icon font; pass them to drawIcon, not into label text.
constexpr char32_t tune = 0xE429, palette = 0xE40A, keyboard = 0xE312, storage = 0xE1DB, download = 0xE2C4,
                   table = 0xE265, upload = 0xE2C6, restart = 0xF053, logout = 0xE9BA, sweep = 0xF0FF,
                   checkCircle = 0xE86C, radioOff = 0xE836, close = 0xE5CD, expand = 0xE5CF;
}

// The sizes here are logical pixels. Convert them with px() where they meet screen coordinates,
// which are already scaled.
constexpr float kNavWidth = 170;
// Below this page width the section list keeps only its icons (each names
// its section in a tooltip), leaving the settings' rows the room.
constexpr float kCompactNavBelow = 760;
constexpr float kCompactNavWidth = 44;
// Each card's height is computed from this before its rows are drawn, and the controls are centred
// on half of it. A new row therefore also needs its share in the card's bodyHeight and in the y
// that follows the card.
constexpr float kRowHeight = 74;

// The section card being drawn, for the layout probe (empty outside the cards).
std::string g_card;
// Numbers the text blocks within a card as text0, text1 and so on. It restarts at 0 with each
// card, so a name is unique only together with g_card.
int g_texts = 0;
// Reports nothing while g_card is empty, so the helpers can also be used outside a card.
void probeItem(const std::string& name, ImVec2 a, ImVec2 b) {
    if (!g_card.empty()) ui::probeCardItem(g_card.c_str(), name, a, b);
}

// Positions are screen pixels, already scaled. The caller moves y down by one row height between
// rows and keeps the other members for the whole card. c is a reference, so a Row must not outlive
// the colours passed to draw().
struct Row {
    ImDrawList* dl;
    const AppColors& c;
    float x, right;  // the card's inner edges
    float y;         // the row's top
};

// Label over description at the left; returns the control's right edge and centre line.
void rowText(const Row& r, const char* label, const std::string& description, float controlWidth) {
    // The text gets what the control leaves, less a gap of 24. At scale 1, with 500 between the
    // card's edges and a switch of 44, that is 500 - 44 - 24 = 432. The floor of 80 keeps the
    // width positive in a very narrow card, where text may then run under the control.
    const float textW = std::max(px(80), r.right - r.x - controlWidth - px(24));
    ui::drawText(r.dl, QUELVAR_FONT_SEMIBOLD, 14, ImVec2(r.x, r.y + px(16)), argb(r.c.textPrimary),
                 ui::ellipsize(QUELVAR_FONT_SEMIBOLD, 14, label, textW));
    // Two lines are the most a row can hold: they start 38 below its top and advance by 16 each,
    // so the second ends at 70 of the row's 74.
    const auto lines = ui::wrapText(QUELVAR_FONT_REGULAR, 12.5f, description, textW, 2);
    float ly = r.y + px(38);
    float widest = ui::textSize(QUELVAR_FONT_SEMIBOLD, 14, ui::ellipsize(QUELVAR_FONT_SEMIBOLD, 14, label, textW)).x;
    for (const auto& line : lines) {
        ui::drawText(r.dl, QUELVAR_FONT_REGULAR, 12.5f, ImVec2(r.x, ly), argb(r.c.textMuted), line);
        widest = std::max(widest, ui::textSize(QUELVAR_FONT_REGULAR, 12.5f, line).x);
        ly += px(16);
    }
    // The reported box is as wide as the widest piece really drawn, not the width allowed, and ly
    // has already moved past the last line. It therefore encloses the visible text only.
    probeItem("text" + std::to_string(g_texts++), ImVec2(r.x, r.y + px(16)), ImVec2(r.x + widest, ly));
    // The label names the row's control; the description is read beside it.
    ui::accessText(label, description, ImVec2(r.x, r.y + px(38)), ImVec2(r.x + widest, ly));
}

void divider(const Row& r) { r.dl->AddLine(ImVec2(r.x, r.y), ImVec2(r.right, r.y), argb(r.c.divider), px(1)); }

// A switch at the right end of the row; true when clicked.
bool switchControl(const Row& r, const char* id, const char* label, bool on) {
    // Centred in the row: at scale 1 the switch spans 25 to 49 of the 74 pixels. The knob's centre
    // is 12 from either end, and its radius of 9 leaves a rim of 3.
    const ImVec2 a(r.right - px(44), r.y + px(kRowHeight / 2) - px(12)), b(r.right, a.y + px(24));
    const bool clicked = ui::hitArea(id, a, b);
    ui::accessItem(QUELVAR_ACCESS_TOGGLE, label, on ? QUELVAR_ACCESS_CHECKED : 0, id);
    probeItem(id, a, b);
    r.dl->AddRectFilled(a, b, argb(on ? r.c.successSoft : r.c.toggleOff), px(12));
    const float kx = on ? b.x - px(12) : a.x + px(12);
    r.dl->AddCircleFilled(ImVec2(kx, (a.y + b.y) / 2), px(9), argb(on ? r.c.success : 0xFFFFFFFF), 24);
    return clicked;
}

// A closed dropdown box; true when clicked.
bool dropdownBox(const Row& r, const char* id, const char* label, const char* popupId, float width,
                 const std::string& value, std::uint32_t dot = 0, const char* tag = nullptr) {
    // The box is 36 high around the row's centre, so at scale 1 it ends 55 below the row's top.
    // The callers place the popup at 57, which leaves a gap of 2; change both together.
    const ImVec2 a(r.right - width, r.y + px(kRowHeight / 2) - px(18)), b(r.right, a.y + px(36));
    bool hovered = false;
    const bool clicked = ui::hitArea(id, a, b, &hovered);
    // Whether the list is open is asked of ImGui rather than kept here, so popupId has to be the
    // same string that the caller gives to OpenPopup and dropdownMenu.
    ui::accessCombo(label, value, ImGui::IsPopupOpen(popupId), a, b, id);
    probeItem(id, a, b);
    r.dl->AddRectFilled(a, b, argb(r.c.surfaceAlt), px(10));
    r.dl->AddRect(a, b, argb(hovered ? r.c.accent : r.c.border), px(10), 0, px(1));
    float x = a.x + px(12);
    if (dot) {
        r.dl->AddCircleFilled(ImVec2(x + px(4), (a.y + b.y) / 2), px(4), argb(dot), 12);
        x += px(14);
    }
    // The value is cut with an ellipsis where the box is too narrow for it and its tag.
    const float tw = tag ? ui::textSize(QUELVAR_FONT_SEMIBOLD, 10, tag).x + px(12) : 0;
    // The value has priority over the tag, which goes when less than 60 would remain for the
    // value. With a dot the text starts at 26, and 32 are kept for the arrow: a box of 300 and a
    // tag of 90 leave 300 - 32 - 26 - 90 - 8 = 144, so the tag stays; a box of 180 leaves 24, so
    // it is dropped.
    if (tag && b.x - px(32) - x - tw - px(8) < px(60)) tag = nullptr;  // too narrow: the value alone
    const float room = b.x - px(32) - x - (tag ? tw + px(8) : 0);
    // Advances by the size of the text as drawn, so the tag follows directly after the value even
    // when that was shortened.
    x += ui::drawFitText(r.dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(x, a.y + px(9)), argb(r.c.textPrimary), value, room).x +
         px(8);
    if (tag) {
        r.dl->AddRectFilled(ImVec2(x, a.y + px(10)), ImVec2(x + tw, a.y + px(26)), argb(r.c.successSoft), px(8));
        ui::drawText(r.dl, QUELVAR_FONT_SEMIBOLD, 10, ImVec2(x + px(6), a.y + px(11)), argb(r.c.success), tag);
    }
    ui::drawIcon(r.dl, icon::expand, 18, ImVec2(b.x - px(16), (a.y + b.y) / 2), argb(r.c.textSecondary));
    return clicked;
}

// A popup list under the dropdown `id`; returns the chosen index or -1.
int dropdownMenu(const char* popupId, const char* label, const AppColors& c, const std::vector<std::string>& items,
                 int current, float width, bool engineStyle) {
    // Called in every frame, whether the list is open or not. The result is -1 in all frames but
    // the one in which an item is clicked, so the caller applies a choice once.
    int chosen = -1;
    ImGui::PushStyleColor(ImGuiCol_PopupBg, ui::colVec(c.surface));
    ImGui::PushStyleColor(ImGuiCol_Border, ui::colVec(c.border));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, px(10));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(6), px(6)));
    // A height of 0 lets ImGui fit the popup to its content. BeginPopup uses up the pending size,
    // and the position set by the caller, even when the popup is closed, so neither reaches a
    // later window.
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    if (ImGui::BeginPopup(popupId)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        ui::accessBegin("##list", QUELVAR_ACCESS_LIST, label, ImGui::GetWindowPos(),
                        ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                               ImGui::GetWindowPos().y + ImGui::GetWindowHeight()));
        for (int i = 0; i < int(items.size()); ++i) {
            // The item is narrower than the popup by 12, the window padding of 6 on both sides.
            const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + width - px(12), a.y + px(36));
            bool hovered = false;
            const std::string id = "##item" + std::to_string(i);
            if (ui::hitArea(id.c_str(), a, b, &hovered)) chosen = i;
            // A current that is outside the list, such as items.size() for a stored text that
            // matches no option, simply leaves no item marked.
            const bool sel = i == current;
            ui::accessItem(QUELVAR_ACCESS_LIST_ITEM, items[i], sel ? QUELVAR_ACCESS_SELECTED : 0,
                           "settings.option." + items[i]);
            // The engine list marks its choice with an accent frame. The plain lists use one muted
            // fill for both the hovered and the chosen item, and there the bold text tells them
            // apart.
            if (sel && engineStyle) {
                dl->AddRectFilled(a, b, argb(c.accentSoft), px(8));
                dl->AddRect(a, b, argb(c.accent), px(8), 0, px(1));
            } else if (hovered || sel) {
                dl->AddRectFilled(a, b, argb(c.surfaceMuted), px(8));
            }
            float x = a.x + px(10);
            if (engineStyle) {
                ui::drawIcon(dl, sel ? icon::checkCircle : icon::radioOff, 18, ImVec2(x + px(9), a.y + px(18)),
                             argb(sel ? c.accent : c.textSecondary));
                x += px(26);
            }
            const int weight = sel ? QUELVAR_FONT_BOLD : QUELVAR_FONT_REGULAR;
            ui::drawText(dl, weight, 13, ImVec2(x, a.y + px(9)), argb(sel && engineStyle ? c.accentText : c.textPrimary),
                         items[i]);
            if (engineStyle) {
                x += ui::textSize(weight, 13, items[i]).x + px(8);
                const char* tag = "Multi-Language";
                const float tw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 10, tag).x + px(12);
                dl->AddRectFilled(ImVec2(x, a.y + px(10)), ImVec2(x + tw, a.y + px(26)), argb(c.successSoft), px(8));
                ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 10, ImVec2(x + px(6), a.y + px(11)), argb(c.success), tag);
            }
            ImGui::SetCursorScreenPos(ImVec2(a.x, b.y + px(2)));
        }
        // Moving the cursor submits no item, so it does not by itself enlarge the window. This
        // tiny item ends the content at the last cursor position, and the automatic height is
        // measured up to it.
        ImGui::Dummy(ImVec2(1, 1));
        ui::accessEnd();
        // Closing waits until the loop is done, so the list is drawn whole in the frame of the
        // click. The call has to stand between BeginPopup and EndPopup, because it acts on the
        // popup being built.
        if (chosen >= 0) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // The styles were pushed before the popup was tested, so they are popped outside the if as
    // well. The counts must match the two variables and two colours pushed above.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    return chosen;
}

// A button with an icon and a label; true when clicked.
bool iconButton(ImDrawList* dl, const AppColors& c, const char* id, ImVec2 a, float width, char32_t glyph,
                const char* label, std::uint32_t labelColor, std::uint32_t fill, std::uint32_t outline,
                bool busy = false) {
    const ImVec2 b(a.x + width, a.y + px(36));
    bool hovered = false;
    // A busy button keeps its click area and its hover look but reports no click, so an action
    // cannot be started a second time from it.
    const bool clicked = ui::hitArea(id, a, b, &hovered) && !busy;
    ui::accessItemAt(QUELVAR_ACCESS_BUTTON, label, a, b, busy ? QUELVAR_ACCESS_DISABLED : 0, id);
    probeItem(id, a, b);
    dl->AddRectFilled(a, b, argb(hovered ? mixArgb(fill, c.surfaceMuted, 0.5f) : fill), px(10));
    dl->AddRect(a, b, argb(outline), px(10), 0, px(1));
    const float lw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, label).x;
    // Centres icon and label as one group, with 24 given to the icon and its gap. In a button of
    // 136 with a label of 80, the group starts at (136 - 80 - 24) / 2 = 16, the icon is centred at
    // 24 and the label starts at 40.
    const float x = a.x + (width - lw - px(24)) / 2;
    if (busy) ui::spinner(dl, ImVec2(x + px(8), a.y + px(18)), px(7), argb(labelColor), px(2));
    else ui::drawIcon(dl, glyph, 17, ImVec2(x + px(8), a.y + px(18)), argb(labelColor));
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(x + px(24), a.y + px(9)), argb(labelColor), label);
    return clicked;
}

// A theme tile: a miniature of the theme in its own colours.
bool themeTile(ImDrawList* dl, const AppColors& c, const char* id, ImVec2 a, float width, const AppColors& theme,
               const char* name, bool selected) {
    // b is the lower corner of the miniature alone. The name stands under it, so the click area
    // reaches 26 further down and a click on the name selects the theme too.
    const ImVec2 b(a.x + width, a.y + px(92));
    const bool clicked = ui::hitArea(id, a, ImVec2(b.x, b.y + px(26)));
    ui::accessItemAt(QUELVAR_ACCESS_LIST_ITEM, name, a, b, selected ? QUELVAR_ACCESS_SELECTED : 0, id);
    probeItem(id, a, ImVec2(b.x, b.y + px(26)));
    if (selected) ui::shadow(dl, a, b, px(12), argb(c.accentSoft), px(6));
    // The miniature is painted from theme, while its outline, glow and name use the page's colours
    // c. Both tiles thus keep their look whichever theme is active, and the selection mark fits
    // the page.
    dl->AddRectFilled(a, b, argb(theme.background), px(12));
    dl->AddRectFilled(ImVec2(a.x + px(1), a.y + px(1)), ImVec2(a.x + px(34), b.y - px(1)), argb(theme.surface), px(11),
                      ImDrawFlags_RoundCornersLeft);
    dl->AddLine(ImVec2(a.x + px(34), a.y + px(1)), ImVec2(a.x + px(34), b.y - px(1)), argb(theme.border), px(1));
    dl->AddRectFilled(ImVec2(a.x + px(46), a.y + px(16)), ImVec2(b.x - px(14), a.y + px(28)), argb(theme.surface), px(4));
    // The accent bar takes 60 percent of the space that the bar above it fills. For a tile of 220
    // that is (220 - 60) * 0.6 = 96.
    dl->AddRectFilled(ImVec2(a.x + px(46), a.y + px(38)), ImVec2(a.x + px(46) + (b.x - a.x - px(60)) * 0.6f, a.y + px(48)),
                      argb(theme.accent), px(4));
    dl->AddRect(a, b, argb(selected ? c.accent : c.border), px(12), 0, px(selected ? 2 : 1.5f));
    const float nw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, name).x;
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(a.x + (width - nw) / 2, b.y + px(8)),
                 argb(selected ? c.textPrimary : c.textSecondary), name);
    return clicked;
}

}  // namespace

void SettingsViewState::draw(const AppColors& c, const PageArea& area) {
    const float s = px(1);
    // Fetched before the scrolling column begins. The column fetches its list again after
    // beginPageScroll, which keeps the navigation out of the scrolled content.
    ImDrawList* navDl = ImGui::GetWindowDrawList();

    // --- Sub-navigation ---
    const char32_t navIcons[] = {icon::tune, icon::palette, icon::keyboard, icon::storage};
    const float navX = area.x + px(28);
    const bool compactNav = area.width < px(kCompactNavBelow);
    const float navWidth = px(compactNav ? kCompactNavWidth : kNavWidth);
    // The group spans four entries of 38 at a pitch of 44, at scale 1 from the first top to the
    // last bottom: 3 * 44 + 38 = 170.
    ui::accessBegin("##sections", QUELVAR_ACCESS_TAB, "Settings sections", ImVec2(navX, area.y + px(4)),
                    ImVec2(navX + navWidth, area.y + px(4) + 3 * px(44) + px(38)));
    // The index ties together kSections, navIcons, _anchors and the number given to section()
    // below. A new or moved section has to change in all of them, and in the fixed counts of 4.
    for (int i = 0; i < 4; ++i) {
        const ImVec2 a(navX, area.y + px(4) + i * px(44)), b(a.x + navWidth, a.y + px(38));
        // Read before the click is handled, so an entry chosen in this frame gets its highlight in
        // the next one.
        const bool selected = _selectedSection == kSections[i];
        bool hovered = false;
        const std::string id = "settings.nav." + std::to_string(i);
        if (ui::hitArea(id.c_str(), a, b, &hovered)) selectSection(kSections[i]);
        ui::accessItem(QUELVAR_ACCESS_TAB_ITEM, kSections[i], selected ? QUELVAR_ACCESS_SELECTED : 0, id);
        if (selected) navDl->AddRectFilled(a, b, argb(c.surfaceMuted), px(10));
        else if (hovered) navDl->AddRectFilled(a, b, argb(c.surfaceMuted, 0.5f), px(10));
        if (compactNav) {
            if (hovered) ui::tooltip(kSections[i]);
            ui::drawIcon(navDl, navIcons[i], 18, ImVec2((a.x + b.x) / 2, a.y + px(19)),
                         argb(selected ? c.accent : c.textSecondary));
            continue;
        }
        ui::drawIcon(navDl, navIcons[i], 18, ImVec2(a.x + px(20), a.y + px(19)), argb(selected ? c.accent : c.textSecondary));
        ui::drawText(navDl, selected ? QUELVAR_FONT_BOLD : QUELVAR_FONT_MEDIUM, 13.5f, ImVec2(a.x + px(38), a.y + px(10)),
                     argb(selected ? c.textPrimary : c.textSecondary), kSections[i]);
    }
    ui::accessEnd();

    // --- The section column ---
    const float colX = navX + navWidth + px(20);
    // The column takes the rest of the page, but at least 200. In a page of 900 at scale 1 it
    // starts at 28 + 170 + 20 = 218 and is 682 wide; in one of 700 the compact list moves the
    // start to 92, leaving 608.
    PageArea column{colX, area.y, std::max(px(200), area.x + area.width - colX), area.height};
    PageScroll page = beginPageScroll("##settings", column, 0);
    page.width -= px(28);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // The animated scroll to a section's anchor. A scroll set in a frame
    // applies at the next one: the animation ends one frame after the
    // final position was set, however late the frames come.
    if (_scroll.section >= 0) {
        // A negative start position means that it has not been read yet. It is read here because
        // GetScrollY answers for the current window, which has to be the scrolling column.
        if (_scroll.from < 0) _scroll.from = ImGui::GetScrollY();
        if (_scroll.landed) {
            _scroll.section = -1;
        } else {
            // The anchors come from the last layout, since section() renews them further down, and
            // are scaled back to screen pixels. The limit matters for the lower sections: one near
            // the end cannot reach the top, and the target has to be a position that the column
            // can take.
            const float target = std::min(_anchors[_scroll.section] * s, ImGui::GetScrollMaxY());
            const Millis elapsed = (_loop() ? _loop()->now() : 0) - _scroll.start;
            ImGui::SetScrollY(sectionScrollAt(_scroll.from, target, elapsed));
            // Set only after the scroll position for this frame was given, so the branch above
            // ends the animation in the following frame. The frame request makes sure that this
            // frame comes without any input.
            _scroll.landed = elapsed >= kSectionScrollMs;
            ui::requestFrame();
        }
    }

    const float x0 = page.content.x, W = page.width, pad = px(24);
    float y = page.content.y + px(4);
    // Draws a card's frame and heading and returns the top of its body, 76 below the card's top.
    // The height must be known in advance because the background is painted before the rows. The
    // lambda reads y but does not advance it; each block below sets y for the next card.
    auto section = [&](int index, const char* title, const char* description, float bodyHeight) {
        // Stored relative to the content's top and without the scale, so an anchor stays usable
        // when the scale changes before the next layout. At scale 1 the first is 4; the General
        // card is 76 + 4 * 74 = 372 high and is followed by a gap of 16, so the second is 392.
        _anchors[index] = (y - page.content.y) / s;
        const ImVec2 a(x0, y), b(x0 + W, y + px(76) + bodyHeight);
        card(dl, a, b, c.surface, c.border);
        g_card = "settings" + std::to_string(index);
        g_texts = 0;
        ui::probeCard(g_card.c_str(), a, b);
        const ImVec2 t1 = ui::drawFitText(dl, QUELVAR_FONT_BOLD, 17, ImVec2(a.x + pad, a.y + px(20)),
                                          argb(c.textPrimary), title, W - 2 * pad);
        const ImVec2 t2 = ui::drawFitText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(a.x + pad, a.y + px(46)),
                                          argb(c.textMuted), description, W - 2 * pad);
        probeItem("heading", ImVec2(a.x + pad, a.y + px(20)),
                  ImVec2(a.x + pad + std::max(t1.x, t2.x), a.y + px(46) + t2.y));
        ui::accessText(title, title, ImVec2(a.x + pad, a.y + px(20)), ImVec2(a.x + pad + t1.x, a.y + px(20) + t1.y));
        ui::accessText(description, description, ImVec2(a.x + pad, a.y + px(46)),
                       ImVec2(a.x + pad + t2.x, a.y + px(46) + t2.y));
        return a.y + px(76);
    };
    const float rowH = px(kRowHeight);
    const float inner = W - 2 * pad;
    // Limited to half the inner width, so that a dropdown in a narrow card leaves room for its
    // row's text.
    const float menuW = std::min(px(300), inner * 0.5f);

    // General
    {
        float ry = section(0, "General", "How the app behaves on your PC.", 4 * rowH);
        Row r{dl, c, x0 + pad, x0 + W - pad, ry};
        divider(r);
        rowText(r, "Launch on Windows Startup", "Automatically run silently in system tray when your PC boots.", px(44));
        // The switch holds no state of its own: it asks for the opposite of the field, and the
        // next frame shows whatever the field says then. Drawing does not wait for the returned
        // task.
        if (switchControl(r, "settings.startup", "Launch on Windows Startup", _startWithWindows)) setStartWithWindows(!_startWithWindows);
        r.y += rowH;
        divider(r);
        rowText(r, "Keep running in the tray", "Closing the window leaves dictation active.", px(44));
        if (switchControl(r, "settings.tray", "Keep running in the tray", _keepInTray)) setKeepInTray(!_keepInTray);
        r.y += rowH;
        divider(r);
        rowText(r, "Show floating recording bar", "A small bar appears near your taskbar while you speak.", px(44));
        if (switchControl(r, "settings.floatingBar", "Show floating recording bar", _showFloatingHUD)) setShowFloatingHud(!_showFloatingHUD);
        r.y += rowH;
        divider(r);
        DictationController* controller = _context.controller;
        // Works without a controller too: the engine that fromId gives for no id is shown then.
        const SpeechEngine current = controller ? controller->engine() : SpeechEngine::fromId(std::nullopt);
        rowText(r, "Speech Recognition Engine", std::string(current.description()), menuW);
        if (dropdownBox(r, "settings.engine", "Speech Recognition Engine", "##engineMenu", menuW,
                        std::string(current.displayName()), c.accent, "Multi-Language"))
            ImGui::OpenPopup("##engineMenu");
        // Must stay directly before dropdownMenu, as ImGui applies it to the next window begun. It
        // is set in each frame, so an open list follows its row when the page scrolls.
        ImGui::SetNextWindowPos(ImVec2(r.right - menuW, r.y + rowH / 2 + px(20)));
        std::vector<std::string> names;
        int currentIndex = 0;
        for (const auto& e : SpeechEngine::values()) {
            // The names are collected in the order of values(), so the index returned by the menu
            // can be used on values() directly. Without a match the first entry counts as current.
            if (e == current) currentIndex = int(names.size());
            names.emplace_back(e.displayName());
        }
        const int chosen = dropdownMenu("##engineMenu", "Speech Recognition Engine", c, names, currentIndex, menuW, true);
        if (chosen >= 0) selectEngine(SpeechEngine::values()[chosen]);
        y = ry + 4 * rowH + px(16);
    }

    // Appearance
    {
        float ry = section(1, "Appearance", "Choose between Light and Dark visual styles.", px(140));
        // Two tiles and the gap of 16 have to fit side by side, so a tile is at most half of what
        // remains. With an inner width of 400 it is (400 - 16) / 2 = 192 wide.
        const float tileW = std::min(px(220), (inner - px(16)) / 2);
        ui::accessBegin("##themes", QUELVAR_ACCESS_LIST, "Theme", ImVec2(x0 + pad, ry + px(8)),
                        ImVec2(x0 + pad + 2 * tileW + px(16), ry + px(126)));
        if (themeTile(dl, c, "settings.lightMode", ImVec2(x0 + pad, ry + px(8)), tileW, AppColors::light(), "Light",
                      !_context.isDark))
            selectTheme(false);
        if (themeTile(dl, c, "settings.darkMode", ImVec2(x0 + pad + tileW + px(16), ry + px(8)), tileW,
                      AppColors::dark(), "Dark", _context.isDark))
            selectTheme(true);
        ui::accessEnd();
        y = ry + px(140) + px(16);
    }

    // Shortcut & Hotkeys
    {
        // Decided once for both the card's height and the row itself, so that the two agree. At
        // scale 1 the body is 2 * 74 + 44 = 192 high with the row and 118 without it.
        const bool doubleTapRow = showsDoubleTapRow(_primaryTrigger);
        float ry = section(2, "Shortcut & Hotkeys", "Choose which global shortcut starts and stops voice dictation.",
                           (doubleTapRow ? 2 : 1) * rowH + px(44));
        Row r{dl, c, x0 + pad, x0 + W - pad, ry};
        divider(r);
        // A control width of 0 gives the text nearly the whole row, because the segments stand
        // below it and not beside it.
        rowText(r, "Activation shortcut", shortcutDescription(_primaryTrigger), 0);
        // The segments stand under the row's text, across the card.
        const float segY = r.y + rowH - px(4);
        // The track is three segments plus a margin of 4 at each end. Taking those 8 off before
        // dividing by three keeps it within the card.
        const float segW = std::min(px(180), (inner - px(8)) / 3);
        const ImVec2 ta(r.x, segY), tb(r.x + 3 * segW + px(8), segY + px(40));
        dl->AddRectFilled(ta, tb, argb(c.surfaceMuted), px(12));
        // Matched to kShortcutOptions by index, so the order here must follow that table; the loop
        // and the track width count on three options.
        const char* probes[] = {"settings.shortcut.both", "settings.shortcut.capsLock", "settings.shortcut.f8"};
        ui::accessBegin("##shortcut", QUELVAR_ACCESS_TAB, "Activation shortcut", ta, tb);
        for (int i = 0; i < 3; ++i) {
            const auto& option = kShortcutOptions[i];
            const ImVec2 a(ta.x + px(4) + i * segW, ta.y + px(4)), b(a.x + segW, tb.y - px(4));
            const bool selected = segmentSelected(option, _primaryTrigger);
            // Passes on the option's stored value, not the segment's caption, so the caption can
            // be changed without affecting what is saved.
            if (ui::hitArea(probes[i], a, b)) selectShortcut(option.stored);
            ui::accessItem(QUELVAR_ACCESS_TAB_ITEM, option.segment, selected ? QUELVAR_ACCESS_SELECTED : 0, probes[i]);
            if (selected) dl->AddRectFilled(a, b, argb(c.surface), px(9));
            probeItem(probes[i], a, b);
            const std::string shown = ui::ellipsize(QUELVAR_FONT_SEMIBOLD, 13, option.segment, segW - px(12));
            const float w = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, shown).x;
            ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(a.x + (segW - w) / 2, a.y + px(9)),
                         argb(selected ? c.textPrimary : c.textSecondary), shown);
        }
        ui::accessEnd();
        // The extra 44 make room for the segments: at scale 1 they begin 70 below the row's top
        // and end at 110, which leaves 8 before the next row at 118.
        r.y += rowH + px(44);
        if (doubleTapRow) {
            divider(r);
            rowText(r, "Caps Lock double-tap speed", "Maximum time between two taps to lock continuous recording.",
                    menuW);
            if (dropdownBox(r, "settings.doubleTap", "Caps Lock double-tap speed", "##doubleTapMenu", menuW,
                            _doubleTapSpeed)) ImGui::OpenPopup("##doubleTapMenu");
            ImGui::SetNextWindowPos(ImVec2(r.right - menuW, r.y + rowH / 2 + px(20)));
            std::vector<std::string> items(kDoubleTapOptions.begin(), kDoubleTapOptions.end());
            // A text that is not among the options gives items.size(). That is fine for the menu,
            // which then marks nothing, but it must not be used to index items.
            const int cur = int(std::find(items.begin(), items.end(), _doubleTapSpeed) - items.begin());
            const int chosen = dropdownMenu("##doubleTapMenu", "Caps Lock double-tap speed", c, items, cur, menuW, false);
            if (chosen >= 0) selectDoubleTapSpeed(items[chosen]);
            ui::probe("settings.doubleTapRow", ImVec2(r.x, r.y), ImVec2(r.right, r.y + rowH));
            r.y += rowH;
        }
        y = r.y + px(16);
    }

    // Data & Backup
    {
        float ry = section(3, "Data & Backup",
                           "Manage local history retention, export dictations, or restore from backups.", 5 * rowH);
        Row r{dl, c, x0 + pad, x0 + W - pad, ry};
        divider(r);
        rowText(r, "History retention", "How long to keep past dictations on this device.", menuW);
        if (dropdownBox(r, "settings.retention", "History retention", "##retentionMenu", menuW, _historyRetention)) ImGui::OpenPopup("##retentionMenu");
        ImGui::SetNextWindowPos(ImVec2(r.right - menuW, r.y + rowH / 2 + px(20)));
        {
            std::vector<std::string> items(kRetentionOptions.begin(), kRetentionOptions.end());
            const int cur = int(std::find(items.begin(), items.end(), _historyRetention) - items.begin());
            const int chosen = dropdownMenu("##retentionMenu", "History retention", c, items, cur, menuW, false);
            // items is gone at the end of this block, while the pruning may still be running. The
            // task therefore takes its own copy of the text.
            if (chosen >= 0) selectRetention(items[chosen]);
        }
        r.y += rowH;
        divider(r);
        rowText(r, "Keep dictations in clipboard history",
                "Let Windows keep each dictation in clipboard history (Win+V) and sync it to your other devices.",
                px(44));
        if (switchControl(r, "settings.clipboardHistory", "Keep dictations in clipboard history",
                          _keepInClipboardHistory))
            setKeepInClipboardHistory(!_keepInClipboardHistory);
        r.y += rowH;
        divider(r);
        const float bw = px(136);
        rowText(r, "Export History", "Save all your dictations as a JSON or CSV file to your computer.", 2 * bw + px(10));
        const float by = r.y + rowH / 2 - px(18);
        // Both export buttons look at the same flag, so while one format is being written both
        // show the spinner and ignore clicks.
        if (iconButton(dl, c, "settings.exportJson", ImVec2(r.right - 2 * bw - px(10), by), bw, icon::download,
                       "Export JSON", c.textPrimary, c.surfaceAlt, c.border, _exporting))
            _handleExport("json");
        if (iconButton(dl, c, "settings.exportCsv", ImVec2(r.right - bw, by), bw, icon::table, "Export CSV",
                       c.textPrimary, c.surfaceAlt, c.border, _exporting))
            _handleExport("csv");
        r.y += rowH;
        divider(r);
        rowText(r, "Import History",
                _importing ? std::string("Importing your backup\u2026")
                           : std::string("Restore your saved dictations from a previously exported JSON backup file."),
                bw + px(10));
        // Label, spinner and description all follow _importing, so they change together when the
        // import starts or ends.
        if (iconButton(dl, c, "settings.import", ImVec2(r.right - bw - px(10), r.y + rowH / 2 - px(18)), bw + px(10),
                       icon::upload, _importing ? "Importing\u2026" : "Import Backup", c.accent, c.surfaceAlt,
                       c.border, _importing))
            _handleImport();
        r.y += rowH;
        divider(r);
        rowText(r, "Factory Reset",
                "Sign out of the speech engine and erase all history and preferences.", bw + px(10));
        // A click here erases nothing yet: it only sets the flag that opens the confirmation, and
        // the reset depends on the answer given there.
        if (iconButton(dl, c, "settings.factoryReset", ImVec2(r.right - bw - px(10), r.y + rowH / 2 - px(18)),
                       bw + px(10), icon::restart, "Factory Reset", c.danger, c.dangerSoft, c.danger))
            _handleFactoryReset();
        y = ry + 5 * rowH + px(24);
    }

    // Ends the last card, so that later drawing is not reported as part of it.
    g_card.clear();
    // The height is the distance the running y has covered, including the 24 added below the last
    // card. A card that did not advance y would be missing from the scroll range.
    endPageScroll(page, y - page.content.y);
    // Drawn after the column is closed, as a window of its own over the whole viewport. The flag
    // is read after the rows, so the dialog appears in the same frame as the click that opened it.
    if (_resetDialogOpen) _drawResetDialog(c);
}

void SettingsViewState::_drawResetDialog(const AppColors& c) {
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // Repeated in each frame, so the dialog stays in front of the page for as long as it is open.
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##factoryReset", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y), IM_COL32(0, 0, 0, 128));

    // Leaves 16 at both sides in a narrow window: a width of 480 gives 448. The height is fixed,
    // because everything inside is placed by constant offsets.
    const float w = std::min(px(500), vp->Size.x - px(32)), h = px(392);
    const ImVec2 a(vp->Pos.x + (vp->Size.x - w) / 2, vp->Pos.y + std::max(px(16), (vp->Size.y - h) / 2));
    const ImVec2 b(a.x + w, a.y + h);
    ui::accessBegin("##dialog", QUELVAR_ACCESS_PANE, "Factory Reset Quelvar?", a, b, 0, "settings.resetDialog");
    // Stays empty while nothing was decided in this frame. Escape, the buttons and the veil only
    // record their answer here, and it is acted on once, after the window is finished.
    std::optional<bool> answer;
    if (ImGui::IsKeyPressed(ImGuiKey_Escape)) answer = false;

    ui::shadow(dl, a, b, px(18), IM_COL32(0, 0, 0, 70), px(14));
    dl->AddRectFilled(a, b, argb(c.surface), px(18));
    dl->AddRect(a, b, argb(c.border), px(18), 0, px(1));
    const float pad = px(26);
    dl->AddCircleFilled(ImVec2(a.x + pad + px(22), a.y + pad + px(22)), px(22), argb(c.dangerSoft), 32);
    ui::drawIcon(dl, icon::restart, 24, ImVec2(a.x + pad + px(22), a.y + pad + px(22)), argb(c.danger));
    ui::drawText(dl, QUELVAR_FONT_BOLD, 18, ImVec2(a.x + pad + px(58), a.y + pad + px(2)), argb(c.textPrimary),
                 "Factory Reset Quelvar?");
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 12.5f, ImVec2(a.x + pad + px(58), a.y + pad + px(28)), argb(c.danger),
                 "Complete Master Reset \u2022 Action cannot be undone");
    ui::accessText("##warning", "Complete Master Reset \u2022 Action cannot be undone",
                   ImVec2(a.x + pad + px(58), a.y + pad + px(28)), ImVec2(b.x - pad, a.y + pad + px(46)));
    {
        const ImVec2 ca(b.x - px(44), a.y + px(14)), cb(b.x - px(14), a.y + px(44));
        bool hovered = false;
        if (ui::hitArea("settings.resetClose", ca, cb, &hovered)) answer = false;
        ui::accessItem(QUELVAR_ACCESS_BUTTON, "Close", 0, "settings.resetClose");
        if (hovered) dl->AddRectFilled(ca, cb, argb(c.surfaceMuted), px(8));
        ui::drawIcon(dl, icon::close, 20, ImVec2((ca.x + cb.x) / 2, (ca.y + cb.y) / 2), argb(c.textSecondary));
    }
    // What will happen.
    const ImVec2 ba(a.x + pad, a.y + pad + px(66)), bb(b.x - pad, ba.y + px(200));
    dl->AddRectFilled(ba, bb, argb(c.surfaceMuted), px(12));
    dl->AddRect(ba, bb, argb(c.border), px(12), 0, px(1));
    // Takes off the indent of 48 before the text and 14 at the right.
    const float textW = bb.x - ba.x - px(62);
    // At most three lines of body fit an entry: they begin 22 below its top and take 17 each,
    // ending at 73. The first entry starts at 16 and so ends at 89, above the line at 100; the
    // second starts at 114 and ends at 187 of the box's 200.
    auto entry = [&](float top, char32_t glyph, std::uint32_t color, const char* title, const char* body) {
        ui::drawIcon(dl, glyph, 20, ImVec2(ba.x + px(26), top + px(12)), argb(color));
        // Tested first so that the joined text is not built in each frame when nothing reads it.
        if (ui::accessOn())
            ui::accessText(title, std::string(title) + " " + body, ImVec2(ba.x + px(48), top),
                           ImVec2(bb.x - px(16), top + px(80)));
        ui::drawText(dl, QUELVAR_FONT_BOLD, 13, ImVec2(ba.x + px(48), top + px(2)), argb(c.textPrimary), title);
        float ly = top + px(22);
        for (const auto& line : ui::wrapText(QUELVAR_FONT_REGULAR, 12.5f, body, textW, 3)) {
            ui::drawText(dl, QUELVAR_FONT_REGULAR, 12.5f, ImVec2(ba.x + px(48), ly), argb(c.textSecondary), line);
            ly += px(17);
        }
    };
    entry(ba.y + px(16), icon::logout, c.accent, "Log Out Speech Engine:",
          "Clears all browser cookies, session tokens, and local cache for the underlying speech engine.");
    dl->AddLine(ImVec2(ba.x + px(16), ba.y + px(100)), ImVec2(bb.x - px(16), ba.y + px(100)), argb(c.divider), px(1));
    entry(ba.y + px(114), icon::sweep, 0xFFF59E0B, "Erase History & Settings:",
          "Permanently deletes all saved voice recordings, statistics, and preferences back to fresh install "
          "defaults.");
    // Buttons.
    const float by = b.y - pad - px(40);
    // The 54 are the 38 before the label, which hold the icon, and 16 after it.
    const float resetW = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, "Factory Reset Everything").x + px(54);
    {
        const ImVec2 ra(b.x - pad - resetW, by), rb(b.x - pad, by + px(40));
        bool hovered = false;
        if (ui::hitArea("settings.resetConfirm", ra, rb, &hovered)) answer = true;
        ui::accessItem(QUELVAR_ACCESS_BUTTON, "Factory Reset Everything", 0, "settings.resetConfirm");
        // Has to be painted before Cancel is tested below, because that test reuses the hovered
        // variable.
        dl->AddRectFilled(ra, rb, argb(hovered ? mixArgb(c.danger, 0xFF000000, 0.12f) : c.danger), px(10));
        ui::drawIcon(dl, icon::restart, 17, ImVec2(ra.x + px(22), ra.y + px(20)), IM_COL32_WHITE);
        ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(ra.x + px(38), ra.y + px(11)), IM_COL32_WHITE,
                     "Factory Reset Everything");
        const float cw = px(96);
        // Placed from the left edge of the reset button, so it moves along when the measured width
        // of that label changes.
        const ImVec2 xa(ra.x - px(10) - cw, by), xb(ra.x - px(10), by + px(40));
        if (ui::hitArea("settings.resetCancel", xa, xb, &hovered)) answer = false;
        ui::accessItem(QUELVAR_ACCESS_BUTTON, "Cancel", 0, "settings.resetCancel");
        dl->AddRectFilled(xa, xb, argb(hovered ? c.surfaceMuted : c.surface), px(10));
        dl->AddRect(xa, xb, argb(c.border), px(10), 0, px(1));
        const float tw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, "Cancel").x;
        ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(xa.x + (cw - tw) / 2, xa.y + px(11)), argb(c.textPrimary),
                     "Cancel");
    }
    ui::accessEnd();
    // A click on the veil outside the dialog dismisses it (no). Submitted
    // last, so the dialog's own controls take the mouse first.
    ImGui::SetCursorScreenPos(vp->Pos);
    // The button covers the whole viewport, so clicks on empty parts of the dialog arrive here as
    // well. The position test keeps those from closing it. InvisibleButton reports on release, so
    // it is the release point that counts.
    if (ImGui::InvisibleButton("##veil", vp->Size)) {
        const ImVec2 m = ImGui::GetIO().MousePos;
        if (m.x < a.x || m.x > b.x || m.y < a.y || m.y > b.y) answer = false;
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    // Called last, when the window is ended and the styles are popped, so the answer is handled
    // with ImGui's stacks balanced. Nothing in this method clears _resetDialogOpen; the answer is
    // just handed on.
    if (answer) _answerReset(*answer);
}

}  // namespace quelvar
