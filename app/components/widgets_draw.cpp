/*
 * Turns logical sizes into screen pixels and draws text, controls and effects through ImGui's
 * immediate mode. Measuring, wrapping and drawing share the same font and rounded text size, so a
 * line takes the room that was measured for it. Two pieces of state outlive a call. The focus ring
 * is noted by the controls during a frame and taken by drawFocusRing, which must therefore run
 * after them. The text selection is shared by the selectable texts, each of which compares its key
 * with the selection's to see whether it is the owner.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "components/widgets.h"
#include "imgui_internal.h"
#include "core/frame_request.h"
#include "components/ui_host.h"

namespace quelvar::ui {

namespace {
constexpr float kPi = 3.14159265f;
}  // namespace

float px(float logical) { return logical * dpiScale(); }

float textPx(float logical) { return std::max(1.0f, std::floor(px(logical) + 0.5f)); }

ImFont* fontOf(int weight, float size) {
    ImFont* f = font(weight, size);
    // ImGui's current font stands in when there is none for this weight and size, so callers need
    // no null check.
    return f ? f : ImGui::GetFont();
}

std::string utf8(char32_t cp) {
    std::string s;
    // The ranges decide the byte count: the first byte carries the length mark and the top bits,
    // each later one six bits behind 0x80. The check icon 0xE5CA takes three bytes, EE 97 8A.
    if (cp < 0x80) s += char(cp);
    else if (cp < 0x800) s += char(0xC0 | (cp >> 6)), s += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
        s += char(0xE0 | (cp >> 12)), s += char(0x80 | ((cp >> 6) & 0x3F)), s += char(0x80 | (cp & 0x3F));
    else
        s += char(0xF0 | (cp >> 18)), s += char(0x80 | ((cp >> 12) & 0x3F)), s += char(0x80 | ((cp >> 6) & 0x3F)),
            s += char(0x80 | (cp & 0x3F));
    return s;
}

ImVec2 textSize(int weight, float size, std::string_view text) {
    return measureTextLine(fontOf(weight, size), textPx(size), text);
}

void drawText(ImDrawList* dl, int weight, float size, ImVec2 pos, ImU32 color, std::string_view text) {
    drawTextLine(dl, fontOf(weight, size), textPx(size), ImVec2(std::floor(pos.x), std::floor(pos.y)), color, text);
}

void drawIcon(ImDrawList* dl, char32_t glyph, float size, ImVec2 center, ImU32 color) {
    std::string s = utf8(glyph);
    ImFont* f = fontOf(QUELVAR_FONT_REGULAR, size);
    const float fs = textPx(size);
    ImVec2 ts = f->CalcTextSizeA(fs, 1e9f, 0.0f, s.c_str());
    // The icon glyphs sit a fifth of the size lower in the line (see the engine's font set).
    ImVec2 at(std::floor(center.x - ts.x / 2), std::floor(center.y - ts.y / 2 - fs * 0.1f));
    dl->AddText(f, fs, at, color, s.c_str());
}

std::vector<std::string> wrapText(int weight, float size, std::string_view text, float width, int maxLines) {
    ImFont* f = fontOf(weight, size);
    const float fs = textPx(size);
    // A column narrower than one text size is widened to it, so that a line still has room for
    // about one glyph.
    width = std::max(width, fs);
    std::size_t next = 0;
    const std::vector<TextLine> found = breakLines(
        text, [&](const char* b, const char* e) { return wrapTextLine(f, fs, b, e, width); }, {},
        size_t(std::max(0, maxLines)), &next);
    std::vector<std::string> lines;
    lines.reserve(found.size());
    for (const TextLine& l : found) lines.emplace_back(text.substr(l.begin, l.end - l.begin));
    // Up to 64 bytes of the left-over text join the last line before it is cut, so the ellipsis
    // can fall inside the word that wrapping had moved down instead of after a gap.
    if (maxLines > 0 && next < text.size())
        lines.back() = ellipsize(weight, size, lines.back() + " " + std::string(text.substr(next, 64)), width);
    return lines;
}

std::string ellipsize(int weight, float size, std::string_view text, float width) {
    if (textSize(weight, size, text).x <= width) return std::string(text);
    const std::string dots = "\xE2\x80\xA6";
    const float dotsW = textSize(weight, size, dots).x;
    ImFont* f = fontOf(weight, size);
    const float fs = textPx(size);
    const char* remaining = nullptr;
    // The room for the dots is taken off first: with a width of 100 and dots of 12, the kept text
    // may fill 88. ImGui reports in `remaining` the first character that no longer fitted; spaces
    // before the cut are dropped so that the dots follow a word.
    f->CalcTextSizeA(fs, std::max(0.0f, width - dotsW), 0.0f, text.data(), text.data() + text.size(), &remaining);
    std::string out(text.data(), remaining ? remaining : text.data());
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + dots;
}

void pushFont(int weight, float size) {
#if IMGUI_VERSION_NUM >= 19200
    // A logical size: ImGui's style scales text by the DPI.
    ImGui::PushFont(fontOf(weight, size), size);
#else
    // Before ImGui 1.92 a font carries its own size, so the font alone is pushed.
    ImGui::PushFont(fontOf(weight, size));
#endif
}

void popFont() { ImGui::PopFont(); }

namespace {
// The control with the keyboard focus in this frame, while the user moves by
// keyboard: drawn over everything once the frame is drawn.
struct FocusRing {
    bool shown = false;
    ImVec2 min, max, clipMin, clipMax;
};
FocusRing g_focusRing;

// Must follow the control directly, since ImGui answers for the last item submitted. The window's
// clip rectangle is kept too: the ring is drawn later on the foreground list, where a control half
// scrolled out of view would otherwise get a ring outside its list.
void noteFocus(ImVec2 min, ImVec2 max) {
    if (!ImGui::IsItemFocused() || !ImGui::GetIO().NavVisible) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    g_focusRing = {true, min, max, dl->GetClipRectMin(), dl->GetClipRectMax()};
}
}  // namespace

bool hitArea(const char* id, ImVec2 min, ImVec2 max, bool* hovered) {
    ImGui::SetCursorScreenPos(min);
    // ImGui does not accept a button without width or height, so an empty area becomes one pixel.
    ImVec2 size(std::max(1.0f, max.x - min.x), std::max(1.0f, max.y - min.y));
    // Reached with Tab and the arrow keys, pressed with Space or Enter.
    bool clicked = ImGui::InvisibleButton(id, size, ImGuiButtonFlags_EnableNav);
    noteFocus(min, ImVec2(min.x + size.x, min.y + size.y));
    // A screen reader's or voice control's invoke, toggle, select or expand.
    // Collapsing closes the popup list this control opened.
    const int action = takeAccessAction();
    // Collapse and focus requests do not set `clicked`; any other action presses the control just
    // as the mouse would.
    if (action == QUELVAR_ACCESS_COLLAPSE) ImGui::ClosePopupsOverWindow(ImGui::GetCurrentWindow(), true);
    else if (action != 0 && action != QUELVAR_ACCESS_FOCUS) clicked = true;
    // Under the keyboard's focus an item counts as hovered (the hover look
    // shows where the focus is); the hand follows the pointer alone.
    bool h = ImGui::IsItemHovered();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_NoNavOverride)) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (hovered) *hovered = h;
    return clicked;
}

bool drawFocusRing(std::uint32_t color, ImVec2* min, ImVec2* max) {
    // Taking the ring also empties it, so a frame in which no control notes its focus draws none.
    const FocusRing ring = std::exchange(g_focusRing, FocusRing{});
    if (!ring.shown) return false;
    if (min) *min = ring.min;
    if (max) *max = ring.max;
    const float w = ring.max.x - ring.min.x, h = ring.max.y - ring.min.y;
    // At a scale of 1, a 40 by 40 control gets a radius of 20 + 3 = 23, a full circle; one of 200
    // by 36 gets 10 + 3 = 13. Adding the gap keeps the ring's corners concentric with the
    // control's.
    const float gap = px(3), thickness = px(2);
    // Round controls (a square area) get a round ring, the others the cards' corners.
    const float rounding = std::abs(w - h) < px(2) && w <= px(96) ? w / 2 + gap : std::min(px(10), std::min(w, h) / 2) + gap;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    // The stored rectangle replaces the foreground list's own clipping instead of being
    // intersected with it.
    dl->PushClipRect(ring.clipMin, ring.clipMax, false);
    dl->AddRect(ImVec2(ring.min.x - gap, ring.min.y - gap), ImVec2(ring.max.x + gap, ring.max.y + gap), col(color),
                rounding, 0, thickness);
    dl->PopClipRect();
    return true;
}

void tooltip(const char* text) {
#if IMGUI_VERSION_NUM >= 18900
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) return;
#else
    if (!ImGui::IsItemHovered()) return;
#endif
    pushFont(QUELVAR_FONT_REGULAR, 13);
    // Passed as an argument, not as the format, so a percent sign in the text is shown as it is.
    ImGui::SetTooltip("%s", text);
    popFont();
}

void spinner(ImDrawList* dl, ImVec2 center, float radius, ImU32 color, float thickness) {
    // Out of sight (the end of a list scrolled away): nothing to draw, and no
    // frame to ask for.
    const ImVec2 clipMin = dl->GetClipRectMin(), clipMax = dl->GetClipRectMax();
    if (center.x + radius + thickness < clipMin.x || center.x - radius - thickness > clipMax.x ||
        center.y + radius + thickness < clipMin.y || center.y - radius - thickness > clipMax.y)
        return;
    float t = float(ImGui::GetTime());
    // The start runs round 1.2 times a second. The arc's length swings between 0.6 and 1.6 times
    // pi (108 to 288 degrees), so it never closes into a full circle.
    float start = t * 2 * kPi * 1.2f;
    float sweep = kPi * (0.6f + 0.5f * (1 + std::sin(t * 2.5f)));
    dl->PathClear();
    dl->PathArcTo(center, radius, start, start + sweep, 24);
    dl->PathStroke(color, 0, thickness);
    // Without this the arc would stand still as soon as nothing else asks for a frame.
    requestFrame();
}

void shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImU32 color, float spread) {
    const int steps = 6;
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
    // Six rectangles are laid over each other from the largest to the smallest, so the colour
    // gathers towards the middle: the outermost has about 0.06 of the alpha, the innermost a
    // third. All are moved down by 0.4 of the spread; with a spread of 10 the shadow reaches 6
    // above and 14 below. The area itself is filled as well, so the caller draws its rectangle
    // afterwards.
    for (int i = steps; i >= 1; --i) {
        float grow = spread * float(i) / steps;
        ImVec4 ci = c;
        ci.w = c.w * (1.0f - float(i - 1) / steps) / steps * 2.0f;
        dl->AddRectFilled(ImVec2(min.x - grow, min.y - grow + spread * 0.4f),
                          ImVec2(max.x + grow, max.y + grow + spread * 0.4f),
                          ImGui::ColorConvertFloat4ToU32(ci), rounding + grow);
    }
}

void glow(ImDrawList* dl, ImVec2 center, float radius, ImU32 color, float blur, float spread) {
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
    const int steps = 5;
    // From the outside in, the alpha rises from 0.12 to 0.6 of the colour's. With radius 20,
    // spread 4 and blur 10, the rings shrink from 34 to 26 around a solid circle of 24, so
    // whatever belongs on top must be drawn later.
    for (int i = steps; i >= 1; --i) {
        float r = radius + spread + blur * float(i) / steps;
        ImVec4 ci = c;
        ci.w = c.w * (1.0f - float(i - 1) / steps) * 0.6f;
        dl->AddCircleFilled(center, r, ImGui::ColorConvertFloat4ToU32(ci), 32);
    }
    dl->AddCircleFilled(center, radius + spread, color, 32);
}

float easeOut(float t) {
    // Clamped, so a time past the animation's end stays at 1. The cubic curve is at 0.875 when
    // half the time is over.
    t = std::clamp(t, 0.0f, 1.0f);
    return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
}

}  // namespace quelvar::ui

namespace quelvar::ui {

namespace {
// ImGui calls this when the edited text needs another length. Resizing may move the string's
// storage, so ImGui must be given the new pointer; it would otherwise go on writing into freed
// memory.
int resizeCallback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* s = static_cast<std::string*>(data->UserData);
        s->resize(size_t(data->BufTextLen));
        data->Buf = s->data();
    }
    return 0;
}

// The selection: which text, and the anchor and caret as byte offsets.
struct Selection {
    std::string key;
    // The anchor stays where the press began and the caret follows the mouse, so the caret may lie
    // before the anchor.
    size_t anchor = 0, caret = 0;
    bool dragging = false;
};
Selection g_selection;

// Byte offset in `text` nearest to x on one line.
size_t offsetAt(ImFont* f, float fs, std::string_view text, const TextLine& line, float x) {
    size_t best = line.begin;
    float prev = 0;
    // Steps over whole UTF-8 characters, so the offset never falls inside one. The middle of a
    // character decides: for one reaching from 10 to 18 pixels, an x of 13 gives the offset before
    // it and 15 the one after. Right of the last middle, the line's end is returned.
    for (size_t i = line.begin; i < line.end;) {
        size_t next = i + 1;
        while (next < line.end && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        float w = f->CalcTextSizeA(fs, 1e9f, 0, text.data() + line.begin, text.data() + next).x;
        if (x < (prev + w) / 2) return i;
        prev = w;
        best = next;
        i = next;
    }
    return best;
}
}  // namespace

// ImGui edits the string's own storage, whose room with the closing zero is capacity() + 1;
// resizeCallback enlarges it when typing needs more.
bool inputText(const char* id, const char* hint, std::string& text, float width) {
    ImGui::SetNextItemWidth(width);
    // Escape empties the field, and a second Escape leaves it.
    bool changed = ImGui::InputTextWithHint(id, hint, text.data(), text.capacity() + 1,
                                            ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_EscapeClearsAll,
                                            resizeCallback, &text);
    noteFocus(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    // A client's new value replaces the text as if typed; its focus request starts editing.
    std::string value;
    const int action = takeAccessAction(&value);
    if (action == QUELVAR_ACCESS_SET_VALUE) {
        // While a field is edited ImGui works on its own copy and would write that over the new
        // value, so editing ends first.
        if (ImGui::GetActiveID() == ImGui::GetItemID()) ImGui::ClearActiveID();
        // Compared before the move, which leaves `value` without its text.
        changed = changed || value != text;
        text = std::move(value);
    } else if (action == QUELVAR_ACCESS_FOCUS) {
        // ImGui queues the activation, so editing begins when the field is submitted in the next
        // frame.
        ImGui::ActivateItemByID(ImGui::GetItemID());
    }
    return changed;
}

std::vector<TextLine> wrapLines(int weight, float size, std::string_view text, float width) {
    ImFont* f = fontOf(weight, size);
    const float fs = textPx(size);
    width = std::max(width, fs);
    // The lines are byte offsets into `text`, not copies, and are only good for this very text,
    // weight, size and width.
    return breakLines(
        text, [&](const char* b, const char* e) { return wrapTextLine(f, fs, b, e, width); },
        [](std::string_view paragraph) { return paragraphRightToLeft(paragraph); });
}

float selectableText(const std::string& key, int weight, float size, std::string_view text,
                     const std::vector<TextLine>& lines, ImVec2 pos, float width, ImU32 color, ImU32 selection) {
    ImFont* f = fontOf(weight, size);
    const float fs = textPx(size);
    // Whole pixels, so that every line starts on a pixel row: a text size of 16 gives 22.
    const float lineH = std::floor(fs * 1.4f);
    const float height = lineH * float(lines.size());
    ImDrawList* dl = ImGui::GetWindowDrawList();

    ImGui::SetCursorScreenPos(pos);
    // The key keeps the button's ID apart from those of other texts in the same window, which
    // share its label.
    ImGui::PushID(key.c_str());
    // Covers the full height, including lines that are not drawn, so that scrolling and hit
    // testing see the whole text.
    ImGui::InvisibleButton("##text", ImVec2(std::max(1.0f, width), std::max(1.0f, height)));
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    ImGui::PopID();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);

    auto hit = [&](ImVec2 m) {
        int li = int((m.y - pos.y) / lineH);
        li = std::clamp(li, 0, int(lines.size()) - 1);
        if (m.y < pos.y) return lines.front().begin;
        if (m.y >= pos.y + height) return lines.back().end;
        return offsetAt(f, fs, text, lines[size_t(li)], m.x - pos.x);
    };
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        g_selection.key = key;
        g_selection.anchor = g_selection.caret = hit(mouse);
        g_selection.dragging = true;
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) g_selection.anchor = 0, g_selection.caret = text.size();
    } else if (g_selection.key == key && !hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        g_selection = {};  // a click elsewhere drops the selection
    } else if (g_selection.key == key && g_selection.dragging) {
        // The item stays active while the button is held, even with the pointer outside it, so the
        // drag goes on there.
        if (active && ImGui::IsMouseDown(ImGuiMouseButton_Left)) g_selection.caret = hit(mouse);
        else g_selection.dragging = false;
    }

    const bool mine = g_selection.key == key;
    // Sorted, so that dragging backwards selects too. For a text that does not own the selection
    // both ends are 0, which marks and copies nothing.
    const size_t a = mine ? std::min(g_selection.anchor, g_selection.caret) : 0;
    const size_t b = mine ? std::max(g_selection.anchor, g_selection.caret) : 0;
    // Only the lines inside the clip rectangle are drawn.
    const float clipTop = dl->GetClipRectMin().y, clipBottom = dl->GetClipRectMax().y;
    const size_t first = size_t(std::clamp((clipTop - pos.y) / lineH, 0.0f, float(lines.size())));
    const size_t last = size_t(std::clamp(std::ceil((clipBottom - pos.y) / lineH), 0.0f, float(lines.size())));
    for (size_t i = first; i < last; ++i) {
        const TextLine& l = lines[i];
        const float y = pos.y + lineH * float(i);
        // A selection starting exactly at a line's end still counts for that line, so that the
        // chosen line break shows as a narrow strip.
        if (a < b && b > l.begin && a < l.end + 1) {
            const size_t s0 = std::max(a, l.begin), s1 = std::min(b, l.end);
            float x0 = f->CalcTextSizeA(fs, 1e9f, 0, text.data() + l.begin, text.data() + s0).x;
            float x1 = f->CalcTextSizeA(fs, 1e9f, 0, text.data() + l.begin, text.data() + s1).x;
            if (b > l.end && i + 1 < lines.size()) x1 += fs * 0.3f;  // the selection runs on
            dl->AddRectFilled(ImVec2(pos.x + x0, y), ImVec2(pos.x + x1, y + lineH), selection);
        }
        drawTextLine(dl, f, fs, ImVec2(std::floor(pos.x), std::floor(y + (lineH - fs) / 2)), color,
                     text.substr(l.begin, l.end - l.begin), l.rtl ? width : 0.0f);
    }
    // Key repeat is off, so holding the keys copies once. The part is copied into a string because
    // ImGui expects a closing zero.
    if (mine && a < b && ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(ImGuiKey_C, false))
        ImGui::SetClipboardText(std::string(text.substr(a, b - a)).c_str());
    return height;
}

}  // namespace quelvar::ui
