// The word count of every script: what the history, the screens and the
// statistics show for a dictation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/word_count.h"
#include "models/dictation_item.h"
#include "platform/word_breaker.h"

using namespace quelvar;

namespace {

// Checks word counting at two levels. The rows of this type go through DictationItem::countWords,
// while text::countWords also takes a breaker as an argument, so a stub can record the runs it is
// handed. The last test goes through the platform's own breaker, so what it expects depends on
// whether the system has one.
struct Case {
    // UTF-8, written as byte escapes. A \x escape swallows every hex digit after it, so the
    // literal is split before a real one: in the row with the digit, \x89 followed directly by 3
    // would read as \x893.
    const char* text;
    // The mixed row adds up as Quelvar 1, four Chinese characters 4, "and" 1, three Japanese
    // characters 3: 9.
    int words;
    // Printed when the row fails; all rows share one assertion, so its line number would not tell
    // them apart.
    const char* what;
};

// Every script but those of the dictionary breaker, the same on every system.
const Case kCases[] = {
    {"", 0, "empty"},
    {"Hello, world! Don't stop.", 4, "English with punctuation and an apostrophe"},
    {"It\xE2\x80\x99s fine", 2, "a typographic apostrophe"},
    {"3.14 and 1,000,000", 3, "numbers keep their separators"},
    {"well-known e.g. U.S.A.", 4, "a hyphen separates, a point between letters does not"},
    {"snake_case_name", 1, "connectors join"},
    {"\xE2\x80\x94 ... !! & -", 0, "punctuation alone"},
    {"\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE8\x89\xAF\xE3\x81\x84\xE5\xA4\xA9\xE6\xB0\x97\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82",
     9, "Japanese: one per kanji and kana, the full stop none"},
    {"\xE3\x82\xB3\xE3\x83\xBC\xE3\x83\x92\xE3\x83\xBC\xE3\x82\x92\xE9\xA3\xB2\xE3\x82\x80", 5,
     "katakana length marks belong to the kana before them"},
    {"\xE6\x88\x91\xE7\x88\xB1\xE5\x8C\x97\xE4\xBA\xAC\xE3\x80\x82", 4, "Chinese"},
    {"\xE6\x88\x91\xE6\x9C\x89" "3" "\xE4\xB8\xAA\xE8\x8B\xB9\xE6\x9E\x9C", 6, "Chinese with a digit"},
    {"Quelvar \xE6\x94\xAF\xE6\x8C\x81\xE4\xB8\xAD\xE6\x96\x87 and \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 9,
     "mixed Latin, Chinese and Japanese"},
    {"\xF0\xA0\x80\x80\xF0\xA0\x80\x81", 2, "ideographs beyond the first plane"},
    {"\xF0\x9F\x98\x80", 0, "an emoji is no word"},
    {"I \xE2\x9D\xA4\xEF\xB8\x8F you \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2, "emoji with a selector and a skin tone"},
    {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 family", 1, "a joined emoji sequence"},
    {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", 2, "Hebrew"},
    {"\xD7\xA6\xD7\x94\"\xD7\x9C", 1, "a Hebrew acronym with a double quote"},
    {"\xD7\xA9\xD6\xB8\xD7\x81\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D", 1, "Hebrew with points"},
    {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85", 2, "Arabic"},
    {"\xD9\x85\xD9\x8E\xD8\xB1\xD9\x92\xD8\xAD\xD9\x8E\xD8\xA8\xD9\x8B\xD8\xA7", 1, "Arabic with vowel marks"},
    {"\xD9\x86\xD8\xB9\xD9\x85\xD8\x8C \xD9\x84\xD8\xA7", 2, "an Arabic comma"},
    {"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xAB\xD9\xA4\xD9\xA5", 1, "Arabic-Indic digits with their decimal separator"},
    {"\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94 \xEC\x84\xB8\xEA\xB3\x84", 2,
     "Korean is written with spaces"},
    {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80", 2, "Cyrillic"},
    {"\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 \xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA4\xBE",
     2, "Devanagari with its signs"},
    {"e\xCC\x81t\xC3\xA9", 1, "a combining accent"},
    {"zero\xE2\x80\x8Bwidth", 2, "a zero-width space separates"},
};

// Thai: "hello" (polite), then "I like to eat rice".
const std::string kThaiHello = "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"
                               "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A";
// Twelve code points in four words of 2, 3, 3 and 4, with no space between them.
const std::string kThaiRice = "\xE0\xB8\x9C\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xAD\xE0\xB8\x9A\xE0\xB8\x81\xE0\xB8\xB4"
                              "\xE0\xB8\x99\xE0\xB8\x82\xE0\xB9\x89\xE0\xB8\xB2\xE0\xB8\xA7";

}  // namespace

TEST(WordCount, EveryScriptByItsOwnRule) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const auto& c : kCases) EXPECT_EQ(DictationItem::countWords(c.text), c.words) << c.what;
}

// Each run of Thai, Lao, Khmer or Burmese goes to the dictionary breaker
// whole, marks included; spaces, punctuation and other scripts end a run.
TEST(WordCount, RunsWithoutSpacesGoToTheDictionaryWhole) {
    // Static, so the lambda can use it without a capture. It therefore outlives the test body and
    // must be cleared, or a repeated run in the same process would find more than four entries.
    static std::vector<std::u16string> runs;
    runs.clear();
    auto recording = [](std::u16string_view run) -> std::optional<int> {
        // Copied, because the view owns no text and the checks read the runs after countWords has
        // returned.
        runs.emplace_back(run);
        // Any number but 1 shows that the breaker's answer is used: the fallback of one word a run
        // would give 5 in total, not 13.
        return 3;
    };
    // Thai, a space, Lao "sabaidee", a comma, Khmer "hello", English, Burmese "hello".
    const std::string text = kThaiHello + " \xE0\xBA\xAA\xE0\xBA\xB0\xE0\xBA\x9A\xE0\xBA\xB2\xE0\xBA\x8D\xE0\xBA\x94\xE0\xBA\xB5,"
                             "\xE1\x9E\x87\xE1\x9F\x86\xE1\x9E\x9A\xE1\x9E\xB6\xE1\x9E\x94\xE1\x9E\x9F\xE1\x9E\xBD\xE1\x9E\x9A ok "
                             "\xE1\x80\x99\xE1\x80\x84\xE1\x80\xBA\xE1\x80\x82\xE1\x80\x9C\xE1\x80\xAC\xE1\x80\x95\xE1\x80\xAB";
    EXPECT_EQ(text::countWords(text, recording), 3 + 3 + 3 + 1 + 3);
    // ASSERT, because the lines below index four entries. "ok" is counted without reaching the
    // breaker.
    ASSERT_EQ(runs.size(), 4u);
    // Seven consonants and three vowel signs, counted in UTF-16 units; the same run is 30 bytes in
    // UTF-8.
    EXPECT_EQ(runs[0].size(), 10u) << "the Thai run with its vowel marks";
    EXPECT_EQ(runs[0].front(), u'\u0E2A');
    EXPECT_EQ(runs[1].front(), u'\u0EAA') << "Lao";
    EXPECT_EQ(runs[2].front(), u'\u1787') << "Khmer";
    EXPECT_EQ(runs[3].front(), u'\u1019') << "Burmese";
    // Without a breaker, or when it cannot tell, a run is one word.
    EXPECT_EQ(text::countWords(text), 5);
    // An empty answer counts as one word, not none: four runs and "ok" make 5.
    EXPECT_EQ(text::countWords(text, [](std::u16string_view) -> std::optional<int> { return std::nullopt; }), 5);
}

TEST(WordCount, ThaiThroughTheSystemsBreakerOrOneWordARun) {
    const std::string sentence = kThaiHello + " " + kThaiRice;
    if (!platform::hasDictionaryWordBreaker()) {
        // Without a dictionary the platform returns no value rather than a guess; the fallback to
        // one word belongs to the caller.
        EXPECT_FALSE(platform::dictionaryWordCount(u"\u0E2A").has_value());
        EXPECT_EQ(DictationItem::countWords(sentence), 2);
        // Leaves the test here, so the dictionary counts below are not checked, but a failure of
        // the two expectations above still counts.
        GTEST_SKIP() << "no dictionary word breaker on this system: each run counted as one word";
    }
    EXPECT_EQ(DictationItem::countWords(kThaiHello), 2);  // sawatdi | khrap
    EXPECT_EQ(DictationItem::countWords(kThaiRice), 4);   // phom | chop | kin | khao
    EXPECT_EQ(DictationItem::countWords(sentence), 6);
    // The Latin word adds 1 to the run's 2; the colon, space and exclamation mark add nothing.
    EXPECT_EQ(DictationItem::countWords("Thai: " + kThaiHello + "!"), 3);
}
