#pragma once
// Pieces the pages lay out with instead of fixed offsets: text cut to its
// room with an ellipsis, chips that wrap into rows, header rows whose action
// moves below the title when there is no room, and the layout probe (each
// card's rectangle and the rectangles of what it holds, which the Windows
// tests check for overlap and overflow). Sizes are screen pixels.
//
// Only files that draw (*_draw.cpp) include this header.
#include <string>
#include <string_view>
#include <vector>

#include "components/layout.h"
#include "imgui.h"

namespace quelvar::ui {

// For the tests' layout check (published only when the UI probe is on):
// "layout.<card>" is a card's rectangle and "layout.<card>.<item>" one thing
// drawn in it; no item may leave its card or overlap another item of it.
void probeCard(const char* card, ImVec2 min, ImVec2 max);
void probeCardItem(const char* card, const std::string& item, ImVec2 min, ImVec2 max);

// One line at `pos`, cut to `width` with an ellipsis; returns the size drawn.
ImVec2 drawFitText(ImDrawList* dl, int weight, float size, ImVec2 pos, ImU32 color, std::string_view text,
                   float width);

struct Chip {
    char32_t glyph;
    std::string label;
};
struct ChipStyle {
    int weight;
    float textSize;  // logical
    float height;    // logical
    float gap;       // logical, between chips and between rows
    ImU32 fill, iconColor, textColor;
};
// Chips flowed into rows inside [origin.x, origin.x + width), each row centred
// or starting at the left; a chip wider than the width is cut with an ellipsis.
// Each chip is probed as "<prefix><n>" of `card`. Returns the height taken.
float drawChips(ImDrawList* dl, const std::vector<Chip>& chips, ImVec2 origin, float width, bool centred,
                const ChipStyle& style, const char* card, const char* prefix);
// The height drawChips takes for the same chips, width and style.
float chipsHeight(const std::vector<Chip>& chips, float width, const ChipStyle& style);

}  // namespace quelvar::ui
