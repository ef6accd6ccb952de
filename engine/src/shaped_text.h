#pragma once
// Text with complex scripts or right-to-left runs, drawn into an ImGui draw
// list. A line goes through a quick scan first (text_layout.h): a line of
// Latin, Cyrillic, Greek, CJK or emoji is drawn by ImGui as before. Other
// lines are split into runs in visual order; runs of a simple script keep
// ImGui's glyphs, the others are shaped by HarfBuzz on the FreeType face the
// font chain picks for the run, and their glyphs, by glyph index, go into
// custom rectangles of ImGui's atlas (kept per face, glyph and size).
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text_layout.h"

struct ImDrawList;
struct ImFont;
struct ImVec2;

namespace quelvar::engine {

class FallbackFonts;

class ShapedText {
public:
    explicit ShapedText(FallbackFonts& fonts);
    ~ShapedText();

    // Draws `text` with its top left at (x, y); lines split at line feeds,
    // one `sizePx` apart. A right-to-left paragraph is aligned to the right
    // of `boxWidth` when it is > 0. Returns the width drawn.
    float draw(ImDrawList* dl, ImFont* font, float sizePx, float x, float y, unsigned color, const char* begin,
               const char* end, float boxWidth);
    // The width and height `draw` takes.
    void measure(ImFont* font, float sizePx, const char* begin, const char* end, float* width, float* height);
    // Where a line of text (no line feeds) that starts at `begin` must end
    // to fit `width`, measured as `draw` draws it (line_wrap.h); `end` when
    // all of it fits.
    const char* wrap(ImFont* font, float sizePx, const char* begin, const char* end, float width);
    // Whether the text's first paragraph runs right to left (read from its
    // first strong character).
    static bool rightToLeft(const char* begin, const char* end);

    // The atlas was cleared or the installed fonts changed.
    void reset();
    // Lines laid out and shaped since the start (diagnostics: a line of plain
    // scripts never counts).
    std::uint64_t linesShaped() const { return _linesShaped; }
    // Lines kept laid out.
    std::size_t linesKept() const { return _lines.size(); }

private:
    struct Piece {  // one run of a laid-out line
        bool shaped = false;
        float x = 0;                       // from the line's left edge
        std::size_t begin = 0, end = 0;    // ImGui's glyphs: bytes of the text
        int face = -1;                     // shaped: which face (index in _faces)
        std::vector<ShapedGlyph> glyphs;   // shaped: the glyphs, from the piece's x
    };
    struct Line {
        std::vector<Piece> pieces;
        float width = 0;
        bool rtl = false;
    };
    struct CachedLine {
        std::string key;  // font, size and text
        Line line;
        std::size_t bytes = 0;
    };
    struct Face {
        std::string family;
        std::unique_ptr<HbFont> hb;
    };
    struct GlyphKey {
        int face;
        unsigned index;
        int size4;  // size in quarter pixels
        bool operator<(const GlyphKey& o) const {
            return face != o.face ? face < o.face : index != o.index ? index < o.index : size4 < o.size4;
        }
    };
    struct Glyph {
        int rect = -1;  // ImFontAtlasRectId, -1 for a blank glyph
        float left = 0, top = 0;
        int w = 0, h = 0;
        bool colour = false;
    };

    // A line laid out and shaped (lineOf), kept for the frames that draw it again (layout).
    Line lineOf(ImFont* font, float sizePx, const char* begin, const char* end);
    const Line& layout(ImFont* font, float sizePx, const char* begin, const char* end);
    float drawCapped(ImDrawList* dl, ImFont* font, float sizePx, float x, float y, unsigned color, const char* begin,
                     const char* end, float boxWidth);
    int faceFor(char32_t cp);
    const Glyph* glyph(int face, unsigned index, float sizePx);

    FallbackFonts& _fonts;
    std::vector<Face> _faces;
    std::map<GlyphKey, Glyph> _glyphs;
    // The lines laid out, the one used last first; the oldest go once there
    // are more than a screen could draw many times over.
    std::list<CachedLine> _lineOrder;
    std::unordered_map<std::string_view, std::list<CachedLine>::iterator> _lines;  // keys in _lineOrder
    std::size_t _lineBytes = 0;
    std::uint64_t _linesShaped = 0;
};

}  // namespace quelvar::engine
