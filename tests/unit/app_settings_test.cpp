// The typed settings: each key's default and its one reading rule.
#include <gtest/gtest.h>

#include "constants/app_settings.h"

using namespace quelvar;

namespace {
// Goes from the text through the storage's parser to the typed settings, so a test can state the
// stored JSON directly.
AppSettings fromText(const std::string& text) { return AppSettings::from(AppStorage::settingsFromText(text)); }
}  // namespace

TEST(AppSettingsModel, DefaultsForMissingDamagedAndWronglyTypedValues) {
    // The last text is a valid object whose values have the wrong types; each of them must fall
    // back by itself to the same default as a missing key.
    for (const char* text : {"", "not json", "[1,2]", "{}",
                             R"({"isDark":"true","primaryTrigger":3,"doubleTapSpeed":null,"historyRetention":[]})"}) {
        const AppSettings s = fromText(text);
        EXPECT_FALSE(s.isDark) << text;
        EXPECT_EQ(s.primaryTrigger, kTriggerBoth) << text;
        EXPECT_EQ(s.triggerMode(), HotkeyTriggerMode::both) << text;
        EXPECT_EQ(s.doubleTapSpeed, kDoubleTapDefault) << text;
        EXPECT_EQ(s.doubleTapMs(), 400) << text;
        EXPECT_EQ(s.historyRetention, kRetentionDefault) << text;
        EXPECT_TRUE(s.showFloatingHUD) << text;
        EXPECT_TRUE(s.keepInTray) << text;
        EXPECT_FALSE(s.keepDictationsInClipboardHistory) << text;
        // An empty optional keeps "never set" apart from a stored false.
        EXPECT_EQ(s.launchOnStartup, std::nullopt) << text;
        EXPECT_EQ(s.speechEngine, std::nullopt) << text;
    }
}

TEST(AppSettingsModel, StoredValuesAreReadByTheirRules) {
    // The j delimiter is needed because "Relaxed (600 ms)" contains a parenthesis followed by a
    // quote, which would end a plain raw string. The adjacent pieces join into one object.
    const AppSettings s = fromText(
        R"j({"isDark":true,"speechEngine":"mistral","primaryTrigger":"F8 only","doubleTapSpeed":"Relaxed (600 ms)",)j"
        R"j("historyRetention":"30 days","showFloatingHUD":false,"keepInTray":"yes","launchOnStartup":false,)j"
        R"("keepDictationsInClipboardHistory":true,"someoneElses":1})");
    EXPECT_TRUE(s.isDark);
    EXPECT_EQ(s.speechEngine, "mistral");
    EXPECT_EQ(s.triggerMode(), HotkeyTriggerMode::f8Only);
    EXPECT_EQ(s.doubleTapMs(), 600);
    EXPECT_EQ(s.historyRetention, "30 days");
    EXPECT_FALSE(s.showFloatingHUD);
    // The stored "yes" turns the switch off, although a missing key leaves it on.
    EXPECT_FALSE(s.keepInTray);  // only the JSON true keeps a switch on
    // Compares with an optional holding false; an empty one would not be equal.
    EXPECT_EQ(s.launchOnStartup, false);
    EXPECT_TRUE(s.keepDictationsInClipboardHistory);
    EXPECT_EQ(fromText(R"({"speechEngine":7})").speechEngine, "7");  // a non-text in its JSON form
}

// Each option text stands for its value; the texts of no option (an older or
// edited file) are read by the older, looser rule.
TEST(AppSettingsModel, OptionTextsAndTheirValues) {
    const std::pair<const char*, Millis> doubleTaps[] = {
        {"Fast (250 ms)", 250}, {"Normal (400 ms)", 400}, {"Relaxed (600 ms)", 600},
        {"250", 250}, {"slow 600", 600}, {"", 400}, {"Quick", 400},
    };
    for (const auto& [text, ms] : doubleTaps) EXPECT_EQ(doubleTapMsFromText(text), ms) << text;
    const std::pair<const char*, int> retentions[] = {
        {"7 days", 7}, {"30 days", 30}, {"90 days", 90}, {"Keep forever", 0},
        {"7", 7}, {"a month (30)", 30}, {"90d", 90}, {"", 0}, {"forever", 0},
    };
    for (const auto& [text, days] : retentions) EXPECT_EQ(retentionDaysFromText(text), days) << text;
    const std::pair<const char*, HotkeyTriggerMode> triggers[] = {
        {"Both (Caps Lock & F8)", HotkeyTriggerMode::both}, {"Caps Lock only", HotkeyTriggerMode::capsLockOnly},
        {"F8 only", HotkeyTriggerMode::f8Only}, {"f8Only", HotkeyTriggerMode::f8Only},
        {"capsLockOnly", HotkeyTriggerMode::capsLockOnly}, {"F8", HotkeyTriggerMode::both},
    };
    for (const auto& [text, mode] : triggers) EXPECT_EQ(triggerModeFromText(text), mode) << text;
    // Every option the page lists reads back as its own value.
    for (const auto& o : kDoubleTapOptions) EXPECT_EQ(doubleTapMsFromText(o.text), o.ms);
    for (const auto& o : kRetentionOptions) EXPECT_EQ(retentionDaysFromText(o.text), o.days);
    for (const auto& o : kTriggerOptions) EXPECT_EQ(triggerModeFromText(o.text), o.mode);
}
