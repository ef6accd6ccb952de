// What the host, the engine and the module share: the UTF-8/UTF-16 conversion
// and a status code as text.
#include <gtest/gtest.h>

#include <string>

#include "status_text.h"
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

TEST(StatusText, HresultsShowAsTheirThirtyTwoBits) {
    // Failure codes are negative; where long has 64 bits they must not show
    // their sign extension.
    const struct { long hr; const char* text; } cases[] = {
        {0, "0x00000000"},
        {static_cast<long>(0x887A0005L), "0x887A0005"},  // DXGI_ERROR_DEVICE_REMOVED
        {-2147024894L, "0x80070002"},                    // file not found, as a 32-bit long holds it
        {0x00000001L, "0x00000001"},
    };
    for (const auto& c : cases) EXPECT_EQ(quelvar::hresultHex(c.hr), c.text) << c.hr;
}
