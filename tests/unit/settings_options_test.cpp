// The settings page's option texts, toasts and export file names.
#include <gtest/gtest.h>

#include "constants/app_settings.h"
#include "views/settings_options.h"

using namespace quelvar;
using namespace quelvar::views::settings;

// Each case puts one stored value through AppSettings::from and checks what the page derives from
// the held text: one selected segment and the double-tap row. Json("f8Only"), for example, is held
// as "F8 only", selects the F8 segment and hides the row.
TEST(SettingsOptions, StoredShortcutTextAndSegments) {
    struct Case {
        // nullopt leaves the key out altogether, which is a different input from a key with an
        // unusable value such as 42. Both must end at the same default text.
        std::optional<Json> stored;
        const char* held;
        // Kept apart from the held text because a segment's label can be shorter: "Both (Caps Lock
        // & F8)" is held while the segment reads "Both (Caps & F8)".
        const char* selected;  // segment label
        bool doubleTapRow;
    };
    const Case cases[] = {
        {std::nullopt, "Both (Caps Lock & F8)", "Both (Caps & F8)", true},
        {Json("Double-tap Caps Lock"), "Both (Caps Lock & F8)", "Both (Caps & F8)", true},
        {Json("Caps Lock only"), "Caps Lock only", "Caps Lock only", true},
        {Json("F8 only"), "F8 only", "F8 only", false},
        {Json(42), "Both (Caps Lock & F8)", "Both (Caps & F8)", true},
        {Json("something else"), "Both (Caps Lock & F8)", "Both (Caps & F8)", true},
        // Older values: the page shows the mode the keys run in.
        {Json("capsLockOnly"), "Caps Lock only", "Caps Lock only", true},
        {Json("f8Only"), "F8 only", "F8 only", false},
    };
    for (const auto& c : cases) {
        Json object = Json::object();
        if (c.stored) object["primaryTrigger"] = *c.stored;
        const AppSettings settings = AppSettings::from(StoredSettings(StoredSettings::State::valid, object));
        const std::string held = settings.primaryTrigger;
        // The text on the page and the mode from the settings must agree, or the page would name a
        // shortcut other than the one in use.
        EXPECT_EQ(triggerModeFromText(held), settings.triggerMode()) << held;
        EXPECT_EQ(held, c.held);
        // The label check inside the loop passes unnoticed when no segment matches, so the matches
        // are counted: 0 means an unclaimed text, 2 an ambiguous one.
        int selected = 0;
        for (const auto& option : kShortcutOptions) {
            if (segmentSelected(option, held)) {
                ++selected;
                EXPECT_STREQ(option.segment, c.selected) << held;
            }
        }
        EXPECT_EQ(selected, 1) << held;
        EXPECT_EQ(showsDoubleTapRow(held), c.doubleTapRow) << held;
    }
    // Index 2 ties these checks to the order of the options, so moving the F8 segment breaks them.
    // Its toast says "F8 key only", not the stored text "F8 only".
    EXPECT_EQ(kShortcutOptions[2].option.mode, HotkeyTriggerMode::f8Only);
    EXPECT_STREQ(kShortcutOptions[2].toast, "Shortcut set to: F8 key only");
}

TEST(SettingsOptions, ShortcutDescriptions) {
    EXPECT_EQ(shortcutDescription("F8 only"), "Press F8 once to start dictating, press F8 again to finish.");
    EXPECT_EQ(shortcutDescription("Caps Lock only"), "Hold Caps Lock to talk, or double-tap to lock hands-free.");
    EXPECT_EQ(shortcutDescription("Both (Caps Lock & F8)"), "Use either Caps Lock (hold / double-tap) or F8 anytime.");
    // The older text shares the description of the "Both" mode, in line with the table above,
    // where it is held as that mode.
    EXPECT_EQ(shortcutDescription("Double-tap Caps Lock"), "Use either Caps Lock (hold / double-tap) or F8 anytime.");
}

// The custom mode selects none of the three segments; its row says what the
// recorded trigger does.
TEST(SettingsOptions, CustomShortcutTexts) {
    for (const auto& option : kShortcutOptions) EXPECT_FALSE(segmentSelected(option, kTriggerCustom)) << option.segment;
    EXPECT_TRUE(showsDoubleTapRow(kTriggerCustom));
    // Without a trigger the text stays general. With one it begins with the trigger's own name, so
    // parsing "Right Ctrl" or "F9" must give back the same spelling.
    EXPECT_EQ(customShortcutDescription(std::nullopt, false),
              "Any key or combination of your choice: hold it to talk, double-tap it to lock hands-free.");
    EXPECT_EQ(customShortcutDescription(HotkeyTrigger::parse("Right Ctrl"), true),
              "Right Ctrl is your shortcut: hold it to talk, double-tap it to lock hands-free.");
    EXPECT_EQ(customShortcutDescription(HotkeyTrigger::parse("F9"), false),
              "F9 is recorded: hold it to talk, double-tap it to lock hands-free, or press it once to start and again "
              "to finish.");
    EXPECT_EQ(pasteLastDescription(std::nullopt),
              "Unassigned. Pastes your newest dictation again into the window in front.");
    EXPECT_EQ(pasteLastToast(HotkeyTrigger::parse("Ctrl+Alt+V")), "Paste Last Dictation shortcut set to: Ctrl+Alt+V");
}

TEST(SettingsOptions, RetentionToasts) {
    // The count picks the sentence: 0 and -1 both give the plain form, so a negative count is not
    // printed, 1 takes "record" and 5 takes "records".
    const std::tuple<const char*, std::int64_t, const char*> cases[] = {
        {"30 days", 0, "History retention set to 30 days"},
        {"Keep forever", -1, "History retention set to Keep forever"},
        {"7 days", 1, "Retention set to 7 days. Cleaned up 1 old record."},
        {"7 days", 5, "Retention set to 7 days. Cleaned up 5 old records."},
    };
    for (const auto& [option, removed, toast] : cases) EXPECT_EQ(retentionToast(option, removed), toast);
}

TEST(SettingsOptions, SectionScrollEasesAndAlwaysLands) {
    struct Case {
        float from, target;
        Millis elapsed;
        float want;
    };
    // The position depends on start, target and elapsed time alone, so late or skipped frames do
    // no harm. From 600 to 100 at 175 ms, half of the -500 distance is done, which gives 350.
    const Case cases[] = {
        {0, 800, 0, 0},         {0, 800, 175, 400},  // half way at half time
        {0, 800, 350, 800},     {0, 800, 349, 800},  // the last frames are at the anchor
        {0, 800, 5000, 800},    // a frame that comes long after the start lands
        {600, 100, 175, 350},   {600, 100, 2000, 100},  // upwards
        {300, 300, 100, 300},   {0, 800, -20, 0},        // already there; a clock step back
    };
    for (const auto& c : cases)
        EXPECT_NEAR(sectionScrollAt(c.from, c.target, c.elapsed), c.want, 0.5f)
            << c.from << " -> " << c.target << " after " << c.elapsed << " ms";
    // The half-way case cannot tell easing from even motion. Even motion over 350 ms would already
    // be at about 114 after 50 ms, well above this limit.
    EXPECT_LT(sectionScrollAt(0, 800, 50), 20.0f);  // eased in: slow at the start
}

TEST(SettingsOptions, ExportNamesTitlesAndToasts) {
    // Month and day are padded to two digits, so 7 March becomes 03_07 and the names sort by date.
    EXPECT_EQ(exportFileName({2025, 3, 7}, "csv"), "Quelvar_History_2025_03_07.csv");
    EXPECT_EQ(exportFileName({2025, 12, 31}, "json"), "Quelvar_History_2025_12_31.json");
    EXPECT_EQ(exportFileName({2026, 1, 1}, "json"), "Quelvar_History_2026_01_01.json");
    EXPECT_EQ(exportDialogTitle("json"), "Save exported JSON file");
    EXPECT_EQ(exportDialogTitle("csv"), "Save exported CSV file");
    // The toast shows what follows the last separator, and both the backslash and the slash count
    // as one. A path with neither is shown whole.
    EXPECT_EQ(exportedToast("C:\\Users\\Ann\\Documents\\Quelvar_History_2025_03_07.csv"),
              "Exported successfully to Quelvar_History_2025_03_07.csv");
    EXPECT_EQ(exportedToast("/tmp/x/backup.json"), "Exported successfully to backup.json");
    EXPECT_EQ(exportedToast("plain.json"), "Exported successfully to plain.json");
}

TEST(SettingsOptions, ImportAndSwitchToasts) {
    EXPECT_EQ(importToast(0), "No valid dictations found in file.");
    EXPECT_EQ(importToast(1), "Successfully imported 1 dictation!");
    EXPECT_EQ(importToast(250), "Successfully imported 250 dictations!");
    EXPECT_EQ(startupToast(true, true), "Launch on startup enabled");
    EXPECT_EQ(startupToast(false, true), "Launch on startup disabled");
    // The second argument outranks the first: once the change has failed, the toast no longer says
    // whether it was meant to switch on or off.
    EXPECT_EQ(startupToast(true, false), "Could not update Windows startup setting");
    EXPECT_EQ(trayToast(false), "Minimize to tray on close disabled");
    EXPECT_EQ(floatingBarToast(true), "Floating bar enabled");
    EXPECT_EQ(clipboardHistoryToast(false), "Dictations are kept out of clipboard history");
}

// The paste method menu: each method and "Default" are shown by one option,
// which gives back what it shows.
TEST(SettingsOptions, PasteMethodOptionsBothWays) {
    const std::optional<PasteMethod> methods[] = {std::nullopt, PasteMethod::ctrlV, PasteMethod::ctrlShiftV,
                                                  PasteMethod::shiftInsert, PasteMethod::typing};
    for (const auto& method : methods) {
        const PasteMethodOption& option = pasteMethodOptionOf(method);
        EXPECT_EQ(option.method, method) << option.text;
        // Addresses are compared, not texts, so both lookups must hand out the same table entry
        // rather than a copy of it.
        EXPECT_EQ(pasteMethodOptionNamed(option.text), &option);
    }
    EXPECT_EQ(optionTexts(kPasteMethodOptions),
              (std::vector<std::string>{"Default", "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert", "Type the text"}));
    // Only the menu's own texts are found. "ctrlV" is the name used in storage, not a menu text,
    // and gives null.
    EXPECT_EQ(pasteMethodOptionNamed("ctrlV"), nullptr);
}
