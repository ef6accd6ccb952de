// Property tests: readers of outside text never crash, whatever they get.
#include <gtest/gtest.h>

#include <random>

#include "constants/app_storage.h"
#include "core/date_time.h"
#include "models/dictation_item.h"

using namespace quelvar;

namespace {

// Random text biased towards the characters the readers care about.
std::string randomText(std::mt19937& rng, size_t maxLen, std::string_view alphabet) {
    std::uniform_int_distribution<size_t> len(0, maxLen);
    // Both ends of the range are included, hence the minus one. The alphabet must not be empty, or
    // the range would run from 0 to -1.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> coin(0, 9);
    std::string s(len(rng), '\0');
    // About one character in ten is an arbitrary byte, so NUL and bytes that are not valid UTF-8
    // turn up too.
    for (char& ch : s) ch = coin(rng) == 0 ? static_cast<char>(anyByte(rng)) : alphabet[pick(rng)];
    return s;
}

// Mutates a valid sample by a few random edits.
std::string mutate(std::mt19937& rng, std::string s, std::string_view alphabet) {
    std::uniform_int_distribution<int> edits(1, 4);
    std::uniform_int_distribution<int> op(0, 2);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    for (int n = edits(rng); n > 0; --n) {
        // Drawn anew for each edit, since the one before may have changed the length. On an empty
        // string size() - 1 would wrap around, so the position is 0 there.
        size_t at = s.empty() ? 0 : std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng);
        switch (op(rng)) {
            case 0: if (!s.empty()) s.erase(at, 1); break;
            // Still works on an empty string, where the other two edits do nothing.
            case 1: s.insert(s.begin() + static_cast<long>(at), alphabet[pick(rng)]); break;
            default: if (!s.empty()) s[at] = alphabet[pick(rng)]; break;
        }
    }
    return s;
}

}  // namespace

// A text may be rejected freely; only an accepted one is held to the round trip.
TEST(Robustness, TimestampReaderAcceptsOnlyWhatItCanFormatBack) {
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 rng(20261216);
    // The digits stand twice to weigh more: 20 of the 29 characters.
    const std::string_view alphabet = "0123456789-+:.,TZz 0123456789";
    const std::string seeds[] = {"2025-03-14T09:26:53.589793", "20250314T092653,5+0130", "+002025-03-14 09Z",
                                 "-000100-01-01T00:00:00.000-23:59"};
    for (int i = 0; i < 200000; ++i) {
        std::string text = i % 2 ? randomText(rng, 40, alphabet) : mutate(rng, seeds[i % 4], alphabet);
        auto parsed = datetime::parseIsoLenient(text);
        if (parsed) {
            // Whatever parses must format and parse back to the same instant.
            std::string formatted = datetime::formatIsoLocal(*parsed);
            auto again = datetime::parseIsoLenient(formatted);
            ASSERT_TRUE(again) << text << " -> " << formatted;
            // Compares the formatted texts, so a second pass through reader and formatter must
            // change nothing.
            ASSERT_EQ(datetime::formatIsoLocal(*again), formatted) << text;
        }
        // The record reader never fails on a string timestamp.
        Json j = Json::object();
        j["timestamp"] = Json::string_t(text);
        EXPECT_NO_THROW(DictationItem::fromJson(j));
    }
}

TEST(Robustness, SettingsReaderGivesAnObjectForAnyText) {
    std::mt19937 rng(42);
    // Holds the letters of true, false and null, and the backslash and u of an escape.
    const std::string_view alphabet = "{}[]\":,0123456789.eE+-truefalsn \\u\t\nabc";
    const std::string seeds[] = {R"({"isDark":true,"speechEngine":"mistral","x":[1,2,{"y":null}]})",
                                 R"({"a":"\u00e9\ud83d\ude00","b":-1.5e300})", "[]", "\"x\""};
    for (int i = 0; i < 100000; ++i) {
        std::string text = i % 2 ? randomText(rng, 60, alphabet) : mutate(rng, seeds[i % 4], alphabet);
        Json settings;
        ASSERT_NO_THROW(settings = AppStorage::parseSettingsText(text)) << text;
        ASSERT_TRUE(settings.is_object());
        for (auto& [key, value] : settings.items()) EXPECT_NO_THROW(AppStorage::settingText(value));
    }
    // Deep nesting and a long flat file.
    EXPECT_TRUE(AppStorage::parseSettingsText(std::string(100000, '[') + std::string(100000, ']')).empty());
    // Never closed, and nested under a key: not even "a" may survive from the broken text.
    EXPECT_TRUE(AppStorage::parseSettingsText("{\"a\":" + std::string(100000, '[')).empty());
    std::string many = "{";
    for (int k = 0; k < 20000; ++k) many += "\"k" + std::to_string(k) + "\":" + std::to_string(k) + ",";
    // The loop leaves a comma after the last entry; the closing brace overwrites it.
    many.back() = '}';
    EXPECT_EQ(AppStorage::parseSettingsText(many).size(), 20000u);
}
