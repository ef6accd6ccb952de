/*
 * Measures text, hands the widths to the layout arithmetic and draws the result. Chips go through
 * one shared flow for both their height and their drawing, so a page can reserve room with
 * chipsHeight and then call drawChips with the same arguments. Each chip drawn is also reported to
 * the layout probe.
 */
#include "components/layout_parts.h"

#include <algorithm>

#include "components/widgets.h"

namespace quelvar::ui {

void probeCard(const char* card, ImVec2 min, ImVec2 max) { probe((std::string("layout.") + card).c_str(), min, max); }

void probeCardItem(const char* card, const std::string& item, ImVec2 min, ImVec2 max) {
    probe((std::string("layout.") + card + "." + item).c_str(), min, max);
}

ImVec2 drawFitText(ImDrawList* dl, int weight, float size, ImVec2 pos, ImU32 color, std::string_view text,
                   float width) {
    // A negative room counts as zero. The size returned is that of the shortened text, so callers
    // can place or probe by what is on screen.
    const std::string shown = ellipsize(weight, size, text, std::max(width, 0.0f));
    drawText(dl, weight, size, pos, color, shown);
    return textSize(weight, size, shown);
}

namespace {

// A chip: its icon in the first 26 px (or 14 px of padding), the label, 8 px of padding.
float chipLead(const Chip& chip) { return px(chip.glyph ? 26 : 14); }
float chipTrail() { return px(8); }

// A chip's wanted width is lead, label and trail; flowRows may cut it, so drawing must use the
// slot's width and not this one.
layout::Flow chipFlow(const std::vector<Chip>& chips, float width, const ChipStyle& style) {
    std::vector<float> widths;
    for (const Chip& chip : chips)
        widths.push_back(chipLead(chip) + textSize(style.weight, style.textSize, chip.label).x + chipTrail());
    return layout::flowRows(widths, width, px(style.gap));
}

float flowHeight(const layout::Flow& flow, const ChipStyle& style) {
    // n rows have n - 1 gaps: 3 rows of 30 with gaps of 8 take 106. The max keeps a flow without
    // rows at zero.
    return flow.rows() * px(style.height) + std::max(0, flow.rows() - 1) * px(style.gap);
}

}  // namespace

float chipsHeight(const std::vector<Chip>& chips, float width, const ChipStyle& style) {
    return chips.empty() ? 0 : flowHeight(chipFlow(chips, width, style), style);
}

float drawChips(ImDrawList* dl, const std::vector<Chip>& chips, ImVec2 origin, float width, bool centred,
                const ChipStyle& style, const char* card, const char* prefix) {
    if (chips.empty()) return 0;
    const float trail = chipTrail();
    const float gap = px(style.gap), h = px(style.height);
    const layout::Flow flow = chipFlow(chips, width, style);
    // One sample text sets the line height for all the chips, so their labels sit at the same
    // height whatever letters they hold.
    const float textH = textSize(style.weight, style.textSize, "Ag").y;
    for (size_t i = 0; i < chips.size(); ++i) {
        // flowRows gives one slot per width in the same order, so a chip and its slot share an
        // index.
        const layout::FlowSlot& s = flow.slots[i];
        const float rowX = centred ? layout::centredOffset(flow.rowWidths[s.row], width) : 0;
        const ImVec2 a(origin.x + rowX + s.x, origin.y + s.row * (h + gap)), b(a.x + s.width, a.y + h);
        dl->AddRectFilled(a, b, style.fill, h / 2);
        if (chips[i].glyph)
            drawIcon(dl, chips[i].glyph, style.textSize + 2, ImVec2(a.x + px(14), (a.y + b.y) / 2), style.iconColor);
        const float tx = a.x + chipLead(chips[i]);
        // The label gets what the slot leaves after lead and trail. In a slot cut very narrow this
        // is negative, which drawFitText raises to zero.
        drawFitText(dl, style.weight, style.textSize, ImVec2(tx, (a.y + b.y - textH) / 2), style.textColor,
                    chips[i].label, b.x - trail - tx);
        // The number counts from 0 across all rows, so names stay unique within the card for one
        // prefix.
        probeCardItem(card, prefix + std::to_string(i), a, b);
    }
    return flowHeight(flow, style);
}

}  // namespace quelvar::ui
