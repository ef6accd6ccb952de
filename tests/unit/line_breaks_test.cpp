// Text broken into lines for the pages: paragraphs at line feeds, lines cut
// where the measure says, the direction read once per paragraph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/line_breaks.h"

namespace quelvar::ui {
namespace {

// A measure of `width` bytes a line, breaking at the last space that fits
// (where the word before it ends), or inside a word longer than a line.
LineBreakFn fixedWidth(std::size_t width) {
    return [width](const char* b, const char* e) -> const char* {
        if (std::size_t(e - b) <= width) return e;
        const char* limit = b + width;
        if (*limit == ' ') return limit;
        for (const char* s = limit; s > b; --s)
            if (s[-1] == ' ') return s - 1;
        return limit;
    };
}

std::vector<std::string> texts(const std::string& text, const std::vector<TextLine>& lines) {
    std::vector<std::string> out;
    for (const TextLine& l : lines) out.push_back(text.substr(l.begin, l.end - l.begin));
    return out;
}

struct BreakCase {
    const char* name;
    std::string text;
    std::size_t width;
    std::size_t maxLines;
    std::vector<std::string> lines;
    std::size_t next;  // where the text not placed starts
};

TEST(LineBreaks, ParagraphsAndWordsTable) {
    const BreakCase cases[] = {
        {"empty", "", 8, 0, {""}, 0},
        {"fits", "one two", 8, 0, {"one two"}, 7},
        {"breaks at a space", "one two three", 8, 0, {"one two", "three"}, 13},
        {"spaces at a break start no line", "one     two", 4, 0, {"one", "two"}, 11},
        {"an empty paragraph", "a\n\nb", 8, 0, {"a", "", "b"}, 4},
        {"carriage returns end no line", "line\r\nnext\r\n", 8, 0, {"line", "next"}, 12},
        {"a word longer than a line", "abcdefghij", 4, 0, {"abcd", "efgh", "ij"}, 10},
        {"nothing fits: one whole character", "\xC3\xB1x", 0, 0, {"\xC3\xB1", "x"}, 3},
        {"at most two lines", "aa bb cc dd", 2, 2, {"aa", "bb"}, 6},
        {"the last line is the end", "aa bb", 2, 2, {"aa", "bb"}, 5},
        {"a line feed at the end", "aa\n", 8, 1, {"aa"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t next = 999;
        const auto lines = breakLines(c.text, fixedWidth(c.width), {}, c.maxLines, &next);
        EXPECT_EQ(texts(c.text, lines), c.lines);
        EXPECT_EQ(next, c.next);
    }
}

TEST(LineBreaks, EachParagraphsDirectionIsReadOnceForAllItsLines) {
    const std::string text = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D aa bb cc\nhello world again";
    std::vector<std::string> read;
    const auto lines = breakLines(text, fixedWidth(6), [&](std::string_view p) {
        read.emplace_back(p);
        return p.substr(0, 1) == "\xD7";
    });
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(read, (std::vector<std::string>{text.substr(0, text.find('\n')), "hello world again"}));
    const bool rtl[] = {true, true, true, false, false, false};
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rtl, rtl[i]) << i;
}

TEST(LineBreaks, ALongParagraphIsMeasuredLineByLineOnce) {
    // 200,000 words in one paragraph: each line is measured once, from its
    // own start, and the text is walked once.
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "word ";
    std::size_t calls = 0, measured = 0;
    const LineBreakFn width = fixedWidth(60);
    const auto lines = breakLines(text, [&](const char* b, const char* e) {
        ++calls;
        const char* brk = width(b, e);
        measured += std::size_t(brk - b);
        return brk;
    });
    EXPECT_EQ(lines.size(), calls);
    EXPECT_EQ(lines.size(), 200000u * 5 / 60 + 1);
    EXPECT_LE(measured, text.size());
}

}  // namespace
}  // namespace quelvar::ui
