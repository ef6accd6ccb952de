#pragma once
// The module's side of the UI engine: the services the engine handed to the
// entry, and the one root view the engine draws every frame.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "core/frame_request.h"
#include "quelvar_module_api.h"

struct ImFont;
struct ImDrawList;
struct ImVec2;
typedef unsigned int ImU32;

namespace quelvar::ui {

// What the engine draws: the app root.
class RootView {
public:
    virtual ~RootView() = default;
    // One frame of ImGui calls.
    virtual void draw() = 0;
    // The engine is shutting down: stop timers, release what is held.
    virtual void dispose() {}
    // The fonts the screens draw with.
    virtual std::vector<QuelvarFontRequest> fonts() const { return {}; }
};

// Keeps the engine's services for the module. Throws std::runtime_error when
// the table is missing or from an engine this module does not know.
void bindEngine(const QuelvarEngineServices* services);
bool engineBound();

// Hands the engine the root view; its first frame follows.
void runApp(std::unique_ptr<RootView> root);

// requestFrame() (core/frame_request.h) reaches the engine once it is bound.
// The view's DPI scale (1.0 at 96 DPI).
float dpiScale();
// The font of the nearest weight; null before the first frame. ImGui draws it
// at any size: ImGui::PushFont(font, size) with a logical size (the engine
// scales ImGui's text by the DPI), or ImDrawList::AddText(font, size in pixels).
ImFont* font(int weight, float size);
// Draws a line (or lines, at line feeds) of text through the engine, which
// shapes complex scripts and lays right-to-left text out from the right of
// `boxWidth` (when > 0); plain text is drawn as ImDrawList::AddText draws it,
// which is also what happens without an engine. `sizePx` in pixels.
void drawTextLine(ImDrawList* dl, ImFont* f, float sizePx, ImVec2 pos, ImU32 color, std::string_view text,
                  float boxWidth = 0);
// Whether the text's first paragraph runs right to left.
bool paragraphRightToLeft(std::string_view text);
// The size drawTextLine takes.
ImVec2 measureTextLine(ImFont* f, float sizePx, std::string_view text);
// Where a line of wrapped text (no line feeds) that starts at `begin` must
// end to fit `width` pixels, measured as drawTextLine draws it; `end` when
// all of it fits.
const char* wrapTextLine(ImFont* f, float sizePx, const char* begin, const char* end, float width);
// Colour behind everything the module draws (0xAARRGGBB).
void setClearColor(std::uint32_t argb);
// The module's assets folder (data\velaro_assets).
std::filesystem::path assetsPath();
// The engine's view window (parent of the module's child windows).
HWND viewWindow();

// Whether a UI Automation client listens to the view (asked once per frame).
bool accessListening();
// Hands the engine the frame's accessibility tree.
void accessPublish(const std::vector<QuelvarAccessNode>& nodes);

}  // namespace quelvar::ui
