#pragma once
// JSON from outside the program (a browser, a web page): parsed without
// trusting its shape. Escapes of lone UTF-16 surrogates ("\ud800" without its
// pair, which a page's text may hold) become U+FFFD instead of failing the
// whole text, and text nested deeper than a limit is refused, since copying,
// writing and comparing a value recurse once per level.
#include <string>
#include <string_view>

#include "core/json.h"

namespace quelvar {

// The text with each \u escape of a lone surrogate replaced by \ufffd; a
// well-formed pair and everything outside strings stay as they are.
std::string replaceLoneSurrogateEscapes(std::string_view jsonText);

// The value, or a discarded value (is_discarded()) when the text is not JSON
// or is nested deeper than `maxDepth`.
Json parseUntrustedJson(std::string_view jsonText, int maxDepth = 100);

}  // namespace quelvar
