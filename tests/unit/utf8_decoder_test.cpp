// The module's one UTF-8 decoder: well-formed sequences give their code
// point, every ill-formed byte one U+FFFD, and validity agrees with both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/unicode_text.h"

using namespace quelvar;

// Walks each byte string with decodeUtf8 and nextCodePoint side by side, then compares the code
// points with the table and the validity with isValidUtf8. All three must agree on where a
// sequence ends and whether it is well formed.
TEST(Utf8Decoder, WellFormedSequencesAndEachIllFormedByte) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<char32_t> points;
    };
    const Case cases[] = {
        {"ASCII", "a\x7F", {U'a', 0x7F}},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA4", {0xE9, 0x20AC, 0x1F3A4}},
        {"largest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"stray continuation", "\x80" "a", {0xFFFD, U'a'}},
        {"overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"overlong three bytes", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"truncated at the end", "a\xE2\x82", {U'a', 0xFFFD, 0xFFFD}},
        {"lead byte before ASCII", "\xE2" "ab", {0xFFFD, U'a', U'b'}},
        {"0xFF", "\xFF", {0xFFFD}},
    };
    for (const auto& c : cases) {
        std::vector<char32_t> got;
        bool valid = true;
        for (size_t i = 0; i < c.bytes.size();) {
            size_t j = i;
            char32_t cp = 0;
            // The decoder stands left of && so that it still runs once valid is false. The other
            // way round j would stay at i after the first bad byte, and the comparison of
            // positions below would fail.
            valid = text::decodeUtf8(c.bytes, j, cp) && valid;
            got.push_back(text::nextCodePoint(c.bytes, i));
            EXPECT_EQ(i, j) << c.name;
        }
        EXPECT_EQ(got, c.points) << c.name;
        // No input spells out U+FFFD itself, so finding it among the expected points means the
        // bytes are ill-formed.
        const bool expectValid = std::find(c.points.begin(), c.points.end(), char32_t(0xFFFD)) == c.points.end();
        EXPECT_EQ(valid, expectValid) << c.name;
        EXPECT_EQ(text::isValidUtf8(c.bytes), expectValid) << c.name;
    }
}
