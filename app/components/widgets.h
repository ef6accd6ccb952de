#pragma once
// Drawing helpers shared by the shell and the pages: palette colours as ImGui
// colours, fonts by weight and logical size, icons, text that wraps or ends
// in an ellipsis, clickable areas with a hand cursor, spinners and shadows.
// Sizes are logical pixels; px() scales them by the view's DPI.
//
// Only files that draw (*_draw.cpp, app/main) include this header.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/access_widgets.h"
#include "components/line_breaks.h"
#include "imgui.h"
#include "quelvar_module_api.h"
#include "theme/app_colors.h"
#include "theme/imgui_colors.h"

namespace quelvar::ui {

// Icon glyphs of the bundled icon font (merged into every text font).
namespace icon {
inline constexpr char32_t home = 0xE88A, history = 0xE889, barChart = 0xE26B, tune = 0xE429, info = 0xE88E,
                          infoOutline = 0xE88F, stop = 0xE047, mic = 0xE029, micNone = 0xE02A,
                          checkCircle = 0xE86C, check = 0xE5CA, copy = 0xE14D, deleteOutline = 0xE92E,
                          del = 0xE872, search = 0xE8B6, close = 0xE5CD, schedule = 0xE8B5, graphicEq = 0xE1B8,
                          lockOpen = 0xE898, lock = 0xE897, refresh = 0xE5D5, errorOutline = 0xE001,
                          arrowDown = 0xE313, arrowDropDown = 0xE5C5, radioOff = 0xE836, arrowForward = 0xE5C8, translate = 0xE8E2,
                          flash = 0xE3E7, spellcheck = 0xE8CE, visibility = 0xE8F4, equalizer = 0xE01D,
                          textFields = 0xE262, timer = 0xE425, notes = 0xE26C, micOff = 0xE02B,
                          settings = 0xE8B8;
}


float px(float logical);
// A text size in screen pixels: px() rounded to whole pixels, as ImGui bakes
// its glyphs. Text asked for between two whole sizes would be the nearest
// whole size's glyphs scaled, softer and with thin strokes fading.
float textPx(float logical);
ImFont* fontOf(int weight, float size);

// The UTF-8 form of one code point.
std::string utf8(char32_t cp);

// Text measured and drawn with a weight and logical size.
ImVec2 textSize(int weight, float size, std::string_view text);
void drawText(ImDrawList* dl, int weight, float size, ImVec2 pos, ImU32 color, std::string_view text);
// An icon centred on `center`, `size` logical pixels high.
void drawIcon(ImDrawList* dl, char32_t glyph, float size, ImVec2 center, ImU32 color);

// `text` broken into lines no wider than `width` (screen pixels); with
// maxLines > 0 the last kept line ends in an ellipsis when text is left over.
std::vector<std::string> wrapText(int weight, float size, std::string_view text, float width, int maxLines = 0);
// One line cut to `width` with an ellipsis when it does not fit.
std::string ellipsize(int weight, float size, std::string_view text, float width);

// Pushes a font for ImGui's own widgets (input fields, tooltips).
void pushFont(int weight, float size);
void popFont();

// A one-line text field for a std::string, drawn without a frame (the caller
// draws the box); true when the text changed.
bool inputText(const char* id, const char* hint, std::string& text, float width);

// Wrapped text the user can select with the mouse and copy with Ctrl+C.
// One selection exists at a time across the window; `key` names the text
// (a record id). Returns the height drawn.
// Lines and their paragraphs' directions come from breakLines (line_breaks.h).
std::vector<TextLine> wrapLines(int weight, float size, std::string_view text, float width);
// Draws only the lines inside the draw list's clip rectangle.
float selectableText(const std::string& key, int weight, float size, std::string_view text,
                     const std::vector<TextLine>& lines, ImVec2 pos, float width, ImU32 color, ImU32 selection);

// An invisible button over [min, max): true on click, or on Space or Enter
// while it has the keyboard focus (Tab and the arrow keys reach it); sets the
// hand cursor while hovered. `hovered`, when given, receives the hover state.
bool hitArea(const char* id, ImVec2 min, ImVec2 max, bool* hovered = nullptr);
// The keyboard focus ring: a 2 px rounded outline in `color` around the
// control (hitArea, inputText) that has the keyboard focus, drawn over
// everything once the frame is drawn. Shown only while the user moves by
// keyboard: a mouse click hides it. True when drawn, with the control's
// rectangle in `min`, `max`.
bool drawFocusRing(std::uint32_t color, ImVec2* min = nullptr, ImVec2* max = nullptr);
// A tooltip for the last item while it is hovered.
void tooltip(const char* text);

// A spinning arc (keeps frames coming while drawn).
void spinner(ImDrawList* dl, ImVec2 center, float radius, ImU32 color, float thickness);
// A soft shadow under a rounded rectangle.
void shadow(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImU32 color, float spread);
// A soft glow around a circle.
void glow(ImDrawList* dl, ImVec2 center, float radius, ImU32 color, float blur, float spread);

// Eases t (0..1) out (fast start, slow end).
float easeOut(float t);

}  // namespace quelvar::ui
