#pragma once
// Where a line of wrapped text ends, measured with the widths the line is
// drawn with: the shaped glyphs' advances for complex scripts, ImGui's for
// the rest (shaped_text.h supplies both). One layout of the text ahead gives
// each character's share of the width, which picks the break; the line that
// results is then measured as it is drawn, and a line that comes out wider
// (contextual forms at its end, ligatures) breaks earlier.
#include <functional>
#include <vector>

namespace quelvar::engine {

struct LineMeasure {
    // Lays [begin, end) out as one line and gives each byte its share of the
    // width, in logical order: a glyph's advance goes to the first byte of
    // the characters it came from, the other bytes get 0.
    std::function<void(const char* begin, const char* end, std::vector<float>& advances)> advances;
    // The width [begin, end) takes drawn as one line.
    std::function<float(const char* begin, const char* end)> width;
};

// Where the line that starts at `begin` (no line feeds up to `end`) must end
// to fit `maxWidth`: at the space after the last word that fits (or after
// punctuation, or between ideographs), or, in a word longer than the line,
// after the last character that fits (marks stay with their character).
// `end` when the rest fits; `begin` when not even one character does.
// Spaces at the end of a line take no room.
const char* wrapPosition(const char* begin, const char* end, float maxWidth, const LineMeasure& measure);

}  // namespace quelvar::engine
