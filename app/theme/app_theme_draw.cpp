#include "theme/app_theme.h"
#include "theme/imgui_colors.h"

namespace quelvar {

void AppTheme::apply(const AppColors& c, float dpiScale) {
    using ui::colVec;
    ImGuiStyle& current = ImGui::GetStyle();
    // Every size starts from ImGui's defaults and the theme's own values at
    // 100 %, then is scaled once; the engine's font sizes and scales stay.
    ImGuiStyle s;
    s.FontSizeBase = current.FontSizeBase;
    s.FontScaleMain = current.FontScaleMain;
    s.FontScaleDpi = current.FontScaleDpi;
    s._NextFrameFontSizeBase = current._NextFrameFontSizeBase;
    s.WindowPadding = ImVec2(0, 0);
    s.WindowBorderSize = 0;
    s.WindowRounding = 0;
    s.ChildBorderSize = 0;
    s.FrameRounding = 8;
    s.FrameBorderSize = 0;
    s.PopupRounding = 10;
    s.PopupBorderSize = 1;
    s.ScrollbarSize = 10;
    s.ScrollbarRounding = 6;
    s.ItemSpacing = ImVec2(8, 8);
    if (dpiScale > 0 && dpiScale != 1.0f) s.ScaleAllSizes(dpiScale);
    s.Colors[ImGuiCol_Text] = colVec(c.textPrimary);
    s.Colors[ImGuiCol_TextDisabled] = colVec(c.textMuted);
    s.Colors[ImGuiCol_WindowBg] = colVec(c.background);
    s.Colors[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    s.Colors[ImGuiCol_PopupBg] = colVec(c.surface);
    s.Colors[ImGuiCol_Border] = colVec(c.border);
    s.Colors[ImGuiCol_FrameBg] = ImVec4(0, 0, 0, 0);
    s.Colors[ImGuiCol_FrameBgHovered] = ImVec4(0, 0, 0, 0);
    s.Colors[ImGuiCol_FrameBgActive] = ImVec4(0, 0, 0, 0);
    s.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    s.Colors[ImGuiCol_ScrollbarGrab] = colVec(c.border);
    s.Colors[ImGuiCol_ScrollbarGrabHovered] = colVec(c.textMuted);
    s.Colors[ImGuiCol_ScrollbarGrabActive] = colVec(c.textSecondary);
    s.Colors[ImGuiCol_TextSelectedBg] = colVec((c.accent & 0x00FFFFFF) | 0x59000000);
    s.Colors[ImGuiCol_Header] = colVec(c.accentSoft);
    s.Colors[ImGuiCol_HeaderHovered] = colVec(c.surfaceAlt);
    s.Colors[ImGuiCol_HeaderActive] = colVec(c.accentSoft);
    s.Colors[ImGuiCol_Separator] = colVec(c.divider);
    // ImGui's own keyboard cursor would be drawn under the controls' fills;
    // the module draws its focus ring over them instead (widgets.h).
    s.Colors[ImGuiCol_NavCursor] = ImVec4(0, 0, 0, 0);
    current = s;
}

}  // namespace quelvar
