#pragma once
// The last source of every engine font: characters that the screen's fonts
// lack are drawn from the font the chain (font_chain.h) picks for each, with
// FreeType, loaded when a frame first draws them. Colour emoji draw in colour;
// fonts made of fixed-size colour bitmaps (Noto Color Emoji) are scaled to
// the text's size.
#include <cstddef>
#include <memory>

#include "font_chain.h"
#include "system_fonts.h"

struct ImFontLoader;

namespace quelvar::engine {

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
