#pragma once
// Pieces of the engine shared between its source files.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "quelvar_module_api.h"

struct ImFont;

namespace quelvar::engine {

// One line to the debugger output and stderr.
void engineLog(const std::string& line);

// Effective DPI of the monitor that shows `hwnd` (96 when unknown).
UINT dpiForWindow(HWND hwnd);

// Size in pixels that ImGui's text takes when nothing else is asked for.
constexpr float kDefaultSize = 15.0f;

// The fonts of the ImGui atlas: one per weight the module asks for, each
// loading its glyphs on demand at any size. Rebuilt when the module's
// requests or the installed fonts change (a DPI change only scales them).
class FallbackFonts;
class ShapedText;

class FontSet {
public:
    explicit FontSet(std::wstring assetsPath);
    ~FontSet();

    // Clears the atlas and adds one font for each requested weight.
    void build(const std::vector<QuelvarFontRequest>& requests);

    // Forgets cached font files and the system's fonts so the next build
    // looks them up again.
    void reloadFiles();

    // Size of the system font files open for characters the screen's fonts
    // lack (read a piece at a time, so only a part of it is in memory).
    std::size_t fallbackBytes() const;

    // Complex scripts and right-to-left text, drawn with the fonts of the chain.
    ShapedText& text() { return *_text; }

    // The built font of the nearest weight, or null before the first build.
    ImFont* nearest(int weight) const;

    // Where the regular face came from (for diagnostics).
    const std::wstring& regularSource() const { return _regularSource; }

private:
    struct Face {
        std::wstring path;
        std::vector<unsigned char> data;
    };
    struct Built {
        int weight;
        ImFont* font;
    };
    const Face* faceFor(int weight);
    void locateFiles();

    std::wstring _assetsPath;
    bool _located = false;
    Face _regular, _medium, _semibold, _bold, _icons;
    std::wstring _regularSource;
    std::vector<Built> _built;
    std::unique_ptr<FallbackFonts> _fallback;
    std::unique_ptr<ShapedText> _text;
};

}  // namespace quelvar::engine
