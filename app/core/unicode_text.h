#pragma once
// White space in UTF-8 text, by one definition for the whole module: words
// are separated by the \s class of regular expressions, and trimming also
// removes U+0085 (NEL) at the ends.
#include <string>
#include <string_view>

namespace quelvar::text {

// The module's one UTF-8 decoder. Decodes the well-formed sequence at `i`
// into `cp` and advances past it; false (with `i` past one byte) for a byte
// that starts no well-formed sequence: a stray continuation byte, a
// truncated or overlong sequence, a surrogate or a value past U+10FFFF.
bool decodeUtf8(std::string_view s, size_t& i, char32_t& cp);

// Decodes the code point at `i` and advances past it; an invalid byte is
// one U+FFFD.
char32_t nextCodePoint(std::string_view s, size_t& i);

// Whether `s` is well-formed UTF-8 throughout.
bool isValidUtf8(std::string_view s);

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
