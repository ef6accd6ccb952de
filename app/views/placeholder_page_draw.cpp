/*
 * Draws a card with a fixed line of text and, for the settings kind, a working theme switch. The
 * switch keeps its state in the page's own copy of the context and reports changes through
 * onThemeChanged.
 */
#include "components/widgets.h"
#include "main/ui_probe.h"
#include "views/placeholder_page.h"

namespace quelvar {

void PlaceholderPage::draw(const AppColors& c, const PageArea& area) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(area.x + px(32), area.y + px(8));
    const ImVec2 b(area.x + area.width - px(32), a.y + px(120));
    dl->AddRectFilled(a, b, col(c.surface), px(16));
    dl->AddRect(a, b, col(c.border), px(16), 0, px(1));
    drawText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(a.x + px(24), a.y + px(24)), col(c.textMuted),
             "This page is on its way.");
    if (_kind != AppPage::settings) return;

    // The theme switch: a label and a switch.
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 14, ImVec2(a.x + px(24), a.y + px(66)), col(c.textPrimary), "Dark mode");
    const ImVec2 s0(a.x + px(140), a.y + px(62)), s1(s0.x + px(44), s0.y + px(24));
    bool hovered = false;
    // The flag flips before the track and knob are drawn, so a click shows in the same frame.
    // Without a callback the switch stays as it is.
    if (hitArea("##dark-mode", s0, s1, &hovered) && _context.onThemeChanged) {
        _context.isDark = !_context.isDark;
        _context.onThemeChanged(_context.isDark);
    }
    probe("settings.darkMode", s0, s1);
    const bool on = _context.isDark;
    dl->AddRectFilled(s0, s1, col(on ? c.success : c.toggleOff), px(12));
    // The knob's centre keeps 12 units from either end of the 44-unit track, which matches the
    // corner radius.
    const float kx = on ? s1.x - px(12) : s0.x + px(12);
    dl->AddCircleFilled(ImVec2(kx, (s0.y + s1.y) / 2), px(9), col(0xFFFFFFFF), 24);
}

}  // namespace quelvar
