// The factory reset's confirmation: a dialog over the whole window saying
// what the reset does, answered by its buttons, its close button, Escape or
// a click outside it.
#include <algorithm>
#include <optional>

#include "components/layout_parts.h"
#include "views/page_parts.h"
#include "views/settings_view.h"

namespace quelvar {

using namespace views;
using ui::px;

namespace {

namespace icon {
constexpr char32_t restart = 0xF053, logout = 0xE9BA, sweep = 0xF0FF, close = 0xE5CD;
}

// Lengths in logical pixels (px() scales them to the screen).
constexpr float kDialogMaxWidth = 500;
constexpr float kDialogMargin = 16;  // from the window's edges
constexpr float kDialogPadding = 26;
constexpr float kDialogRounding = 18;
constexpr float kBadgeRadius = 22;   // the icon's circle left of the title
// The badge is 2 * 22 = 44 wide and starts at the padding; 14 more is the gap beside it, so the
// title and the warning both start 58 in from the padding.
constexpr float kHeadingLeft = 2 * kBadgeRadius + 14;
constexpr float kDialogTitleTop = 2;
constexpr float kWarningTop = 28, kWarningHeight = 18;
constexpr float kDialogHeadingHeight = 66;
// The button ends 14 + 30 = 44 below the dialog's top, above the warning line, which starts at 26
// + 28 = 54. So only the title has to stop short of it.
constexpr float kCloseSize = 30, kCloseInset = 14;
// The box listing what the reset does: two entries of a title over up to
// three lines of text, a divider between them.
constexpr float kEffectsPadding = 16;
// A body of three lines ends at 22 + 3 * 17 = 73 from the entry's top, 3 past this height. The
// room under the entry takes the rest: 14 up to the divider for the first, 16 up to the box's edge
// for the second.
constexpr float kEffectHeight = 70;
constexpr float kEffectDividerGap = 14;
constexpr float kEffectIconCentre = 26, kEffectTextLeft = 48, kEffectTextRight = 14;
constexpr float kEffectBodyTop = 22, kEffectLineHeight = 17;
constexpr int kEffectLines = 3;
// 16 + 70 + 14, the divider, then 14 + 70 + 16 makes 200. It has to match the steps that y takes
// in resetDialogEffects, because the box is filled at this height before its entries are placed.
constexpr float kEffectsHeight = 2 * kEffectsPadding + 2 * kEffectHeight + 2 * kEffectDividerGap;
constexpr float kDialogButtonsGap = 34;
constexpr float kDialogButtonHeight = 40;
constexpr float kCancelWidth = 96;
constexpr float kDialogButtonGap = 10;
constexpr float kResetIconCentre = 22, kResetLabelLeft = 38, kResetLabelRight = 16;
constexpr float kDialogButtonTextTop = 11;
// 26 + 66 + 200 + 34 + 40 + 26 = 392. The dialog is centred and filled by this sum before its
// parts are laid out, so a part that grows must be counted here too.
constexpr float kDialogHeight = kDialogPadding + kDialogHeadingHeight + kEffectsHeight + kDialogButtonsGap +
                                kDialogButtonHeight + kDialogPadding;

constexpr float kButtonRounding = 10;

// The dialog's heading: the icon, the title, the warning and the close
// button at the top right. True when the close button was clicked.
bool resetDialogHeading(ImDrawList* dl, const AppColors& c, ImVec2 a, ImVec2 b) {
    const float pad = px(kDialogPadding);
    const ImVec2 badge(a.x + pad + px(kBadgeRadius), a.y + pad + px(kBadgeRadius));
    dl->AddCircleFilled(badge, px(kBadgeRadius), argb(c.dangerSoft), 32);
    ui::drawIcon(dl, icon::restart, 24, badge, argb(c.danger));
    const ImVec2 ca(b.x - px(kCloseInset + kCloseSize), a.y + px(kCloseInset)), cb(b.x - px(kCloseInset), ca.y + px(kCloseSize));
    const float textX = a.x + pad + px(kHeadingLeft);
    // The title's room ends where the close button begins: in a dialog 500 wide at scale 1 it runs
    // from 84 to 456, which is 372.
    ui::drawFitText(dl, QUELVAR_FONT_BOLD, 18, ImVec2(textX, a.y + pad + px(kDialogTitleTop)), argb(c.textPrimary),
                    "Factory Reset Quelvar?", ca.x - textX);
    const char* warning = "Complete Master Reset \u2022 Action cannot be undone";
    const ImVec2 warningPos(textX, a.y + pad + px(kWarningTop));
    ui::drawFitText(dl, QUELVAR_FONT_SEMIBOLD, 12.5f, warningPos, argb(c.danger), warning, b.x - pad - textX);
    ui::accessText("##warning", warning, warningPos, ImVec2(b.x - pad, warningPos.y + px(kWarningHeight)));
    bool hovered = false;
    // Tested before the cross is drawn, because the hover fill depends on the result and must lie
    // under the icon.
    const bool clicked = ui::hitArea("settings.resetClose", ca, cb, &hovered);
    ui::accessItem(QUELVAR_ACCESS_BUTTON, "Close", 0, "settings.resetClose");
    if (hovered) dl->AddRectFilled(ca, cb, argb(c.surfaceMuted), px(8));
    ui::drawIcon(dl, icon::close, 20, ImVec2((ca.x + cb.x) / 2, (ca.y + cb.y) / 2), argb(c.textSecondary));
    return clicked;
}

// One entry of the effects box at `top`: an icon, a bold title and its text.
void resetEffect(ImDrawList* dl, const AppColors& c, ImVec2 boxMin, ImVec2 boxMax, float top, char32_t glyph,
                 std::uint32_t color, const char* title, const char* body) {
    const float x = boxMin.x + px(kEffectTextLeft);
    ui::drawIcon(dl, glyph, 20, ImVec2(boxMin.x + px(kEffectIconCentre), top + px(12)), argb(color));
    // The joined string is built only when accessOn() asks for it. Its rectangle is 70 + 10 = 80
    // tall, enough for a body of three lines, which ends at 73.
    if (ui::accessOn())
        ui::accessText(title, std::string(title) + " " + body, ImVec2(x, top),
                       ImVec2(boxMax.x - px(kEffectsPadding), top + px(kEffectHeight + 10)));
    const float textW = boxMax.x - x - px(kEffectTextRight);
    ui::drawFitText(dl, QUELVAR_FONT_BOLD, 13, ImVec2(x, top + px(2)), argb(c.textPrimary), title, textW);
    float ly = top + px(kEffectBodyTop);
    for (const auto& line : ui::wrapText(QUELVAR_FONT_REGULAR, 12.5f, body, textW, kEffectLines)) {
        ui::drawText(dl, QUELVAR_FONT_REGULAR, 12.5f, ImVec2(x, ly), argb(c.textSecondary), line);
        ly += px(kEffectLineHeight);
    }
}

// What the reset does, in a box at `origin`; returns the height it took.
float resetDialogEffects(ImDrawList* dl, const AppColors& c, ImVec2 origin, float width) {
    const ImVec2 ba = origin, bb(origin.x + width, origin.y + px(kEffectsHeight));
    dl->AddRectFilled(ba, bb, argb(c.surfaceMuted), px(12));
    dl->AddRect(ba, bb, argb(c.border), px(12), 0, px(1));
    float y = ba.y + px(kEffectsPadding);
    resetEffect(dl, c, ba, bb, y, icon::logout, c.accent, "Log Out Speech Engine:",
                "Clears all browser cookies, session tokens, and local cache for the underlying speech engine.");
    y += px(kEffectHeight + kEffectDividerGap);
    dl->AddLine(ImVec2(ba.x + px(kEffectsPadding), y), ImVec2(bb.x - px(kEffectsPadding), y), argb(c.divider), px(1));
    y += px(kEffectDividerGap);
    resetEffect(dl, c, ba, bb, y, icon::sweep, 0xFFF59E0B, "Erase History & Settings:",
                "Permanently deletes all saved voice recordings, statistics, and preferences back to fresh install "
                "defaults.");
    // Already scaled by px(), so the caller adds it to its own y as it is.
    return bb.y - ba.y;
}

// "Cancel" and "Factory Reset Everything", right-aligned at `right` from
// `top`; the answer when one was clicked.
std::optional<bool> resetDialogButtons(ImDrawList* dl, const AppColors& c, float right, float top) {
    // Empty means that neither button was clicked, which is not the same as false: false is
    // "Cancel" and closes the dialog.
    std::optional<bool> answer;
    const char* confirm = "Factory Reset Everything";
    // The width follows the label: the text plus 38 on its left, where the icon sits, and 16 on
    // its right. "Cancel" has a fixed width and is placed from this button's left edge, so a
    // longer label pushes it further left.
    const float resetW =
        ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, confirm).x + px(kResetLabelLeft + kResetLabelRight);
    const ImVec2 ra(right - resetW, top), rb(right, top + px(kDialogButtonHeight));
    bool hovered = false;
    if (ui::hitArea("settings.resetConfirm", ra, rb, &hovered)) answer = true;
    ui::accessItem(QUELVAR_ACCESS_BUTTON, confirm, 0, "settings.resetConfirm");
    dl->AddRectFilled(ra, rb, argb(hovered ? mixArgb(c.danger, 0xFF000000, 0.12f) : c.danger), px(kButtonRounding));
    ui::drawIcon(dl, icon::restart, 17, ImVec2(ra.x + px(kResetIconCentre), (ra.y + rb.y) / 2), IM_COL32_WHITE);
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(ra.x + px(kResetLabelLeft), ra.y + px(kDialogButtonTextTop)),
                 IM_COL32_WHITE, confirm);

    const float cw = px(kCancelWidth);
    const ImVec2 xa(ra.x - px(kDialogButtonGap) - cw, top), xb(ra.x - px(kDialogButtonGap), rb.y);
    if (ui::hitArea("settings.resetCancel", xa, xb, &hovered)) answer = false;
    ui::accessItem(QUELVAR_ACCESS_BUTTON, "Cancel", 0, "settings.resetCancel");
    dl->AddRectFilled(xa, xb, argb(hovered ? c.surfaceMuted : c.surface), px(kButtonRounding));
    dl->AddRect(xa, xb, argb(c.border), px(kButtonRounding), 0, px(1));
    const float tw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, "Cancel").x;
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(xa.x + (cw - tw) / 2, xa.y + px(kDialogButtonTextTop)),
                 argb(c.textPrimary), "Cancel");
    return answer;
}

}  // namespace

// Draws one frame of the dialog and gathers at most one answer from it: true for the reset, false
// for leaving, empty while the user has not decided. The parts are laid out from top to bottom,
// each helper drawing and testing its own controls, and the answer is acted on only at the very
// end.
void SettingsViewState::_drawResetDialog(const AppColors& c) {
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    // Asked for in each frame drawn, so that the dialog stays in front of the page's own window
    // while it is open.
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##factoryReset", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y), IM_COL32(0, 0, 0, 128));

    const float margin = px(kDialogMargin);
    // A narrow window shrinks the dialog: 480 wide at scale 1 leaves 480 - 2 * 16 = 448. The
    // height is fixed; in a low window the top edge stays at the margin instead of moving up out
    // of view. In 800 by 600 the dialog starts at (150, 104).
    const float w = std::min(px(kDialogMaxWidth), vp->Size.x - 2 * margin), h = px(kDialogHeight);
    const ImVec2 a(vp->Pos.x + (vp->Size.x - w) / 2, vp->Pos.y + std::max(margin, (vp->Size.y - h) / 2));
    const ImVec2 b(a.x + w, a.y + h);
    ui::accessBegin("##dialog", QUELVAR_ACCESS_PANE, "Factory Reset Quelvar?", a, b, 0, "settings.resetDialog");
    std::optional<bool> answer;
    if (ImGui::IsKeyPressed(ImGuiKey_Escape)) answer = false;

    ui::shadow(dl, a, b, px(kDialogRounding), IM_COL32(0, 0, 0, 70), px(14));
    dl->AddRectFilled(a, b, argb(c.surface), px(kDialogRounding));
    dl->AddRect(a, b, argb(c.border), px(kDialogRounding), 0, px(1));
    const float pad = px(kDialogPadding);
    if (resetDialogHeading(dl, c, a, b)) answer = false;
    float y = a.y + pad + px(kDialogHeadingHeight);
    y += resetDialogEffects(dl, c, ImVec2(a.x + pad, y), w - 2 * pad) + px(kDialogButtonsGap);
    // Assigned only when a button was clicked, so that an empty result does not wipe out an Escape
    // or a close click found above.
    if (const auto clicked = resetDialogButtons(dl, c, b.x - pad, y)) answer = clicked;
    ui::accessEnd();
    // A click on the veil outside the dialog dismisses it (no). Submitted
    // last, so the dialog's own controls take the mouse first.
    ImGui::SetCursorScreenPos(vp->Pos);
    // The button spans the whole window, the dialog's surface included, so a click on an empty
    // spot of the dialog arrives here as well. The bounds test keeps such a click from closing it.
    if (ImGui::InvisibleButton("##veil", vp->Size)) {
        const ImVec2 m = ImGui::GetIO().MousePos;
        if (m.x < a.x || m.x > b.x || m.y < a.y || m.y > b.y) answer = false;
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    // Acted on after End and PopStyleVar, so that ImGui's window and style stacks are balanced
    // again before the page's state changes.
    if (answer) _answerReset(*answer);
}

}  // namespace quelvar
