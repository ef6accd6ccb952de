#pragma once
// The arithmetic of the screens' layout, free of ImGui so the native tests
// call it: chips flowed into rows, a header's action beside or below its
// title, how many characters fit before an ellipsis, how many columns fit.
// Lengths are in any one unit (the drawing code passes screen pixels).
#include <cstddef>
#include <vector>

namespace quelvar::layout {

// The narrowest page the screens are laid out for, in logical pixels: the
// dashboard's microphone, its title and three figure tiles of 112 side by
// side (each tile's label and value need that much) with the card's padding.
// With the 236 px sidebar and the pages' 32 px margins this makes the
// window's smallest client width (kMinimumClientWidth), which the host keeps
// as the window's minimum size.
inline constexpr float kSidebarWidth = 236;
inline constexpr float kPageMargin = 32;
inline constexpr float kMinimumPageContentWidth = 560;
inline constexpr int kMinimumClientWidth = int(kSidebarWidth + 2 * kPageMargin + kMinimumPageContentWidth);
// The top bar, the hero card and the top of the voice card stay in view.
inline constexpr int kMinimumClientHeight = 600;

// One item of a flow: its row and its offset from the row's start.
struct FlowSlot {
    int row;
    float x;
    float width;  // the item's width, cut to the whole width when wider
};

struct Flow {
    std::vector<FlowSlot> slots;
    std::vector<float> rowWidths;  // the width each row takes, gaps included
    int rows() const { return int(rowWidths.size()); }
};

// Items of `widths` placed left to right with `gap` between them, a new row
// starting when the next item would pass `width`. An item wider than the
// whole width takes a row of its own, cut to the width (its text then ends
// in an ellipsis).
Flow flowRows(const std::vector<float>& widths, float width, float gap);

// The x offset that centres a row of `rowWidth` in `width` (0 when wider).
float centredOffset(float rowWidth, float width);

// A header: a title on the left, an action on the right of one row.
struct HeaderFit {
    bool actionBelow;   // no room beside the title: the action takes a row below it
    float titleWidth;   // the width the title may take (it ends in an ellipsis beyond)
};
HeaderFit fitHeader(float titleWidth, float actionWidth, float width, float gap);

// How many leading characters of `advances` fit in `width` together with an
// ellipsis of `ellipsisWidth`; all of them when the whole text fits without.
size_t fitPrefix(const std::vector<float>& advances, float width, float ellipsisWidth);

// How many columns of at least `minColumn` fit in `width` with `gap` between
// them, from 1 up to `maxColumns`.
int columnsThatFit(float width, float minColumn, float gap, int maxColumns);

// A column of blocks stacked top to bottom: each is `height` tall with `gap`
// above it (the first block's gap is not used).
struct StackBlock {
    float height;
    float gap;
};
// The tops of the blocks when the column is centred between `top` and
// `bottom`. A column taller than the room starts at `top`, so nothing is
// pushed above it (the room's end then cuts the last blocks).
std::vector<float> stackCentred(const std::vector<StackBlock>& blocks, float top, float bottom);
// The height the blocks take together, gaps included.
float stackHeight(const std::vector<StackBlock>& blocks);

}  // namespace quelvar::layout
