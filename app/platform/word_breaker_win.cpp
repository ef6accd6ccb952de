// ICU's C interface as Windows ships it: icu.dll exports it without version
// suffixes. Loaded from the system folder only, by name, at the first use.
#include <windows.h>

#include <cstdint>
#include <type_traits>

#include "platform/word_breaker.h"

namespace quelvar::platform {

namespace {

// ICU's own types, as its C headers declare them.
using UChar = char16_t;
using UErrorCode = int;  // > 0 is a failure
struct UBreakIterator;
constexpr int kUbrkWord = 1;           // UBRK_WORD
constexpr std::int32_t kUbrkDone = -1;  // UBRK_DONE
constexpr std::int32_t kWordNoneLimit = 100;  // UBRK_WORD_NONE_LIMIT: statuses below are spaces and punctuation

struct Icu {
    UBreakIterator* (*open)(int, const char*, const UChar*, std::int32_t, UErrorCode*) = nullptr;
    std::int32_t (*first)(UBreakIterator*) = nullptr;
    std::int32_t (*next)(UBreakIterator*) = nullptr;
    std::int32_t (*ruleStatus)(const UBreakIterator*) = nullptr;
    void (*close)(UBreakIterator*) = nullptr;
    bool ready() const { return open && first && next && ruleStatus && close; }
};

const Icu& icu() {
    static const Icu bound = [] {
        Icu b;
        HMODULE module = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) return b;
        auto bind = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(
                reinterpret_cast<void*>(GetProcAddress(module, name)));
        };
        bind(b.open, "ubrk_open");
        bind(b.first, "ubrk_first");
        bind(b.next, "ubrk_next");
        bind(b.ruleStatus, "ubrk_getRuleStatus");
        bind(b.close, "ubrk_close");
        return b;
    }();
    return bound;
}

}  // namespace

bool hasDictionaryWordBreaker() { return icu().ready(); }

std::optional<int> dictionaryWordCount(std::u16string_view run) {
    const Icu& f = icu();
    if (!f.ready() || run.size() > 0x7FFFFFFF) return std::nullopt;
    UErrorCode status = 0;
    // One iterator per call: an iterator is not shared between threads.
    UBreakIterator* it = f.open(kUbrkWord, "", run.data(), static_cast<std::int32_t>(run.size()), &status);
    if (!it || status > 0) {
        if (it) f.close(it);
        return std::nullopt;
    }
    int words = 0;
    f.first(it);
    while (f.next(it) != kUbrkDone)
        if (f.ruleStatus(it) >= kWordNoneLimit) ++words;
    f.close(it);
    return words;
}

}  // namespace quelvar::platform
