#pragma once
// Text broken into lines: the paragraphs at line feeds, each cut where the
// caller's measure says a line must break. One pass over the text, however
// long; each paragraph's direction is read once. The drawing helpers
// (widgets.h) break where the engine says, with the widths text is drawn
// with (ui_host.h, wrapTextLine).
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace quelvar::ui {

struct TextLine {
    std::size_t begin = 0, end = 0;  // byte range of the line in the text
    bool rtl = false;                // its paragraph runs right to left (laid out from the right)
};

// Where a line that starts at `begin` must break to fit, at most `end` (the
// paragraph's end): the end of the last word that fits, or inside a word too
// long for a line. `begin` when not even one character fits.
using LineBreakFn = std::function<const char*(const char* begin, const char* end)>;
// Whether a paragraph (no line feeds) runs right to left.
using DirectionFn = std::function<bool(std::string_view paragraph)>;

// The lines of `text`: trailing spaces and carriage returns are not part of a
// line, and the spaces a line breaks at do not start the next. A line takes
// at least one character. With maxLines > 0 it stops after that many lines.
// `next`, when given, receives the offset of the text not placed (the text's
// size when all of it is). An empty text is one empty line.
std::vector<TextLine> breakLines(std::string_view text, const LineBreakFn& breakAt, const DirectionFn& rightToLeft = {},
                                 std::size_t maxLines = 0, std::size_t* next = nullptr);

}  // namespace quelvar::ui
