/*
 * Repacks palette colours into ImGui's channel order; an extra opacity, held to 0..1, scales the
 * alpha byte before rounding.
 */
#include "theme/imgui_colors.h"

#include <algorithm>
#include <cmath>

namespace quelvar::ui {

ImU32 col(std::uint32_t argb, float alpha) {
    float a = float((argb >> 24) & 0xFF) * std::clamp(alpha, 0.0f, 1.0f);
    return IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, int(std::lround(a)));
}

ImVec4 colVec(std::uint32_t argb) { return ImGui::ColorConvertU32ToFloat4(col(argb)); }

}  // namespace quelvar::ui
