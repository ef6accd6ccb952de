#pragma once
// Palette colours (0xAARRGGBB) as Dear ImGui takes them.
#include <cstdint>

#include "imgui.h"

namespace quelvar::ui {

// 0xAARRGGBB (palette form) as an ImGui colour, with an extra alpha factor.
ImU32 col(std::uint32_t argb, float alpha = 1.0f);
ImVec4 colVec(std::uint32_t argb);

}  // namespace quelvar::ui
