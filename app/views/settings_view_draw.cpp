/*
 * Draws the settings page afresh each frame: a section list at the left and four cards stacked in
 * a scrolling column, then a dialog on top if one is open. Helpers paint one control and report a
 * click or a chosen index, and the section methods answer by calling the matching setter of
 * SettingsViewState at once, so what is shown comes from that state. Rows are laid out by a cursor
 * that moves down as they are drawn, which makes the order of calls the order on the screen. A
 * card's background is painted before its rows, so each section works out its body height first
 * from the same constants its rows later advance by. The tests' view of the layout goes through a
 * card name held in a file-wide variable, which is set when a card starts and cleared after the
 * last one.
 */
#include <algorithm>
#include <cmath>

#include "imgui_internal.h"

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
// `record` and `keyboard` hold the same code point, so the buttons that open the recorder show the
// same glyph as the Shortcut entry of the section list.
constexpr char32_t tune = 0xE429, palette = 0xE40A, keyboard = 0xE312, storage = 0xE1DB, download = 0xE2C4,
                   table = 0xE265, upload = 0xE2C6, restart = 0xF053, checkCircle = 0xE86C, radioOff = 0xE836,
                   expand = 0xE5CF, record = 0xE312, close = 0xE5CD, add = 0xE145;
}

// Lengths in logical pixels (px() scales them to the screen).

// The section list at the page's left.
constexpr float kNavLeft = 28;
constexpr float kNavTop = 4;
constexpr float kNavWidth = 170;
// Below this page width the section list keeps only its icons (each names
// its section in a tooltip), leaving the settings' rows the room.
constexpr float kCompactNavBelow = 760;
constexpr float kCompactNavWidth = 44;
constexpr float kNavItemHeight = 38;
constexpr float kNavItemGap = 6;
constexpr float kNavIconCentre = 20;  // from the item's left
constexpr float kNavLabelLeft = 38;
constexpr float kNavLabelTop = 10;

// The column of section cards beside it.
constexpr float kColumnGap = 20;       // between the section list and the cards
// Wins over the room that is left: on a very narrow page the column reaches past the page's right
// edge instead of shrinking further.
constexpr float kColumnMinWidth = 200;
constexpr float kColumnRightMargin = 28;
constexpr float kColumnTop = 4;
constexpr float kColumnBottom = 24;    // below the last card
constexpr float kSectionGap = 16;

// A section card: its heading (title over description), then its rows.
constexpr float kCardPadding = 24;
constexpr float kTitleTop = 20;
constexpr float kDescriptionTop = 46;
// Fixed, whatever the title and description take up: sectionCard starts the body at this offset,
// so it has to stay below the description, whose text of size 13 starts at 46.
constexpr float kHeadingHeight = 76;

// A row: label over a description of up to two lines at the left, its control at the right.
constexpr float kRowHeight = 74;
constexpr float kRowLabelTop = 16;
constexpr float kRowDescriptionTop = 38;
constexpr float kRowDescriptionLineHeight = 16;
// Two lines end at 38 + 2 × 16 = 70, inside a row of 74. A third would end at 86 and run into the
// next row.
constexpr int kRowDescriptionLines = 2;
// Also the lower limit when the control leaves less than this; the text then runs in under the
// control rather than vanish.
constexpr float kRowTextMinWidth = 80;
constexpr float kRowTextGap = 24;  // between the row's text and its control

constexpr float kSwitchWidth = 44;
constexpr float kSwitchHeight = 24;
constexpr float kSwitchKnobRadius = 9;

constexpr float kControlHeight = 36;  // dropdowns and buttons
constexpr float kControlRounding = 10;
constexpr float kControlTextTop = 9;
constexpr float kMenuMaxWidth = 300;
constexpr float kMenuGap = 2;         // between a dropdown and its open list
constexpr float kDropdownTextLeft = 12;
constexpr float kDropdownChevronRoom = 32;
constexpr float kDropdownMinValueWidth = 60;
constexpr float kTagPadding = 6;      // each side of a tag's text
constexpr float kTagGap = 8;
constexpr float kTagTop = 10, kTagHeight = 16;
constexpr float kDotRadius = 4, kDotRoom = 14;  // the engine's dot before its name
constexpr float kChevronCentre = 16;            // from the dropdown's right edge
// The open list: items of kControlHeight inside its padding.
constexpr float kMenuPadding = 6;
constexpr float kMenuItemGap = 2;
constexpr float kMenuItemRounding = 8;
constexpr float kMenuTextLeft = 10;
constexpr float kMenuIconCentre = 9, kMenuIconRoom = 26;

constexpr float kButtonWidth = 136;
constexpr float kButtonGap = 10;
// 136 + 10 = 146, for buttons that stand alone in their row.
constexpr float kWideButtonWidth = kButtonWidth + kButtonGap;
constexpr float kButtonIconLeft = 8, kButtonLabelLeft = 24;

// A one-line text field with its button beside it, and the line under both
// when what was typed cannot be used.
constexpr float kFieldButtonWidth = 84;
constexpr float kFieldTextLeft = 12;
// The field is centred in its row, so it ends at (74 - 36) / 2 + 36 = 55. The message then starts
// at 58 and has 16 left before the next row, enough for one line of size 11.5.
constexpr float kFieldMessageGap = 3;
constexpr float kFieldMessageSize = 11.5f;

// The theme tiles.
constexpr float kTilesTop = 8;
constexpr float kTileMaxWidth = 220;
constexpr float kTileGap = 16;
constexpr float kTileHeight = 92;
constexpr float kTileNameHeight = 26;  // the name under the tile
constexpr float kTilesBottom = 14;

// The shortcut's segmented control, under the row's text across the card.
constexpr float kSegmentRise = 4;  // how far it reaches up into its row
constexpr float kSegmentBarHeight = 40;
constexpr float kSegmentInset = 4;
constexpr float kSegmentMaxWidth = 180;
constexpr float kSegmentBottom = 8;  // between the control and the card's next row or edge
// 74 - 4 + 40 + 8 = 118. _drawShortcutSection moves its cursor by these same four terms, so a
// change here needs the same change there, or the card ends above or below its last row.
constexpr float kShortcutBody = kRowHeight - kSegmentRise + kSegmentBarHeight + kSegmentBottom;

// The section card being drawn, for the layout probe (empty outside the cards).
std::string g_card;
// Numbers the row texts within a card, giving the probe names "text0", "text1" and so on.
// sectionCard sets it back to 0, so a name depends on the row's place in its own card and not on
// the cards before it.
int g_texts = 0;
void probeItem(const std::string& name, ImVec2 a, ImVec2 b) {
    if (!g_card.empty()) ui::probeCardItem(g_card.c_str(), name, a, b);
}

// The cursor the row helpers share: they paint at `y`, and the ones that take it by non-const
// reference move `y` below the row. `c` is a reference and `dl` a borrowed pointer, so a Row is
// for use within one frame's drawing. The reference also means that a Row cannot be assigned to,
// only built anew.
struct Row {
    ImDrawList* dl;
    const AppColors& c;
    float x, right;  // the card's inner edges
    float y;         // the row's top
};

// The top of a control of `height` centred in the row.
float controlTop(const Row& r, float height) { return r.y + (px(kRowHeight) - height) / 2; }

// Label over description at the left, leaving `controlWidth` at the right.
void rowText(const Row& r, const char* label, const std::string& description, float controlWidth) {
    // With 600 between the card's inner edges and a dropdown of 300, the text gets 600 - 300 - 24
    // = 276. A row whose control lies elsewhere passes 0 for the control's width.
    const float textW = std::max(px(kRowTextMinWidth), r.right - r.x - controlWidth - px(kRowTextGap));
    const ImVec2 labelSize = ui::drawFitText(r.dl, QUELVAR_FONT_SEMIBOLD, 14, ImVec2(r.x, r.y + px(kRowLabelTop)),
                                             argb(r.c.textPrimary), label, textW);
    const auto lines = ui::wrapText(QUELVAR_FONT_REGULAR, 12.5f, description, textW, kRowDescriptionLines);
    float ly = r.y + px(kRowDescriptionTop);
    // Tracks the widest text really drawn, so the boxes reported below fit the words and not the
    // whole room they were given.
    float widest = labelSize.x;
    for (const auto& line : lines) {
        ui::drawText(r.dl, QUELVAR_FONT_REGULAR, 12.5f, ImVec2(r.x, ly), argb(r.c.textMuted), line);
        widest = std::max(widest, ui::textSize(QUELVAR_FONT_REGULAR, 12.5f, line).x);
        ly += px(kRowDescriptionLineHeight);
    }
    // `ly` is now one line height below the last line's top, so the box holds the label and all
    // the lines. With an empty description it ends where the description would have started.
    probeItem("text" + std::to_string(g_texts++), ImVec2(r.x, r.y + px(kRowLabelTop)), ImVec2(r.x + widest, ly));
    // The label names the row's control; the description is read beside it.
    ui::accessText(label, description, ImVec2(r.x, r.y + px(kRowDescriptionTop)), ImVec2(r.x + widest, ly));
}

// Drawn on the row's top edge, so a card's first row is also parted from the heading, and no line
// follows the last row.
void divider(const Row& r) { r.dl->AddLine(ImVec2(r.x, r.y), ImVec2(r.right, r.y), argb(r.c.divider), px(1)); }

// A switch at the right end of the row; true when clicked.
bool switchControl(const Row& r, const char* id, const char* label, bool on) {
    const ImVec2 a(r.right - px(kSwitchWidth), controlTop(r, px(kSwitchHeight))), b(r.right, a.y + px(kSwitchHeight));
    const bool clicked = ui::hitArea(id, a, b);
    ui::accessItem(QUELVAR_ACCESS_TOGGLE, label, on ? QUELVAR_ACCESS_CHECKED : 0, id);
    probeItem(id, a, b);
    const float radius = px(kSwitchHeight) / 2;
    r.dl->AddRectFilled(a, b, argb(on ? r.c.successSoft : r.c.toggleOff), radius);
    // The knob's centre lies half the switch's height in from its end: 12 of 24. With a radius of
    // 9 the knob keeps a rim of 3 on that side, and above and below.
    const float kx = on ? b.x - radius : a.x + radius;
    r.dl->AddCircleFilled(ImVec2(kx, (a.y + b.y) / 2), px(kSwitchKnobRadius), argb(on ? r.c.success : 0xFFFFFFFF), 24);
    return clicked;
}

// A row with a switch: its divider, its text and the switch; moves `r` below it. True when clicked.
bool switchRow(Row& r, const char* id, const char* label, const char* description, bool on) {
    divider(r);
    rowText(r, label, description, px(kSwitchWidth));
    // The click is only passed on. The switch has been painted with the old value by the time the
    // caller sets the new one, so the change shows from the next frame.
    const bool clicked = switchControl(r, id, label, on);
    r.y += px(kRowHeight);
    return clicked;
}

// A tag such as "Multi-Language" with its left edge at x; returns its width.
float drawTag(ImDrawList* dl, const AppColors& c, float x, float top, const char* tag) {
    // dropdownBox works out the same sum to reserve room for the tag before it is drawn, so the
    // size, weight and padding must be changed in both places.
    const float tw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 10, tag).x + 2 * px(kTagPadding);
    dl->AddRectFilled(ImVec2(x, top + px(kTagTop)), ImVec2(x + tw, top + px(kTagTop + kTagHeight)), argb(c.successSoft),
                      px(8));
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 10, ImVec2(x + px(kTagPadding), top + px(kTagTop + 1)), argb(c.success), tag);
    return tw;
}

// A closed dropdown box; true when clicked.
bool dropdownBox(const Row& r, const char* id, const char* label, const char* popupId, float width,
                 const std::string& value, std::uint32_t dot = 0, const char* tag = nullptr) {
    // Right-aligned in the row and centred in its height. placeMenu repeats this placing to find
    // the box again, so the two have to agree.
    const ImVec2 a(r.right - width, controlTop(r, px(kControlHeight))), b(r.right, a.y + px(kControlHeight));
    bool hovered = false;
    const bool clicked = ui::hitArea(id, a, b, &hovered);
    ui::accessCombo(label, value, ImGui::IsPopupOpen(popupId), a, b, id);
    probeItem(id, a, b);
    r.dl->AddRectFilled(a, b, argb(r.c.surfaceAlt), px(kControlRounding));
    r.dl->AddRect(a, b, argb(hovered ? r.c.accent : r.c.border), px(kControlRounding), 0, px(1));
    float x = a.x + px(kDropdownTextLeft);
    // 0 stands for no dot; in an ARGB colour it would be fully transparent anyway.
    if (dot) {
        r.dl->AddCircleFilled(ImVec2(x + px(kDotRadius), (a.y + b.y) / 2), px(kDotRadius), argb(dot), 12);
        x += px(kDotRoom);
    }
    // The value is cut with an ellipsis where the box is too narrow for it and its tag.
    const float valueEnd = b.x - px(kDropdownChevronRoom);
    const float tw = tag ? ui::textSize(QUELVAR_FONT_SEMIBOLD, 10, tag).x + 2 * px(kTagPadding) : 0;
    // At a scale of 1, a box of 300 with a dot leaves 300 - 32 - 12 - 14 = 242 for the value and
    // tag. A tag of 80 and its gap of 8 leave 154, so it stays. A box of 160 leaves 102, and 14
    // after the tag, which is under 60, so the tag is dropped and the value gets all 102.
    if (tag && valueEnd - x - tw - px(kTagGap) < px(kDropdownMinValueWidth)) tag = nullptr;  // too narrow: the value alone
    const float room = valueEnd - x - (tag ? tw + px(kTagGap) : 0);
    // Moves on by the width the text really took, so the tag follows directly after a short value
    // instead of standing at the right edge.
    x += ui::drawFitText(r.dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(x, a.y + px(kControlTextTop)), argb(r.c.textPrimary),
                         value, room).x +
         px(kTagGap);
    if (tag) drawTag(r.dl, r.c, x, a.y, tag);
    ui::drawIcon(r.dl, icon::expand, 18, ImVec2(b.x - px(kChevronCentre), (a.y + b.y) / 2), argb(r.c.textSecondary));
    return clicked;
}

// A popup list under the dropdown `id`; returns the chosen index or -1.
int dropdownMenu(const char* popupId, const char* label, const AppColors& c, const std::vector<std::string>& items,
                 int current, float width, bool engineStyle) {
    int chosen = -1;
    // Pushed before BeginPopup because a window takes its colours, padding and rounding when it
    // begins. The pops at the end are outside the `if`, since the pushes happen whether or not the
    // list is open.
    ImGui::PushStyleColor(ImGuiCol_PopupBg, ui::colVec(c.surface));
    ImGui::PushStyleColor(ImGuiCol_Border, ui::colVec(c.border));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, px(kControlRounding));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(kMenuPadding), px(kMenuPadding)));
    // A height of 0 makes ImGui fit the window to its content, while the width stays that of the
    // box.
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    // While the list is closed this returns false and also discards the size set above and the
    // position set by placeMenu, so neither is applied to the next window that begins.
    if (ImGui::BeginPopup(popupId)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        ui::accessBegin("##list", QUELVAR_ACCESS_LIST, label, ImGui::GetWindowPos(),
                        ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                               ImGui::GetWindowPos().y + ImGui::GetWindowHeight()));
        for (int i = 0; i < int(items.size()); ++i) {
            const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + width - 2 * px(kMenuPadding), a.y + px(kControlHeight));
            bool hovered = false;
            // The index makes the ImGui id, so two options with the same text are still separate
            // controls.
            const std::string id = "##item" + std::to_string(i);
            // The loop goes on after a choice, so the list is painted whole in the frame of the
            // click.
            if (ui::hitArea(id.c_str(), a, b, &hovered)) chosen = i;
            const bool sel = i == current;
            ui::accessItem(QUELVAR_ACCESS_LIST_ITEM, items[i], sel ? QUELVAR_ACCESS_SELECTED : 0,
                           "settings.option." + items[i]);
            // In the engine list the current option keeps its accent look under the pointer as
            // well. In the other lists the current and the hovered option share one fill, and the
            // current one is told apart by its bold text.
            if (sel && engineStyle) {
                dl->AddRectFilled(a, b, argb(c.accentSoft), px(kMenuItemRounding));
                dl->AddRect(a, b, argb(c.accent), px(kMenuItemRounding), 0, px(1));
            } else if (hovered || sel) {
                dl->AddRectFilled(a, b, argb(c.surfaceMuted), px(kMenuItemRounding));
            }
            float x = a.x + px(kMenuTextLeft);
            if (engineStyle) {
                ui::drawIcon(dl, sel ? icon::checkCircle : icon::radioOff, 18,
                             ImVec2(x + px(kMenuIconCentre), a.y + px(kControlHeight) / 2), argb(sel ? c.accent : c.textSecondary));
                x += px(kMenuIconRoom);
            }
            const int weight = sel ? QUELVAR_FONT_BOLD : QUELVAR_FONT_REGULAR;
            ui::drawText(dl, weight, 13, ImVec2(x, a.y + px(kControlTextTop)),
                         argb(sel && engineStyle ? c.accentText : c.textPrimary), items[i]);
            // Measured in the weight it was drawn in: bold and regular text differ in width, so
            // using a fixed weight would shift the tag against the current option's name.
            if (engineStyle) drawTag(dl, c, x + ui::textSize(weight, 13, items[i]).x + px(kTagGap), a.y, "Multi-Language");
            ImGui::SetCursorScreenPos(ImVec2(a.x, b.y + px(kMenuItemGap)));
        }
        // Moving the cursor alone does not enlarge a window's content; an item placed after the
        // move does. This makes the fitted height take in the last option and the gap below it.
        ImGui::Dummy(ImVec2(1, 1));
        ui::accessEnd();
        // Has to be called between BeginPopup and EndPopup, as it closes the popup being built.
        if (chosen >= 0) ImGui::CloseCurrentPopup();
        // Taken before EndPopup, after which the current window is the parent again.
        ImGuiWindow* list = ImGui::GetCurrentWindow();
        ImGui::EndPopup();
        // The arrow keys stop at the list's ends, as in a Windows list: ImGui
        // lets a popup's list wrap round, and a second Down pressed before the
        // first one shows would bring the focus back to the first option.
        ImGuiContext& g = *ImGui::GetCurrentContext();
        // Must follow EndPopup, which is where ImGui puts the wrap flags on the pending move. The
        // window test limits the change to this list, and moves made with Tab are left as they
        // are.
        if (g.NavWindow == list && !(g.NavMoveFlags & ImGuiNavMoveFlags_IsTabbing))
            g.NavMoveFlags &= ~ImGuiNavMoveFlags_WrapMask_;
    }
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    return chosen;
}

// Where the open list of `count` items of a row's dropdown `width` wide
// goes: below the box, or above it when the window has no room below.
void placeMenu(const Row& r, float width, size_t count) {
    const float boxTop = controlTop(r, px(kControlHeight)), boxBottom = boxTop + px(kControlHeight);
    // Worked out from the same steps dropdownMenu takes, because the position has to be set before
    // the list is laid out. Four options give 4 × (36 + 2) + 2 × 6 = 164.
    const float height = float(count) * px(kControlHeight + kMenuItemGap) + 2 * px(kMenuPadding);
    const ImGuiViewport* view = ImGui::GetMainViewport();
    const float below = boxBottom + px(kMenuGap);
    const float above = boxTop - px(kMenuGap) - height;
    // Flips only when the list fits above; when it fits on neither side it stays below. In a
    // window 600 high with the box from 500 to 536, a list of 164 would end at 538 + 164 = 702, so
    // it is put at 500 - 2 - 164 = 334.
    const bool flip = below + height > view->WorkPos.y + view->WorkSize.y && above >= view->WorkPos.y;
    ImGui::SetNextWindowPos(ImVec2(r.right - width, flip ? above : below));
}

// A dropdown of `items` for the row's setting, with its list when open.
struct Dropdown {
    // `id` names the closed box for clicks, probes and accessibility, `popupId` the ImGui popup.
    // The pointers are borrowed, and the callers here pass string literals.
    const char* id;
    const char* popupId;
    const char* label;
    float width;
    std::uint32_t dot = 0;
    const char* tag = nullptr;
    // Governs the open list: radio icons, the accent frame and a tag behind each option. `dot` and
    // `tag` above concern the closed box alone.
    bool engineStyle = false;
};
// A row with a dropdown: its divider, its text and the dropdown; moves `r`
// below it. Returns the index chosen from the open list, or -1.
int dropdownRow(Row& r, const Dropdown& d, const std::string& description, const std::string& value,
                const std::vector<std::string>& items, int current) {
    divider(r);
    rowText(r, d.label, description, d.width);
    // Opened from the same window and id scope in which dropdownMenu begins the popup; ImGui
    // hashes the name with that scope, so a PushID between the two would keep the list shut. As
    // the menu is drawn after this, it appears in the frame of the click.
    if (dropdownBox(r, d.id, d.label, d.popupId, d.width, value, d.dot, d.tag)) ImGui::OpenPopup(d.popupId);
    placeMenu(r, d.width, items.size());
    const int chosen = dropdownMenu(d.popupId, d.label, r.c, items, current, d.width, d.engineStyle);
    r.y += px(kRowHeight);
    return chosen;
}

// The index of `value` among `items` (items.size() when absent: none is marked).
int indexOf(const std::vector<std::string>& items, const std::string& value) {
    // For two items an absent value gives 2, which the list's `i == current` test never meets.
    // Good for marking, but not to be used as a subscript without a check.
    return int(std::find(items.begin(), items.end(), value) - items.begin());
}

// A button with an icon and a label; true when clicked.
bool iconButton(ImDrawList* dl, const AppColors& c, const char* id, ImVec2 a, float width, char32_t glyph,
                const char* label, std::uint32_t labelColor, std::uint32_t fill, std::uint32_t outline,
                bool busy = false) {
    const ImVec2 b(a.x + width, a.y + px(kControlHeight));
    bool hovered = false;
    // hitArea comes first in the condition so that it runs for a busy button too: its hover state
    // is still needed for the fill, and the button keeps its place among the controls. Only the
    // click is swallowed.
    const bool clicked = ui::hitArea(id, a, b, &hovered) && !busy;
    ui::accessItemAt(QUELVAR_ACCESS_BUTTON, label, a, b, busy ? QUELVAR_ACCESS_DISABLED : 0, id);
    probeItem(id, a, b);
    dl->AddRectFilled(a, b, argb(hovered ? mixArgb(fill, c.surfaceMuted, 0.5f) : fill), px(kControlRounding));
    dl->AddRect(a, b, argb(outline), px(kControlRounding), 0, px(1));
    // Icon and label centred together; a label wider than the button is cut.
    const float labelRoom = width - px(kButtonLabelLeft) - px(kButtonIconLeft);
    const float lw = std::min(ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, label).x, labelRoom);
    // In a button of 136 a label of 80 starts the group at (136 - 80 - 24) / 2 = 16, so the label
    // runs from 40 to 120 and 16 stays free at the right as well. The label is capped at 136 - 24
    // - 8 = 104 beforehand, which leaves 4 on each side.
    const float x = a.x + std::max(0.0f, (width - lw - px(kButtonLabelLeft)) / 2);
    const ImVec2 iconCentre(x + px(kButtonIconLeft), a.y + px(kControlHeight) / 2);
    if (busy) ui::spinner(dl, iconCentre, px(7), argb(labelColor), px(2));
    else ui::drawIcon(dl, glyph, 17, iconCentre, argb(labelColor));
    ui::drawFitText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(x + px(kButtonLabelLeft), a.y + px(kControlTextTop)),
                    argb(labelColor), label, labelRoom);
    return clicked;
}

// A theme tile: a miniature of the theme in its own colours, its name below.
bool themeTile(ImDrawList* dl, const AppColors& c, const char* id, ImVec2 a, float width, const AppColors& theme,
               const char* name, bool selected) {
    const ImVec2 b(a.x + width, a.y + px(kTileHeight));
    const ImVec2 withName(b.x, b.y + px(kTileNameHeight));
    // The name below the tile can be clicked too; the accessibility box covers the tile alone.
    const bool clicked = ui::hitArea(id, a, withName);
    ui::accessItemAt(QUELVAR_ACCESS_LIST_ITEM, name, a, b, selected ? QUELVAR_ACCESS_SELECTED : 0, id);
    probeItem(id, a, withName);
    // Painted before the tile, which then covers all but the soft edge.
    if (selected) ui::shadow(dl, a, b, px(12), argb(c.accentSoft), px(6));
    // The miniature: a sidebar strip, a bar and an accent line.
    constexpr float kStrip = 34, kContentLeft = 46, kContentRight = 14;
    // The miniature takes its colours from `theme`, the palette it stands for. The shadow, outline
    // and name take theirs from `c`, the palette in use, so the selected tile is marked in the
    // same way whichever it is.
    dl->AddRectFilled(a, b, argb(theme.background), px(12));
    // Set in by 1 with a corner radius of 11 against the tile's 12, so the strip nests inside the
    // outline drawn over it later.
    dl->AddRectFilled(ImVec2(a.x + px(1), a.y + px(1)), ImVec2(a.x + px(kStrip), b.y - px(1)), argb(theme.surface),
                      px(11), ImDrawFlags_RoundCornersLeft);
    dl->AddLine(ImVec2(a.x + px(kStrip), a.y + px(1)), ImVec2(a.x + px(kStrip), b.y - px(1)), argb(theme.border), px(1));
    // A tile of 220 has 220 - 46 - 14 = 160 for the bar, and the accent line takes 0.6 of that,
    // 96.
    const float contentX = a.x + px(kContentLeft), contentW = width - px(kContentLeft + kContentRight);
    dl->AddRectFilled(ImVec2(contentX, a.y + px(16)), ImVec2(contentX + contentW, a.y + px(28)), argb(theme.surface),
                      px(4));
    dl->AddRectFilled(ImVec2(contentX, a.y + px(38)), ImVec2(contentX + contentW * 0.6f, a.y + px(48)),
                      argb(theme.accent), px(4));
    dl->AddRect(a, b, argb(selected ? c.accent : c.border), px(12), 0, px(selected ? 2 : 1.5f));
    const std::string shown = ui::ellipsize(QUELVAR_FONT_SEMIBOLD, 13, name, width);
    const float nw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, shown).x;
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(a.x + (width - nw) / 2, b.y + px(8)),
                 argb(selected ? c.textPrimary : c.textSecondary), shown);
    return clicked;
}

// A section card of `bodyHeight` below its heading, at (x, y) and `width`
// wide; its items are probed as "settings<index>.*". Returns the body's top.
float sectionCard(ImDrawList* dl, const AppColors& c, int index, float x, float y, float width, const char* title,
                  const char* description, float bodyHeight) {
    const ImVec2 a(x, y), b(x + width, y + px(kHeadingHeight) + bodyHeight);
    card(dl, a, b, c.surface, c.border);
    // From here on probeItem files what is drawn under this card, so this has to run before the
    // card's first row. The index in the name is the section's place in kSections.
    g_card = "settings" + std::to_string(index);
    g_texts = 0;
    ui::probeCard(g_card.c_str(), a, b);
    const float pad = px(kCardPadding);
    const ImVec2 titlePos(a.x + pad, a.y + px(kTitleTop)), descriptionPos(a.x + pad, a.y + px(kDescriptionTop));
    const ImVec2 t1 = ui::drawFitText(dl, QUELVAR_FONT_BOLD, 17, titlePos, argb(c.textPrimary), title, width - 2 * pad);
    const ImVec2 t2 =
        ui::drawFitText(dl, QUELVAR_FONT_REGULAR, 13, descriptionPos, argb(c.textMuted), description, width - 2 * pad);
    // As wide as the longer of the two texts after any cut, from the title's top to the
    // description's bottom.
    probeItem("heading", titlePos, ImVec2(titlePos.x + std::max(t1.x, t2.x), descriptionPos.y + t2.y));
    ui::accessText(title, title, titlePos, ImVec2(titlePos.x + t1.x, titlePos.y + t1.y));
    ui::accessText(description, description, descriptionPos,
                   ImVec2(descriptionPos.x + t2.x, descriptionPos.y + t2.y));
    return a.y + px(kHeadingHeight);
}

// The rows' dropdowns are half the card's inner width, at most kMenuMaxWidth.
float menuWidth(float cardWidth) { return std::min(px(kMenuMaxWidth), (cardWidth - 2 * px(kCardPadding)) * 0.5f); }

// Sections pass sectionCard's result as `top`. The card is thus painted while this call's
// arguments are worked out, before any row can be drawn over it.
Row firstRow(ImDrawList* dl, const AppColors& c, float x, float width, float top) {
    return Row{dl, c, x + px(kCardPadding), x + width - px(kCardPadding), top};
}

}  // namespace

// The section list comes first because its width, which depends on the page's, decides where the
// column starts. The cards are then stacked by the heights their methods return, and the dialogs
// are drawn last.
void SettingsViewState::draw(const AppColors& c, const PageArea& area) {
    const float navX = area.x + px(kNavLeft);
    const float navWidth = _drawSectionNav(c, navX, area.y + px(kNavTop), area.width);

    // The section cards, stacked in a column that scrolls.
    const float colX = navX + navWidth + px(kColumnGap);
    PageArea column{colX, area.y, std::max(px(kColumnMinWidth), area.x + area.width - colX), area.height};
    PageScroll page = beginPageScroll("##settings", column, 0);
    // The margin narrows the cards, not the scrolling area, which was given its full width above.
    page.width -= px(kColumnRightMargin);
    // Has to run inside the scrolling area, since ImGui's scroll calls act on the current window.
    // It uses the anchors of the frame before, as the loop below has not yet renewed them.
    _animateSectionScroll();

    using Section = float (SettingsViewState::*)(const AppColors&, float, float, float);
    // In the order of kSections: the section list, the icons, _anchors and the scroll target all
    // address a section by this index, so a new section needs an entry in each, and the loop's
    // count and the size of _anchors must grow with it.
    static constexpr Section kSectionDraws[] = {&SettingsViewState::_drawGeneralSection,
                                                &SettingsViewState::_drawAppearanceSection,
                                                &SettingsViewState::_drawShortcutSection,
                                                &SettingsViewState::_drawDataSection};
    float y = page.content.y + px(kColumnTop);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) y += px(kSectionGap);
        // Measured from the content's top, so it does not change as the page scrolls, and divided
        // by the scale, so it stays right if the scale changes before it is used. At a scale of
        // 1.5, 600 screen pixels are kept as 400.
        _anchors[i] = (y - page.content.y) / px(1);
        y += (this->*kSectionDraws[i])(c, page.content.x, y, page.width);
    }
    // Keeps whatever is drawn after the cards from being filed under the last one.
    g_card.clear();
    endPageScroll(page, y + px(kColumnBottom) - page.content.y);
    // Tested after the cards, so a click in a card that opens a dialog shows it in the same frame.
    if (_resetDialogOpen) _drawResetDialog(c);
    if (_recorder.isOpen()) _drawRecorderDialog(c);
}

float SettingsViewState::_drawSectionNav(const AppColors& c, float x, float y, float pageWidth) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Matched to kSections by index.
    const char32_t navIcons[] = {icon::tune, icon::palette, icon::keyboard, icon::storage};
    const bool compact = pageWidth < px(kCompactNavBelow);
    const float width = px(compact ? kCompactNavWidth : kNavWidth);
    const float step = px(kNavItemHeight + kNavItemGap);
    const int count = int(std::size(kSections));
    // The gap after the last entry is left out: 3 × 44 + 38 = 170 high for four entries.
    ui::accessBegin("##sections", QUELVAR_ACCESS_TAB, "Settings sections", ImVec2(x, y),
                    ImVec2(x + width, y + (count - 1) * step + px(kNavItemHeight)));
    for (int i = 0; i < count; ++i) {
        const ImVec2 a(x, y + i * step), b(a.x + width, a.y + px(kNavItemHeight));
        const bool selected = _selectedSection == kSections[i];
        bool hovered = false;
        const std::string id = "settings.nav." + std::to_string(i);
        // `selected` was read before the click, so this entry is painted with its old look once
        // more and changes in the next frame.
        if (ui::hitArea(id.c_str(), a, b, &hovered)) selectSection(kSections[i]);
        ui::accessItem(QUELVAR_ACCESS_TAB_ITEM, kSections[i], selected ? QUELVAR_ACCESS_SELECTED : 0, id);
        if (selected) dl->AddRectFilled(a, b, argb(c.surfaceMuted), px(kControlRounding));
        else if (hovered) dl->AddRectFilled(a, b, argb(c.surfaceMuted, 0.5f), px(kControlRounding));
        const std::uint32_t iconColor = selected ? c.accent : c.textSecondary;
        const float midY = (a.y + b.y) / 2;
        if (compact) {
            // In the compact list the icon has no label beside it, so the tooltip is what names
            // the section on screen.
            if (hovered) ui::tooltip(kSections[i]);
            ui::drawIcon(dl, navIcons[i], 18, ImVec2((a.x + b.x) / 2, midY), argb(iconColor));
            continue;
        }
        ui::drawIcon(dl, navIcons[i], 18, ImVec2(a.x + px(kNavIconCentre), midY), argb(iconColor));
        ui::drawFitText(dl, selected ? QUELVAR_FONT_BOLD : QUELVAR_FONT_MEDIUM, 13.5f,
                        ImVec2(a.x + px(kNavLabelLeft), a.y + px(kNavLabelTop)),
                        argb(selected ? c.textPrimary : c.textSecondary), kSections[i], width - px(kNavLabelLeft));
    }
    ui::accessEnd();
    return width;
}

// The animated scroll to a section's anchor. A scroll set in a frame applies
// at the next one: the animation ends one frame after the final position
// was set, however late the frames come.
void SettingsViewState::_animateSectionScroll() {
    // A negative section means no scroll is under way, which is the usual case and also keeps the
    // index into _anchors valid below.
    if (_scroll.section < 0) return;
    // A negative `from` marks a start that has not been read yet. It is filled in here because the
    // offset can be asked for while the scrolling area is the current window.
    if (_scroll.from < 0) _scroll.from = ImGui::GetScrollY();
    if (_scroll.landed) {
        _scroll.section = -1;
        return;
    }
    // The last sections may not be able to reach the top. With an anchor at 900 and a largest
    // offset of 700 the aim is 700; aiming at 900 would make the movement hit the end early and
    // stop dead instead of easing out.
    const float target = std::min(_anchors[_scroll.section] * px(1), ImGui::GetScrollMaxY());
    const Millis elapsed = (_loop() ? _loop()->now() : 0) - _scroll.start;
    ImGui::SetScrollY(sectionScrollAt(_scroll.from, target, elapsed));
    _scroll.landed = elapsed >= kSectionScrollMs;
    // Asks for the next frame itself, so the movement does not hang on the user moving the
    // pointer. The request is made after landing too, for the pass that ends the animation.
    ui::requestFrame();
}

float SettingsViewState::_drawGeneralSection(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Must equal the rows drawn below: four switches and two dropdowns, 6 × 74 = 444. A row added
    // without raising it would hang out of the card.
    constexpr int kRows = 6;
    Row r = firstRow(dl, c, x, width,
                     sectionCard(dl, c, 0, x, y, width, "General", "How the app behaves on your PC.", kRows * px(kRowHeight)));
    if (switchRow(r, "settings.startup", "Launch on Windows Startup",
                  "Automatically run silently in system tray when your PC boots.", _startWithWindows))
        setStartWithWindows(!_startWithWindows);
    if (switchRow(r, "settings.tray", "Keep running in the tray", "Closing the window leaves dictation active.",
                  _keepInTray))
        setKeepInTray(!_keepInTray);
    if (switchRow(r, "settings.floatingBar", "Show floating recording bar",
                  "A small bar appears near your taskbar while you speak.", _showFloatingHUD))
        setShowFloatingHud(!_showFloatingHUD);
    if (switchRow(r, "settings.playSounds", "Play sounds",
                  "A short tone when recording begins and when the text is pasted, a low one when it fails.",
                  _playSounds))
        setPlaySounds(!_playSounds);

    DictationController* controller = _context.controller;
    // Without a controller the page still draws, with the engine that fromId gives for no stored
    // id.
    const SpeechEngine current = controller ? controller->engine() : SpeechEngine::fromId(std::nullopt);
    std::vector<std::string> names;
    // Stays 0, marking the first option, if the current engine is not among the values.
    int currentIndex = 0;
    for (const auto& e : SpeechEngine::values()) {
        // The name is appended after this test, so the list's size is the index it is about to
        // get.
        if (e == current) currentIndex = int(names.size());
        names.emplace_back(e.displayName());
    }
    const Dropdown engine{"settings.engine", "##engineMenu", "Speech Recognition Engine", menuWidth(width), c.accent,
                          "Multi-Language", true};
    const int chosen =
        dropdownRow(r, engine, std::string(current.description()), std::string(current.displayName()), names, currentIndex);
    // Valid as a subscript because the names were added in the order of values(). The returned
    // Task is not awaited; drawing goes on at once.
    if (chosen >= 0) selectEngine(SpeechEngine::values()[chosen]);

    const MicrophoneMenu microphones =
        microphoneMenu(_microphone, controller ? controller->microphones() : std::optional<MicrophoneList>());
    const Dropdown microphone{"settings.microphone", "##microphoneMenu", "Microphone", menuWidth(width)};
    // Unlike the result of indexOf, `current` is used as a subscript here, so microphoneMenu must
    // return at least one item and an index within the list.
    const int picked = dropdownRow(r, microphone, microphones.description, microphones.items[microphones.current],
                                   microphones.items, microphones.current);
    // `devices` runs parallel to `items`, so the chosen row picks the device of the same index.
    if (picked >= 0) selectMicrophone(microphones.devices[picked]);
    return r.y - y;
}

float SettingsViewState::_drawAppearanceSection(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // 8 + 92 + 26 + 14 = 140, which with the heading makes a card of 216.
    const float body = px(kTilesTop + kTileHeight + kTileNameHeight + kTilesBottom);
    const float top = sectionCard(dl, c, 1, x, y, width, "Appearance", "Choose between Light and Dark visual styles.", body);
    const float inner = width - 2 * px(kCardPadding);
    // A card of 500 has 452 inside, so each tile is (452 - 16) / 2 = 218 wide. A card of 600 would
    // allow 268, and the tiles stop at 220.
    const float tileW = std::min(px(kTileMaxWidth), (inner - px(kTileGap)) / 2);
    const ImVec2 a(x + px(kCardPadding), top + px(kTilesTop));
    ui::accessBegin("##themes", QUELVAR_ACCESS_LIST, "Theme", a,
                    ImVec2(a.x + 2 * tileW + px(kTileGap), a.y + px(kTileHeight + kTileNameHeight)));
    if (themeTile(dl, c, "settings.lightMode", a, tileW, AppColors::light(), "Light", !_theme.isDark))
        selectTheme(false);
    if (themeTile(dl, c, "settings.darkMode", ImVec2(a.x + tileW + px(kTileGap), a.y), tileW, AppColors::dark(), "Dark",
                  _theme.isDark))
        selectTheme(true);
    ui::accessEnd();
    return top + body - y;
}

float SettingsViewState::_drawShortcutSection(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Read once for the whole frame. A click on a segment below can change the trigger while the
    // card is half drawn, and a second reading could then add or drop a row the card's height was
    // not worked out for.
    const bool doubleTapRow = showsDoubleTapRow(_primaryTrigger);
    // Rows below the segments: the double-tap speed (when it applies), the
    // paste method for a program (picked, or typed) and its method, the
    // custom shortcut, Paste Last Dictation.
    const float body = px(kShortcutBody) + (doubleTapRow ? px(kRowHeight) : 0) + 5 * px(kRowHeight);
    Row r = firstRow(dl, c, x, width,
                     sectionCard(dl, c, 2, x, y, width, "Shortcut & Hotkeys",
                                 "Choose which global shortcut starts and stops voice dictation.", body));
    divider(r);
    // A width of 0 gives the text the whole row, as the segments sit below it and not at its
    // right.
    rowText(r, "Activation shortcut", shortcutDescription(_primaryTrigger), 0);
    r.y += px(kRowHeight - kSegmentRise);
    r.y += _drawShortcutSegments(c, r.x, r.y, r.right - r.x) + px(kSegmentBottom);
    if (doubleTapRow) {
        const std::vector<std::string> items = optionTexts(kDoubleTapOptions);
        const Dropdown speed{"settings.doubleTap", "##doubleTapMenu", "Caps Lock double-tap speed", menuWidth(width)};
        // Kept because dropdownRow moves `r.y` past the row before the probe is made.
        const float rowTop = r.y;
        const int chosen = dropdownRow(r, speed, "Maximum time between two taps to lock continuous recording.",
                                       _doubleTapSpeed, items, indexOf(items, _doubleTapSpeed));
        if (chosen >= 0) selectDoubleTapSpeed(items[chosen]);
        ui::probe("settings.doubleTapRow", ImVec2(r.x, rowTop), ImVec2(r.right, r.y));
    }
    {
        // Pick a running program's window (or type its name), then its method.
        const Dropdown program{"settings.pasteProgram", "##pasteProgramMenu", "Paste method for a program\u2026",
                               menuWidth(width)};
        // The value shown need not be in the list: neither the prompt nor a typed name of a
        // program that is not running is found there, and then no option is marked.
        const int picked = dropdownRow(r, program, "Pick a running program's window.",
                                       _pasteProgram.empty() ? std::string("Choose a program") : _pasteProgram,
                                       _runningPrograms, indexOf(_runningPrograms, _pasteProgram));
        if (picked >= 0) pickPasteProgram(_runningPrograms[picked]);
        if (!_pasteProgram.empty()) ui::probeValue("settings.pasteProgramChosen", _pasteProgram);
        // Or its name typed, in a row of its own: no text field inside an open list.
        _drawTypedProgramRow(c, r.x, r.y, r.right - r.x, menuWidth(width));
        // _drawTypedProgramRow gets plain coordinates and returns nothing, so the cursor is moved
        // here for it.
        r.y += px(kRowHeight);
        divider(r);
        const float field = menuWidth(width);
        rowText(r, "Its paste method", "How text is pasted into the program chosen above.", field);

        const std::vector<std::string> items = optionTexts(kPasteMethodOptions);
        // Read after the two rows above have handled their input, so a program picked or added in
        // this frame already shows its own method.
        const std::string current = pasteMethodOption();
        // Done by hand rather than with dropdownRow, which uses one label both for the row's text
        // and for the control's name; here the two differ. The divider, the placing and the step
        // to the next row must therefore be kept in line with it.
        if (dropdownBox(r, "settings.pasteMethod", "Paste method", "##pasteMethodMenu", field, current, 0, nullptr))
            ImGui::OpenPopup("##pasteMethodMenu");
        placeMenu(r, field, items.size());
        const int chosen = dropdownMenu("##pasteMethodMenu", "Paste method", r.c, items, indexOf(items, current), field,
                                        false);
        if (chosen >= 0) selectPasteMethod(items[chosen]);
        r.y += px(kRowHeight);
    }
    r.y += _drawCustomShortcutRows(c, r.x, r.y, r.right - r.x);
    return r.y - y;
}

// "Or type its name": a field for a program's file name and "Add" beside it,
// the reason under them when the name cannot be used. Enter in the field
// adds too.
void SettingsViewState::_drawTypedProgramRow(const AppColors& c, float x, float y, float width, float controlWidth) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // `x` and `width` are already those of the card's inner area, so no padding is added as
    // firstRow would.
    const Row r{dl, c, x, x + width, y};
    divider(r);
    rowText(r, "Or type its name", "For a program that is not running: its file name, then Add.", controlWidth);
    const float top = controlTop(r, px(kControlHeight));
    const float addW = px(kFieldButtonWidth);
    // The field and the button share the width the row's control gets: of 300, the button takes 84
    // and the gap 10, which leaves 206 for the field.
    const ImVec2 a(r.right - controlWidth, top), b(r.right - addW - px(kButtonGap), top + px(kControlHeight));
    const bool bad = !_typedProgramError.empty();
    // Asked before the field is drawn, so the outline follows the focus the field had when the
    // frame before ended. The id is hashed in the current window's scope and must match the one
    // passed to inputText below.
    const bool editing = ImGui::GetIO().WantTextInput && ImGui::GetActiveID() == ImGui::GetID("##pasteProgramName");
    dl->AddRectFilled(a, b, argb(c.surfaceAlt), px(kControlRounding));
    // The complaint's colour goes before the focus colour, so a refused name stays marked while
    // the field is being edited, until the complaint is gone.
    dl->AddRect(a, b, argb(bad ? c.danger : (editing ? c.accent : c.border)), px(kControlRounding), 0, px(1));
    ui::pushFont(QUELVAR_FONT_REGULAR, 13);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::colVec(c.textPrimary));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, ui::colVec(c.textMuted));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, px(4)));
    // The height comes from the font and the frame padding, so it has to be asked for after both
    // are pushed. The field is then centred in the box drawn above.
    const float fieldH = ImGui::GetFrameHeight();
    ImGui::SetCursorScreenPos(ImVec2(a.x + px(kFieldTextLeft), (a.y + b.y - fieldH) / 2));
    // The field edits this copy, and the state gets it back through typeProgramName only if it
    // changed. Writing the member directly would skip what that method does about the old
    // complaint.
    std::string text = _typedProgram;
    // Kept above zero because ImGui gives zero and negative item widths meanings of their own.
    const bool changed = ui::inputText("##pasteProgramName", "e.g. notepad.exe", text,
                                       std::max(px(1), b.x - a.x - 2 * px(kFieldTextLeft)));
    // Refers to the item submitted last, so nothing may come between it and the field. The key
    // test is what tells Enter from leaving the field by a click or by Tab, which must not add the
    // name.
    const bool entered = ImGui::IsItemDeactivated() &&
                         (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter));
    ui::accessEdit("Program file name", text, a, b, "settings.pasteProgramName");
    probeItem("settings.pasteProgramName", a, b);
    if (!_typedProgram.empty()) ui::probeValue("settings.pasteProgramTyped", _typedProgram);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    ui::popFont();
    // Comes before addTypedProgram, so letters typed in the same frame as Enter or a click on
    // "Add" are part of the name that is added.
    if (changed) typeProgramName(std::move(text));
    const bool added = iconButton(dl, c, "settings.pasteProgramAdd", ImVec2(r.right - addW, top), addW, icon::add,
                                  "Add", c.textPrimary, c.surfaceAlt, c.border);
    if (added || entered) addTypedProgram();
    // Tested after the attempt to add, so the reason for a refusal shows in the frame it arose.
    // The field's outline was painted earlier and turns to the danger colour one frame later.
    if (!_typedProgramError.empty()) {
        const ImVec2 m(a.x, b.y + px(kFieldMessageGap));
        const ImVec2 size = ui::drawFitText(dl, QUELVAR_FONT_MEDIUM, kFieldMessageSize, m, argb(c.danger),
                                            _typedProgramError, controlWidth);
        ui::accessText("##pasteProgramError", _typedProgramError, m, ImVec2(m.x + size.x, m.y + size.y),
                       "settings.pasteProgramError");
        probeItem("settings.pasteProgramError", m, ImVec2(m.x + size.x, m.y + size.y));
    }
}

// "Custom shortcut" and "Paste Last Dictation", each opening the recorder.
float SettingsViewState::_drawCustomShortcutRows(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    Row r{dl, c, x, x + width, y};
    const float wide = px(kWideButtonWidth), bw = px(kButtonWidth), gap = px(kButtonGap);
    // Only restyles the row and its description; the button opens the recorder in either case, so
    // a custom shortcut in use can be recorded again.
    const bool inUse = _primaryTrigger == kTriggerCustom;
    divider(r);
    rowText(r, "Custom shortcut", customShortcutDescription(_customTrigger, inUse), wide);
    if (iconButton(dl, c, "settings.customShortcut", ImVec2(r.right - wide, controlTop(r, px(kControlHeight))), wide,
                   icon::record, "Custom shortcut\u2026", inUse ? c.accent : c.textPrimary, c.surfaceAlt,
                   inUse ? c.accent : c.border))
        openRecorder(views::ShortcutRecorder::Purpose::trigger);
    r.y += px(kRowHeight);

    divider(r);
    // "Remove" is there only when a shortcut is set: the controls then take 136 + 10 + 136 = 282,
    // otherwise 136. The second button keeps its place at the right end in both cases.
    const float controls = _pasteLastShortcut ? bw + gap + bw : bw;
    rowText(r, "Paste Last Dictation", pasteLastDescription(_pasteLastShortcut), controls);
    const float by = controlTop(r, px(kControlHeight));
    if (_pasteLastShortcut &&
        iconButton(dl, c, "settings.pasteLastClear", ImVec2(r.right - 2 * bw - gap, by), bw, icon::close,
                   "Remove", c.textPrimary, c.surfaceAlt, c.border))
        clearPasteLastShortcut();
    if (iconButton(dl, c, "settings.pasteLastShortcut", ImVec2(r.right - bw, by), bw, icon::record,
                   _pasteLastShortcut ? "Change\u2026" : "Assign\u2026", c.textPrimary, c.surfaceAlt, c.border))
        openRecorder(views::ShortcutRecorder::Purpose::pasteLast);
    r.y += px(kRowHeight);
    return r.y - y;
}

float SettingsViewState::_drawShortcutSegments(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float inset = px(kSegmentInset);
    // A width of 500 gives (500 - 8) / 3 = 164 for each segment. From 548 on they stay at 180 and
    // the bar no longer fills the card.
    const float segW = std::min(px(kSegmentMaxWidth), (width - 2 * inset) / 3);
    const ImVec2 ta(x, y), tb(x + 3 * segW + 2 * inset, y + px(kSegmentBarHeight));
    dl->AddRectFilled(ta, tb, argb(c.surfaceMuted), px(12));
    // Matched by index to the first three entries of kShortcutOptions. The loop, the division of
    // the width and the bar's right edge all count on three segments.
    const char* probes[] = {"settings.shortcut.both", "settings.shortcut.capsLock", "settings.shortcut.f8"};
    ui::accessBegin("##shortcut", QUELVAR_ACCESS_TAB, "Activation shortcut", ta, tb);
    for (int i = 0; i < 3; ++i) {
        const auto& option = kShortcutOptions[i];
        const ImVec2 a(ta.x + inset + i * segW, ta.y + inset), b(a.x + segW, tb.y - inset);
        const bool selected = segmentSelected(option, _primaryTrigger);
        if (ui::hitArea(probes[i], a, b)) selectShortcut(option.option.text);
        ui::accessItem(QUELVAR_ACCESS_TAB_ITEM, option.segment, selected ? QUELVAR_ACCESS_SELECTED : 0, probes[i]);
        if (selected) dl->AddRectFilled(a, b, argb(c.surface), px(9));
        probeItem(probes[i], a, b);
        const std::string shown = ui::ellipsize(QUELVAR_FONT_SEMIBOLD, 13, option.segment, segW - px(12));
        const float w = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, shown).x;
        ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(a.x + (segW - w) / 2, a.y + px(kControlTextTop)),
                     argb(selected ? c.textPrimary : c.textSecondary), shown);
    }
    ui::accessEnd();
    // The bar's height alone; the caller adds the space below it.
    return tb.y - ta.y;
}

float SettingsViewState::_drawDataSection(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Retention, two clipboard switches, export, import and reset: six rows, as many as the code
    // below steps over.
    constexpr int kRows = 6;
    Row r = firstRow(dl, c, x, width,
                     sectionCard(dl, c, 3, x, y, width, "Data & Backup",
                                 "Manage local history retention, export dictations, or restore from backups.",
                                 kRows * px(kRowHeight)));
    {
        const std::vector<std::string> items = optionTexts(kRetentionOptions);
        const Dropdown retention{"settings.retention", "##retentionMenu", "History retention", menuWidth(width)};
        const int chosen = dropdownRow(r, retention, "How long to keep past dictations on this device.",
                                       _historyRetention, items, indexOf(items, _historyRetention));
        // The text is copied into the coroutine's parameter, which matters because `items` ends
        // with this block while the Task may still be running.
        if (chosen >= 0) selectRetention(items[chosen]);
    }
    if (switchRow(r, "settings.clipboardHistory", "Keep dictations in clipboard history",
                  "Let Windows keep each dictation in clipboard history (Win+V) and sync it to your other devices.",
                  _keepInClipboardHistory))
        setKeepInClipboardHistory(!_keepInClipboardHistory);
    if (switchRow(r, "settings.restoreClipboard", "Restore my clipboard after pasting",
                  "Put back what you had copied once the dictation has been pasted.", _restoreClipboardAfterPaste))
        setRestoreClipboardAfterPaste(!_restoreClipboardAfterPaste);

    const float bw = px(kButtonWidth), gap = px(kButtonGap), wide = px(kWideButtonWidth);
    divider(r);
    rowText(r, "Export History", "Save all your dictations as a JSON or CSV file to your computer.", 2 * bw + gap);
    const float by = controlTop(r, px(kControlHeight));
    // Both export buttons look at the same flag, so while one export runs both show the spinner
    // and take no click, and a second export cannot be started from here.
    if (iconButton(dl, c, "settings.exportJson", ImVec2(r.right - 2 * bw - gap, by), bw, icon::download, "Export JSON",
                   c.textPrimary, c.surfaceAlt, c.border, _exporting))
        _handleExport("json");
    if (iconButton(dl, c, "settings.exportCsv", ImVec2(r.right - bw, by), bw, icon::table, "Export CSV", c.textPrimary,
                   c.surfaceAlt, c.border, _exporting))
        _handleExport("csv");
    r.y += px(kRowHeight);

    divider(r);
    // The description and the button's label change together while an import runs, and the busy
    // flag keeps the button from starting another.
    rowText(r, "Import History",
            _importing ? std::string("Importing your backup\u2026")
                       : std::string("Restore your saved dictations from a previously exported JSON backup file."),
            wide);
    if (iconButton(dl, c, "settings.import", ImVec2(r.right - wide, controlTop(r, px(kControlHeight))), wide,
                   icon::upload, _importing ? "Importing\u2026" : "Import Backup", c.accent, c.surfaceAlt, c.border,
                   _importing))
        _handleImport();
    r.y += px(kRowHeight);

    divider(r);
    rowText(r, "Factory Reset", "Sign out of the speech engine and erase all history and preferences.", wide);
    // The click erases nothing: it sets the flag that draw tests after the cards, and the reset
    // waits for the dialog's answer.
    if (iconButton(dl, c, "settings.factoryReset", ImVec2(r.right - wide, controlTop(r, px(kControlHeight))), wide,
                   icon::restart, "Factory Reset", c.danger, c.dangerSoft, c.danger))
        _handleFactoryReset();
    r.y += px(kRowHeight);
    return r.y - y;
}

}  // namespace quelvar
