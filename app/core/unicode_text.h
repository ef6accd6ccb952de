#pragma once
// White space in UTF-8 text, by one definition for the whole module: words
// are separated by the \s class of regular expressions, and trimming also
// removes U+0085 (NEL) at the ends.
#include <string>
#include <string_view>

namespace quelvar::text {

// Decodes the code point at `i` and advances past it; an invalid byte is
// one U+FFFD.
char32_t nextCodePoint(std::string_view s, size_t& i);

bool isWordSeparator(char32_t cp);
inline bool isTrimmedSpace(char32_t cp) { return isWordSeparator(cp) || cp == 0x85; }

// `s` without white space at either end.
std::string_view trimSpace(std::string_view s);

// Whether `s` holds nothing but trimmed white space (an empty text too).
inline bool isBlank(std::string_view s) { return trimSpace(s).empty(); }

// A transcript as it enters the program: without NUL and the other C0
// control characters, which would cut the text short on the clipboard or
// reach the target application as keys. Tab, line feed and carriage return
// stay. Everything else, invalid UTF-8 included, is left as it is.
std::string sanitizeTranscript(std::string_view s);

}  // namespace quelvar::text
