// The one UTF-8/UTF-16 conversion of the module, the engine and the host.
#include <gtest/gtest.h>

#include <string>

#include "wide_text.h"

using namespace quelvar::platform;

TEST(TextConversion, RoundTripsEveryScriptAndReplacesWhatIsBroken) {
    const struct {
        const char* utf8;
        const char* what;
    } texts[] = {
        {"Hello", "ASCII"},          {"Grüße", "Latin with umlauts"}, {"Привет", "Cyrillic"},
        {"你好世界", "CJK"},         {"안녕하세요", "Hangul"},        {"😀🎉", "beyond the first 65,536 code points"},
        {"", "empty"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(narrow(widen(t.utf8)), t.utf8) << t.what;
        EXPECT_EQ(narrowExact(widen(t.utf8)).value_or("(none)"), t.utf8) << t.what;
    }
    EXPECT_EQ(narrow(widen("a\xFF" "b")), "a\xEF\xBF\xBD" "b") << "an invalid byte becomes U+FFFD";
    EXPECT_EQ(narrow(widen("\xE4\xBD")), "\xEF\xBF\xBD\xEF\xBF\xBD") << "a cut sequence";
}

TEST(TextConversion, AnUnpairedSurrogateGivesNothingExactly) {
    if constexpr (sizeof(wchar_t) != 2) GTEST_SKIP() << "UTF-16 only";
    const wchar_t lone[] = {L'a', wchar_t(0xD83D), L'b', 0};
    const wchar_t trailing[] = {L'a', wchar_t(0xDE00), 0};
    EXPECT_FALSE(narrowExact(lone).has_value());
    EXPECT_FALSE(narrowExact(trailing).has_value());
    EXPECT_EQ(narrow(lone), "a\xEF\xBF\xBD" "b");
}
