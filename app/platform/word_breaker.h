#pragma once
// The system's dictionary word breaker, for the scripts written without
// spaces between words (Thai, Lao, Khmer, Burmese). On Windows it is ICU's,
// in icu.dll (Windows 10 1903 and later), looked up at its first use; where
// there is none, callers fall back to their own rule.
#include <optional>
#include <string_view>

namespace quelvar::platform {

// Whether this system has a dictionary word breaker.
bool hasDictionaryWordBreaker();

// The number of words in `run`: the pieces the breaker marks as words
// (letters, digits, kana, ideographs), not those of spaces or punctuation.
// None when there is no breaker or it fails on this text. Safe to call from
// any thread.
std::optional<int> dictionaryWordCount(std::u16string_view run);

}  // namespace quelvar::platform
