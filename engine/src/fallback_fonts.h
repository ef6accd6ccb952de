#pragma once
// The last source of every engine font: characters that the screen's fonts
// lack are drawn from the font the chain (font_chain.h) picks for each, with
// FreeType, loaded when a frame first draws them. Colour emoji draw in colour;
// fonts made of fixed-size colour bitmaps (Noto Color Emoji) are scaled to
// the text's size.
#include <cstddef>
#include <memory>
#include <vector>

#include "font_chain.h"
#include "system_fonts.h"

struct ImFontLoader;

typedef struct FT_FaceRec_* FT_Face;

namespace quelvar::engine {

// A glyph drawn by FreeType: straight-alpha RGBA pixels (IM_COL32 layout),
// its place from the pen on the baseline and its advance, in pixels.
struct GlyphBitmap {
    int w = 0, h = 0;
    std::vector<unsigned> pixels;
    bool colour = false;
    float left = 0, top = 0, advance = 0;
};

// Draws glyph `index` of `face` at `sizePx` (the height from ascender to
// descender; fonts of fixed bitmap sizes are scaled); with `advanceOnly`
// only its advance. False when the face cannot draw it.
bool renderGlyph(FT_Face face, unsigned index, float sizePx, GlyphBitmap& out, bool advanceOnly = false);

class FallbackFonts {
public:
    explicit FallbackFonts(std::unique_ptr<SystemFonts> system);
    ~FallbackFonts();

    // The ImGui font loader of the fallback source (ImFontConfig::FontLoader).
    // One FallbackFonts is active at a time: the latest made.
    const ImFontLoader* loader() const;

    // The installed fonts changed.
    void reload();

    FontChain& chain() { return _chain; }
    SystemFonts& system() { return *_system; }
    std::size_t bytesOpened() const { return _system->faces().bytesOpened(); }

private:
    std::unique_ptr<SystemFonts> _system;
    FontChain _chain;
};

}  // namespace quelvar::engine
