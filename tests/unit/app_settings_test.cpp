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
