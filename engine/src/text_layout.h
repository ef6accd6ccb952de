#pragma once
// Complex text, portable part: which text needs more than one glyph per
// character in logical order, how a line splits into runs in visual order
// (the Unicode Bidirectional Algorithm, by FriBidi, then script runs), and
// the glyphs HarfBuzz shapes a run into. The engine draws the result
// (shaped_text.h); the native tests check it with Debian's fonts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct hb_font_t hb_font_t;
typedef struct FT_FaceRec_* FT_Face;

namespace quelvar::engine {

// Decodes one UTF-8 character at `p` (< end) and moves past it; malformed
// bytes read as U+FFFD.
char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end);

// Whether a code point belongs to a script that is shaped or written right
// to left (Hebrew, Arabic and the other right-to-left scripts, the Indic
// scripts, Thai, Lao, Tibetan, Myanmar, Khmer...) or is a bidi control.
bool needsComplexLayout(char32_t cp);
// The quick scan every line of text goes through: plain ASCII bytes are
// skipped eight at a time; false for Latin, Cyrillic, Greek, CJK and emoji.
bool needsComplexLayout(const char* begin, const char* end);

// One run of a line: characters of one bidi level and one script, which the
// engine draws either shaped (HarfBuzz, `shaped`) or with ImGui's own glyphs.
struct TextRun {
    std::size_t begin = 0, end = 0;  // bytes of the text (logical order)
    bool rtl = false;                // drawn right to left
    bool shaped = false;             // a complex script, or right to left
    std::uint32_t script = 0;        // hb_script_t
    char32_t first = 0;              // its first character of a real script (picks the font)
};

struct LineRuns {
    bool rtl = false;             // the paragraph's direction (from its first strong character)
    std::vector<TextRun> runs;    // in visual order, left to right
};

// The most characters kept after a base character in one cluster: combining
// marks, and the format characters and variation selectors that go with the
// character before them. Text such as one letter followed by thousands of
// marks keeps the letter and the first marks; the rest is neither shaped nor
// drawn, as browsers do (mark attachment grows with the square of a
// cluster's length, and shaping engines have limits of their own).
constexpr std::size_t kMaxClusterMarks = 32;
// Whether a character joins the one before it in a cluster (a combining mark,
// a format character).
bool joinsPreviousCharacter(char32_t cp);
// `text` with every cluster cut to its base and `maxMarks` characters that
// join it, into `out`; false, with `out` untouched, when no cluster is that
// long (the usual case costs one quick scan).
bool capClusterMarks(const char* begin, const char* end, std::string& out, std::size_t maxMarks = kMaxClusterMarks);

// Whether a paragraph's first strong character, outside isolates, runs right
// to left (the Bidirectional Algorithm's rules P2 and P3). Reads only up to
// that character or the first line feed.
bool firstStrongRightToLeft(const char* begin, const char* end);

// The most characters HarfBuzz shapes in one buffer: a longer run is shaped
// in parts, each with its neighbours as context. It keeps every buffer far
// below the 32,767 glyphs a mark's or a cursive glyph's 16-bit attachment
// offset can reach.
constexpr std::size_t kMaxShapedChars = 1024;

// Splits one line (no line feeds) into runs in visual order.
LineRuns itemiseLine(const char* begin, const char* end);

// A glyph of a shaped run: its index in the face and its place, in pixels,
// from the run's origin on the baseline (y grows downwards).
struct ShapedGlyph {
    unsigned index = 0;
    float x = 0, y = 0;
    float advance = 0;          // how far it moves the pen
    std::uint32_t cluster = 0;  // byte offset in the text of the character it came from
};

struct ShapedRun {
    std::vector<ShapedGlyph> glyphs;  // left to right
    float advance = 0;
};

// A HarfBuzz font over a FreeType face (its tables read through FreeType),
// sized the way the engine sizes its fonts: `sizePx` is the height from the
// ascender to the descender.
class HbFont {
public:
    explicit HbFont(FT_Face face);
    ~HbFont();
    HbFont(const HbFont&) = delete;
    HbFont& operator=(const HbFont&) = delete;
    FT_Face face() const { return _face; }
    ShapedRun shape(const char* text, std::size_t textLength, const TextRun& run, float sizePx);

private:
    FT_Face _face;
    hb_font_t* _font = nullptr;
};

// The size of the em square, in pixels, of a face drawn at `sizePx` (the
// height from ascender to descender, FreeType's "real dimensions").
float emPixels(FT_Face face, float sizePx);

}  // namespace quelvar::engine
