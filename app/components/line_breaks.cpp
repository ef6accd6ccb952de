/*
 * Walks the text once with a byte pointer, asking `breakAt` for each line's end and recording byte
 * offsets, so no text is copied. Each turn moves the pointer forward, which is what ends the loop.
 */
#include "components/line_breaks.h"

#include <algorithm>

namespace quelvar::ui {

std::vector<TextLine> breakLines(std::string_view text, const LineBreakFn& breakAt, const DirectionFn& rightToLeft,
                                 std::size_t maxLines, std::size_t* next) {
    std::vector<TextLine> lines;
    const char* base = text.data();
    const char* p = base;
    const char* end = base + text.size();
    const char* nl = nullptr;  // the end of the paragraph `p` is in, found once per paragraph
    bool rtl = false;
    while (p < end && (maxLines == 0 || lines.size() < maxLines)) {
        // Once `p` has stepped past a line feed, `nl` lies behind it and the next paragraph is
        // looked up.
        if (!nl || nl < p) {
            nl = std::find(p, end, '\n');
            rtl = rightToLeft && rightToLeft(std::string_view(p, std::size_t(nl - p)));
        }
        const char* brk = p == nl ? nl : std::clamp(breakAt(p, nl), p, nl);
        // Skips UTF-8 continuation bytes, so a two-byte character is taken whole and not split.
        if (brk == p && p < nl) {  // not even one character fits: take one
            brk = p + 1;
            while (brk < nl && (static_cast<unsigned char>(*brk) & 0xC0) == 0x80) ++brk;
        }
        const char* lineEnd = brk;
        while (lineEnd > p && (lineEnd[-1] == ' ' || lineEnd[-1] == '\r')) --lineEnd;
        lines.push_back({std::size_t(p - base), std::size_t(lineEnd - base), rtl});
        p = brk;
        while (p < nl && *p == ' ') ++p;
        // A text that ends in a line feed gets no empty line after it: "a\n" is one line, while
        // "a\n\nb" is three.
        if (p == nl && nl < end) ++p;  // past the line feed
    }
    if (next) *next = std::size_t(p - base);
    if (lines.empty()) lines.push_back({0, 0, false});
    return lines;
}

}  // namespace quelvar::ui
