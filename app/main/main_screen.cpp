#include "main/main_screen.h"

#include <cmath>

#include "imgui.h"
#include "main/ui_host.h"

namespace quelvar {

namespace {

ImU32 col(std::uint32_t argb) {
    return IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        out |= std::uint32_t(std::lround(x + (y - x) * t)) << shift;
    }
    return out;
}

void text(ImDrawList* dl, ImFont* font, float size, ImVec2 at, std::uint32_t argb, const char* s) {
    if (font) dl->AddText(font, size, at, col(argb), s);
    else dl->AddText(at, col(argb), s);
}

}  // namespace

StartPalette StartPalette::forTheme(bool isDark) {
    if (isDark)
        return {0xFF0E1014, 0xFF161920, 0xFF262A34, 0xFFEDEFF4, 0xFF7A8294,
                0xFFF77A33, 0xFF2EC88E, 0xFF7AA2FA, 0xFFF26F65, 0xFF0E1014};
    return {0xFFF5F6F9, 0xFFFFFFFF, 0xFFE4E7EE, 0xFF14161C, 0xFF8A91A1,
            0xFFF26B1D, 0xFF10996A, 0xFF3B6FE0, 0xFFD6443A, 0xFFFFFFFF};
}

StartPalette StartPalette::blend(const StartPalette& a, const StartPalette& b, float t) {
    return {mix(a.background, b.background, t), mix(a.surface, b.surface, t), mix(a.border, b.border, t),
            mix(a.textPrimary, b.textPrimary, t), mix(a.textMuted, b.textMuted, t), mix(a.accent, b.accent, t),
            mix(a.success, b.success, t), mix(a.info, b.info, t), mix(a.danger, b.danger, t),
            mix(a.onInverse, b.onInverse, t)};
}

void MainScreen::draw(const StartPalette& c) {
    const float s = ui::dpiScale();
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, col(c.background));
    ImGui::Begin("##root", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // A card in the middle: the name, a line, the theme's colours and a theme switch.
    const ImVec2 size(480 * s, 280 * s);
    const ImVec2 o(std::floor(vp->Pos.x + (vp->Size.x - size.x) / 2), std::floor(vp->Pos.y + (vp->Size.y - size.y) / 2));
    dl->AddRectFilled(o, ImVec2(o.x + size.x, o.y + size.y), col(c.surface), 16 * s);
    dl->AddRect(o, ImVec2(o.x + size.x, o.y + size.y), col(c.border), 16 * s, 0, 1.0f * s);

    ImFont* title = ui::font(QUELVAR_FONT_BOLD, 32);
    ImFont* body = ui::font(QUELVAR_FONT_REGULAR, 15);
    ImFont* label = ui::font(QUELVAR_FONT_SEMIBOLD, 14);
    text(dl, title, 32 * s, ImVec2(o.x + 32 * s, o.y + 28 * s), c.textPrimary, "Quelvar");
    text(dl, body, 15 * s, ImVec2(o.x + 32 * s, o.y + 76 * s), c.textMuted, "Voice dictation for Windows");

    const std::uint32_t swatches[] = {c.accent, c.success, c.info, c.danger, c.textPrimary};
    for (int i = 0; i < 5; ++i) {
        ImVec2 a(o.x + (32 + i * 64) * s, o.y + 120 * s);
        dl->AddRectFilled(a, ImVec2(a.x + 48 * s, a.y + 48 * s), col(swatches[i]), 10 * s);
    }

    // The theme switch: a pill button.
    const char* caption = _isDark ? "Light theme" : "Dark theme";
    ImVec2 b(o.x + 32 * s, o.y + 200 * s);
    ImVec2 bs(160 * s, 44 * s);
    ImGui::SetCursorScreenPos(b);
    if (ImGui::InvisibleButton("##theme", bs) && _onThemeChanged) _onThemeChanged(!_isDark);
    bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    dl->AddRectFilled(b, ImVec2(b.x + bs.x, b.y + bs.y), col(hovered ? c.accent : c.textPrimary), bs.y / 2);
    ImVec2 ts = label ? label->CalcTextSizeA(14 * s, 1e9f, 0, caption) : ImGui::CalcTextSize(caption);
    text(dl, label, 14 * s, ImVec2(std::floor(b.x + (bs.x - ts.x) / 2), std::floor(b.y + (bs.y - ts.y) / 2)),
         c.onInverse, caption);

    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
}

}  // namespace quelvar
