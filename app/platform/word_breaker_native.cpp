// Natively the breaker is the ICU library the build found (Linux
// distributions ship it); without one there is none.
#include "platform/word_breaker.h"

#ifdef QUELVAR_HAVE_ICU
#include <unicode/ubrk.h>
#endif

namespace quelvar::platform {

#ifdef QUELVAR_HAVE_ICU

bool hasDictionaryWordBreaker() { return true; }

std::optional<int> dictionaryWordCount(std::u16string_view run) {
    if (run.size() > 0x7FFFFFFF) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(UBRK_WORD, "", run.data(), static_cast<int32_t>(run.size()), &status);
    if (!it || U_FAILURE(status)) {
        if (it) ubrk_close(it);
        return std::nullopt;
    }
    int words = 0;
    ubrk_first(it);
    while (ubrk_next(it) != UBRK_DONE)
        if (ubrk_getRuleStatus(it) >= UBRK_WORD_NONE_LIMIT) ++words;
    ubrk_close(it);
    return words;
}

#else

bool hasDictionaryWordBreaker() { return false; }

std::optional<int> dictionaryWordCount(std::u16string_view) { return std::nullopt; }

#endif

}  // namespace quelvar::platform
