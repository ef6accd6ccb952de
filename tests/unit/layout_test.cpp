// The screens' layout arithmetic: chips flowed into rows, headers whose action
// moves below the title, text cut before an ellipsis, columns that fit, and
// the window's minimum size that follows from them.
#include "components/layout.h"

#include <gtest/gtest.h>

#include "host_logic.h"

namespace quelvar::layout {
namespace {

TEST(LayoutFlow, ChipsWrapIntoRows) {
    struct Case {
        const char* what;
        std::vector<float> widths;
        float width, gap;
        std::vector<int> rows;
        std::vector<float> xs;
        std::vector<float> rowWidths;
    };
    // A row is full once widths and gaps pass the limit: 46 + 8 + 46 = 100 still fits in 100,
    // while 46 + 8 + 47 = 101 sends the second chip to row 1 at x 0. Row widths count the gaps
    // between chips but none after the last, so 30, 40 and 20 give 106.
    const Case cases[] = {
        {"nothing", {}, 100, 8, {}, {}, {}},
        {"all on one row", {30, 40, 20}, 200, 8, {0, 0, 0}, {0, 38, 86}, {106}},
        {"exactly the width", {46, 46}, 100, 8, {0, 0}, {0, 54}, {100}},
        {"one pixel short", {46, 47}, 100, 8, {0, 1}, {0, 0}, {46, 47}},
        {"third chip wraps", {60, 60, 60}, 140, 10, {0, 0, 1}, {0, 70, 0}, {130, 60}},
        {"each on its own", {90, 90, 90}, 100, 8, {0, 1, 2}, {0, 0, 0}, {90, 90, 90}},
        {"too wide: cut to the width", {250, 20}, 100, 8, {0, 1}, {0, 0}, {100, 20}},
        {"a narrow one after a cut one", {30, 250, 20}, 100, 8, {0, 1, 2}, {0, 0, 0}, {30, 100, 20}},
    };
    for (const Case& c : cases) {
        const Flow f = flowRows(c.widths, c.width, c.gap);
        // A wrong count ends the test here, since the loop below indexes the expected rows and xs
        // by slot.
        ASSERT_EQ(f.slots.size(), c.widths.size()) << c.what;
        for (size_t i = 0; i < f.slots.size(); ++i) {
            EXPECT_EQ(f.slots[i].row, c.rows[i]) << c.what << " #" << i;
            EXPECT_FLOAT_EQ(f.slots[i].x, c.xs[i]) << c.what << " #" << i;
            // Holds even for the 250 px chip, because its slot is cut to the 100 px limit.
            EXPECT_LE(f.slots[i].x + f.slots[i].width, c.width) << c.what << " #" << i;
        }
        EXPECT_EQ(f.rowWidths, c.rowWidths) << c.what;
    }
}

// Half the room left over: (100 - 60) / 2 = 20. Content wider than its room starts at 0, not at
// -20.
TEST(LayoutFlow, CentredOffset) {
    EXPECT_FLOAT_EQ(centredOffset(60, 100), 20);
    EXPECT_FLOAT_EQ(centredOffset(100, 100), 0);
    EXPECT_FLOAT_EQ(centredOffset(140, 100), 0);
}

TEST(LayoutHeader, ActionBesideOrBelow) {
    struct Case {
        const char* what;
        float title, action, width, gap;
        bool below;
        float titleWidth;
    };
    // Title, gap and action must fit side by side: 120 + 12 + 80 = 212 fits in 212 but not in 211.
    // A title wider than the card is cut to the card's width, so 400 becomes 250.
    const Case cases[] = {
        {"room to spare", 120, 80, 300, 12, false, 120},
        {"exactly enough", 120, 80, 212, 12, false, 120},
        {"a pixel short", 120, 80, 211, 12, true, 120},
        {"title wider than the card", 400, 80, 250, 12, true, 250},
        {"no width at all", 50, 20, 0, 12, true, 0},
    };
    for (const Case& c : cases) {
        const HeaderFit h = fitHeader(c.title, c.action, c.width, c.gap);
        EXPECT_EQ(h.actionBelow, c.below) << c.what;
        EXPECT_FLOAT_EQ(h.titleWidth, c.titleWidth) << c.what;
    }
}

TEST(LayoutEllipsis, PrefixBeforeTheEllipsis) {
    struct Case {
        const char* what;
        std::vector<float> advances;
        float width, ellipsis;
        size_t kept;
    };
    // The whole text is tried first without an ellipsis. Only when it is too wide does the
    // ellipsis take its share: four glyphs of 5 make 20, over 19, so 19 - 6 = 13 is left and two
    // fit. In the last row 20 - 4 = 16 holds exactly 10 + 2 + 2 + 2.
    const Case cases[] = {
        {"empty", {}, 10, 6, 0},
        {"fits whole without the ellipsis", {5, 5, 5}, 15, 6, 3},
        {"one short: room for the ellipsis", {5, 5, 5, 5}, 19, 6, 2},
        {"ellipsis alone", {5, 5}, 7, 6, 0},
        {"not even the ellipsis", {5, 5}, 3, 6, 0},
        {"wide glyphs", {10, 2, 2, 2, 10}, 20, 4, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(fitPrefix(c.advances, c.width, c.ellipsis), c.kept) << c.what;
}

TEST(LayoutColumns, HowManyFit) {
    struct Case {
        float width, minColumn, gap;
        int maxColumns, columns;
    };
    // Two columns need 2 * 200 + 16 = 416 and three need 3 * 200 + 2 * 16 = 632. The result is at
    // least 1, even when 100 is narrower than one column, and at most maxColumns.
    const Case cases[] = {
        {100, 200, 16, 3, 1}, {416, 200, 16, 3, 2}, {415, 200, 16, 3, 1},
        {632, 200, 16, 3, 3}, {5000, 200, 16, 3, 3}, {100, 10, 0, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(columnsThatFit(c.width, c.minColumn, c.gap, c.maxColumns), c.columns) << c.width;
}

TEST(LayoutStack, ACentredColumnNeverRisesAboveItsRoom) {
    struct Case {
        // Each block is its height, then the gap above it. The first block's gap is not counted,
        // which is why 99 moves nothing.
        std::vector<StackBlock> blocks;
        float top, bottom;
        std::vector<float> tops;
    };
    const std::vector<Case> cases = {
        {{}, 0, 100, {}},
        // 10 + 5 + 20 = 35 in 100: 32.5 above and below.
        {{{10, 99}, {20, 5}}, 0, 100, {32.5f, 47.5f}},
        // Exactly the room.
        {{{40, 0}, {50, 10}}, 100, 200, {100, 150}},
        // Taller than the room: from its top, the gaps kept.
        {{{80, 0}, {30, 10}}, 0, 100, {0, 90}},
        // A negative height (a text that measured nothing) takes no room.
        {{{-5, 0}, {10, 4}}, 0, 14, {0, 4}},
    };
    for (const Case& c : cases) {
        const std::vector<float> tops = stackCentred(c.blocks, c.top, c.bottom);
        ASSERT_EQ(tops.size(), c.tops.size());
        for (size_t i = 0; i < tops.size(); ++i) EXPECT_FLOAT_EQ(tops[i], c.tops[i]) << i;
    }
    // 10 + 5 + 20 + 2 + 1 = 38, the first gap left out here too.
    EXPECT_FLOAT_EQ(stackHeight({{10, 99}, {20, 5}, {1, 2}}), 38);
}

TEST(LayoutMinimumSize, TheHostKeepsTheLayoutsMinimum) {
    EXPECT_EQ(host::kMinimumClientWidth, kMinimumClientWidth);
    EXPECT_EQ(host::kMinimumClientHeight, kMinimumClientHeight);
    // 900 px of window width stays reachable at 100 %, frame included.
    EXPECT_LE(kMinimumClientWidth + 2 * 8, 900);
}

}  // namespace
}  // namespace quelvar::layout
