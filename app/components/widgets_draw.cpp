#include <algorithm>
#include <cmath>

#include "components/widgets.h"
#include "core/frame_request.h"
#include "main/ui_host.h"

namespace quelvar::ui {

namespace {
constexpr float kPi = 3.14159265f;

// Where a line of `text` must break to fit `width` (at a space when possible).
const char* wrapPosition(ImFont* f, float size, const char* begin, const char* end, float width) {
#if IMGUI_VERSION_NUM >= 19200
    return f->CalcWordWrapPosition(size, begin, end, width);
#else
    return f->CalcWordWrapPositionA(size / f->FontSize, begin, end, width);
#endif
}
}  // namespace

ImU32 col(std::uint32_t argb, float alpha) {
    float a = float((argb >> 24) & 0xFF) * std::clamp(alpha, 0.0f, 1.0f);
    return IM_COL32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, int(std::lround(a)));
}

ImVec4 colVec(std::uint32_t argb) { return ImGui::ColorConvertU32ToFloat4(col(argb)); }

std::uint32_t mixArgb(std::uint32_t a, std::uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        out |= std::uint32_t(std::lround(x + (y - x) * t)) << shift;
    }
    return out;
}

float px(float logical) { return logical * dpiScale(); }

ImFont* fontOf(int weight, float size) {
    ImFont* f = font(weight, size);
    return f ? f : ImGui::GetFont();
}

std::string utf8(char32_t cp) {
    std::string s;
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
    ImFont* f = fontOf(weight, size);
    return f->CalcTextSizeA(px(size), 1e9f, 0.0f, text.data(), text.data() + text.size());
}

void drawText(ImDrawList* dl, int weight, float size, ImVec2 pos, ImU32 color, std::string_view text) {
    ImFont* f = fontOf(weight, size);
    dl->AddText(f, px(size), ImVec2(std::floor(pos.x), std::floor(pos.y)), color, text.data(),
                text.data() + text.size());
}

void drawIcon(ImDrawList* dl, char32_t glyph, float size, ImVec2 center, ImU32 color) {
    std::string s = utf8(glyph);
    ImFont* f = fontOf(QUELVAR_FONT_REGULAR, size);
    ImVec2 ts = f->CalcTextSizeA(px(size), 1e9f, 0.0f, s.c_str());
    // The icon glyphs sit a fifth of the size lower in the line (see the engine's font set).
    ImVec2 at(std::floor(center.x - ts.x / 2), std::floor(center.y - ts.y / 2 - px(size) * 0.1f));
    dl->AddText(f, px(size), at, color, s.c_str());
}

std::vector<std::string> wrapText(int weight, float size, std::string_view text, float width, int maxLines) {
    std::vector<std::string> lines;
    ImFont* f = fontOf(weight, size);
    const float fs = px(size);
    const char* p = text.data();
    const char* end = text.data() + text.size();
    width = std::max(width, fs);
    while (p < end) {
        const char* nl = std::find(p, end, '\n');
        const char* brk = wrapPosition(f, fs, p, nl, width);
        if (brk == p) {  // not even one character fits: take one
            brk = p + 1;
            while (brk < nl && (static_cast<unsigned char>(*brk) & 0xC0) == 0x80) ++brk;
        }
        std::string line(p, brk);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        lines.push_back(std::move(line));
        p = brk;
        while (p < nl && *p == ' ') ++p;
        if (p == nl && nl < end) ++p;  // past the line feed
        if (maxLines > 0 && int(lines.size()) == maxLines && p < end) {
            lines.back() = ellipsize(weight, size, lines.back() + " " + std::string(p, std::min(end, p + 64)), width);
            break;
        }
    }
    if (lines.empty()) lines.emplace_back();
    return lines;
}

std::string ellipsize(int weight, float size, std::string_view text, float width) {
    if (textSize(weight, size, text).x <= width) return std::string(text);
    const std::string dots = "\xE2\x80\xA6";
    const float dotsW = textSize(weight, size, dots).x;
    ImFont* f = fontOf(weight, size);
    const float fs = px(size);
    const char* remaining = nullptr;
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
    ImGui::PushFont(fontOf(weight, size));
#endif
}

void popFont() { ImGui::PopFont(); }

bool hitArea(const char* id, ImVec2 min, ImVec2 max, bool* hovered) {
    ImGui::SetCursorScreenPos(min);
    ImVec2 size(std::max(1.0f, max.x - min.x), std::max(1.0f, max.y - min.y));
    bool clicked = ImGui::InvisibleButton(id, size);
    bool h = ImGui::IsItemHovered();
    if (h) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (hovered) *hovered = h;
    return clicked;
}

void tooltip(const char* text) {
#if IMGUI_VERSION_NUM >= 18900
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) return;
#else
    if (!ImGui::IsItemHovered()) return;
#endif
    pushFont(QUELVAR_FONT_REGULAR, 13);
    ImGui::SetTooltip("%s", text);
    popFont();
}

void spinner(ImDrawList* dl, ImVec2 center, float radius, ImU32 color, float thickness) {
    float t = float(ImGui::GetTime());
    float start = t * 2 * kPi * 1.2f;
    float sweep = kPi * (0.6f + 0.5f * (1 + std::sin(t * 2.5f)));
    dl->PathClear();
    dl->PathArcTo(center, radius, start, start + sweep, 24);
    dl->PathStroke(color, 0, thickness);
    requestFrame();
}

void shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImU32 color, float spread) {
    const int steps = 6;
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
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
    for (int i = steps; i >= 1; --i) {
        float r = radius + spread + blur * float(i) / steps;
        ImVec4 ci = c;
        ci.w = c.w * (1.0f - float(i - 1) / steps) * 0.6f;
        dl->AddCircleFilled(center, r, ImGui::ColorConvertFloat4ToU32(ci), 32);
    }
    dl->AddCircleFilled(center, radius + spread, color, 32);
}

float easeOut(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
}

}  // namespace quelvar::ui
