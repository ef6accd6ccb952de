#pragma once
// The one word count of the module: what a dictation's word count and speed,
// the stored figures and the statistics all use.
//
// - Chinese and Japanese ideographs and kana: one word per character, as
//   word processors count them (kana length and iteration marks belong to
//   the character before them).
// - Thai, Lao, Khmer and Burmese, written without spaces between words: each
//   run of them is handed to a dictionary word breaker; without one, a run
//   counts as one word.
// - Everything else: Unicode word boundaries (UAX #29: "don't", "3.14" and
//   "e.g" are one word each, "well-known" two), and a piece counts when it
//   holds a letter or a digit; punctuation, symbols and emoji are not words.
#include <optional>
#include <string_view>

namespace quelvar::text {

// Words in one run of the scripts above (UTF-16), or none when no breaker
// could tell.
using DictionaryWordCounter = std::optional<int> (*)(std::u16string_view run);

int countWords(std::string_view utf8, DictionaryWordCounter dictionary = nullptr);

}  // namespace quelvar::text
