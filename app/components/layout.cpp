/*
 * Computes positions and counts from plain widths and heights, walking each list once with a
 * running offset. Nothing is stored between calls, and negative sizes are taken as zero where
 * items are placed or stacked.
 */
#include "components/layout.h"

#include <algorithm>

namespace quelvar::layout {

Flow flowRows(const std::vector<float>& widths, float width, float gap) {
    Flow flow;
    float x = 0;
    for (float w : widths) {
        w = std::min(std::max(w, 0.0f), std::max(width, 0.0f));
        // For widths 50, 40 and 30 in 100 with a gap of 10, the second item lands at 60 and ends
        // exactly at 100, so it stays; the third opens row 1. The x > 0 test keeps a row that has
        // no width yet from being broken and from starting with a gap.
        if (flow.rowWidths.empty() || (x > 0 && x + gap + w > width)) {
            flow.rowWidths.push_back(0);
            x = 0;
        } else if (x > 0) {
            x += gap;
        }
        flow.slots.push_back({flow.rows() - 1, x, w});
        x += w;
        flow.rowWidths.back() = x;
    }
    return flow;
}

float centredOffset(float rowWidth, float width) { return std::max(0.0f, (width - rowWidth) / 2); }

HeaderFit fitHeader(float titleWidth, float actionWidth, float width, float gap) {
    if (titleWidth + gap + actionWidth <= width) return {false, titleWidth};
    return {true, std::min(titleWidth, std::max(width, 0.0f))};
}

size_t fitPrefix(const std::vector<float>& advances, float width, float ellipsisWidth) {
    float total = 0;
    for (float a : advances) total += a;
    if (total <= width) return advances.size();
    size_t n = 0;
    // The ellipsis is paid for first: five advances of 10 in a width of 45 with an ellipsis of 12
    // give 12 + 30 = 42, so 3 characters fit.
    float used = ellipsisWidth;
    while (n < advances.size() && used + advances[n] <= width) used += advances[n++];
    return n;
}

int columnsThatFit(float width, float minColumn, float gap, int maxColumns) {
    // Starts at one column, even when `width` is below `minColumn`. n + 1 columns have n gaps:
    // three of 100 with gaps of 10 need exactly 320.
    int n = 1;
    while (n < maxColumns && (n + 1) * minColumn + n * gap <= width) ++n;
    return n;
}

float stackHeight(const std::vector<StackBlock>& blocks) {
    float total = 0;
    for (size_t i = 0; i < blocks.size(); ++i) total += (i ? blocks[i].gap : 0) + std::max(blocks[i].height, 0.0f);
    return total;
}

std::vector<float> stackCentred(const std::vector<StackBlock>& blocks, float top, float bottom) {
    std::vector<float> tops;
    float y = top + std::max(0.0f, (bottom - top - stackHeight(blocks)) / 2);
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Must add gaps and heights just as stackHeight does, or the column would no longer be
        // centred.
        if (i) y += blocks[i].gap;
        tops.push_back(y);
        y += std::max(blocks[i].height, 0.0f);
    }
    return tops;
}

}  // namespace quelvar::layout
