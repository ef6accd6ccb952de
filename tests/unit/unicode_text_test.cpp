// The module's text rules: what a transcript keeps as it enters.
#include <gtest/gtest.h>

#include <string>

#include "core/unicode_text.h"

using quelvar::text::sanitizeTranscript;

// Runs sanitizeTranscript on one string per rule and compares the whole result: C0 controls go,
// except tab, line feed and carriage return, while DEL, C1 characters and invalid UTF-8 pass
// through.
TEST(SanitizeTranscript, DropsControlCharactersButKeepsTabsAndLineBreaks) {
    using namespace std::string_literals;
    // Inputs with a NUL inside need the s suffix: built from a plain literal, "ab\0cd" would end
    // at "ab" and test nothing. Literals are split after some escapes because a hex escape would
    // otherwise take the following b as another digit.
    const struct {
        std::string in, out;
        const char* what;
    } cases[] = {
        {"hello world", "hello world", "plain text is unchanged"},
        {"ab\0cd"s, "abcd", "a NUL inside"},
        {"\0\0lead"s, "lead", "NULs in front"},
        {"tail\0"s, "tail", "a NUL at the end"},
        {"a\x01\x02\x07\x08z", "az", "start of heading, bell, backspace"},
        {"a\x0B\x0C" "b", "ab", "vertical tab and form feed are not line breaks here"},
        {"a\x1B[31mred", "a[31mred", "an escape sequence loses its escape"},
        {"a\x1F" "b", "ab", "the last C0 control"},
        {"one\ttwo\nthree\r\nfour", "one\ttwo\nthree\r\nfour", "tab, line feed and carriage return stay"},
        {" ab ", " ab ", "blanks stay (trimming is the reader's)"},
        {"a\x7F" "b", "a\x7F" "b", "DEL is not a C0 control"},
        {"Grüße\0 你好 😀"s, "Grüße 你好 😀", "multi-byte characters around a NUL stay whole"},
        {"\xC2\x85", "\xC2\x85", "NEL (C1) stays"},
        {"a\xFF" "b", "a\xFF" "b", "invalid UTF-8 is not this rule's"},
        {""s, "", "empty"},
        {"\0\x01\x02"s, "", "nothing but controls"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitizeTranscript(c.in), c.out) << c.what;
}
