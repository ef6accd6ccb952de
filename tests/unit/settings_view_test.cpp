// The settings page's controls: what each stores, whom it tells, and the
// toast it ends with; export and import through the dialogs' stand-in; the
// factory reset.
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "dictation_test_support.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "views/settings_view.h"

using namespace quelvar;
using namespace quelvar::testing;

namespace {

// Opens a settings page on the base fixture's loop and database, with toasts collected in a vector
// and file dialogs answered by handlers the tests set. Work that returns a Task goes on only while
// the loop runs, so a test starts it, passes it to settle() and then checks toasts, stored values
// and services.
class SettingsViewTest : public DictationTest {
public:
    SettingsViewTest() { wallMicros = datetime::nowMicros(); }

    // The controller may be null: export, shortcut and switch tests run without one. Tests that
    // check totalCount() pass their own, which they create before the page so that it is destroyed
    // after it.
    std::unique_ptr<SettingsViewState> open(DictationController* controller = nullptr) {
        PageContext context;
        context.controller = controller;
        context.loop = &loop;
        context.history = db.get();
        context.onToast = [this](const std::string& m) { toasts.push_back(m); };
        SettingsViewState::Options options;
        // A fixed clock makes the suggested export names predictable: this date gives
        // Quelvar_History_2025_03_07.
        options.clock = [] { return datetime::fromLocal({2025, 3, 7, 10}); };
        return std::make_unique<SettingsViewState>(context, ThemeChoice{}, options);
    }
    template <typename T>
    void settle(Task<T> task) {
        // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this
        // helper. The calling test carries on, so its own checks still run.
        ASSERT_TRUE(loop.runUntil([&] { return task.isReady(); }));
    }
    std::optional<std::string> stored(const std::string& key) { return AppStorage::getSetting(key); }
    DictationItem aged(const std::string& id, std::int64_t daysAgo) {
        // Timestamps are in microseconds and a day has 86,400,000,000 of them. An item aged 20
        // days therefore lies 1,728,000,000,000 before wallMicros.
        return DictationItem(id, "some words here", wallMicros - daysAgo * 86'400'000'000LL, true, 1000);
    }

    std::vector<std::string> toasts;
    platform::FileDialogStandInScope dialogs;
};

}  // namespace

TEST_F(SettingsViewTest, ReadsTheStoredOptionsAndKeepsTheLegacyShortcutText) {
    writeSettings(R"J({"primaryTrigger":"Double-tap Caps Lock","doubleTapSpeed":"Fast (250 ms)","historyRetention":7})J");
    auto view = open();
    EXPECT_EQ(view->primaryTrigger(), "Both (Caps Lock & F8)");
    EXPECT_EQ(view->doubleTapSpeed(), "Fast (250 ms)");
    EXPECT_EQ(view->historyRetention(), "Keep forever");  // not a text: the default
    // Opening the page translates the older text for display only. The stored value must stay as
    // it was until the user picks a shortcut.
    EXPECT_EQ(stored("primaryTrigger"), "Double-tap Caps Lock");
}

TEST_F(SettingsViewTest, ShortcutAndDoubleTapChangeTheHotkeyEngineAtOnce) {
    auto view = open();
    // Caps Lock held past the hold time: a hold to talk is on.
    desk().press(platform::kVkCapital);
    // The first poll sees the key go down at 0 and the second comes when the hold time is reached.
    // Without a hold under way, the later check that it ended would prove nothing.
    HotkeyService::_pollAt(0, {});
    HotkeyService::_pollAt(HotkeyService::kHoldMs, {});
    ASSERT_TRUE(HotkeyService::gestures().holding());
    view->selectShortcut("F8 only");
    EXPECT_EQ(view->primaryTrigger(), "F8 only");
    EXPECT_EQ(stored("primaryTrigger"), "F8 only");
    EXPECT_EQ(HotkeyService::triggerMode(), HotkeyTriggerMode::f8Only);
    EXPECT_EQ(HotkeyService::gestures().pendingTaps(), 0);
    // Caps Lock is never released in this test, so it is the change of mode that must end the
    // hold, not a key coming up.
    EXPECT_FALSE(HotkeyService::gestures().holding());
    EXPECT_EQ(toasts.back(), "Shortcut set to: F8 key only");

    view->selectDoubleTapSpeed("Relaxed (600 ms)");
    // The engine gets the number out of the option's text, while the settings keep the whole text.
    EXPECT_EQ(HotkeyService::doubleTapThreshold(), 600);
    EXPECT_EQ(stored("doubleTapSpeed"), "Relaxed (600 ms)");
    EXPECT_EQ(toasts.back(), "Double-tap speed set to Relaxed (600 ms)");
    view->selectDoubleTapSpeed("");  // an empty selection is ignored
    EXPECT_EQ(view->doubleTapSpeed(), "Relaxed (600 ms)");
}

TEST_F(SettingsViewTest, RetentionPrunesAndNamesTheRecordsRemoved) {
    wait(db->insertDictation(aged("recent", 1)));
    wait(db->insertDictation(aged("old", 20)));
    // The ages are chosen so that each step below removes a different number: 90 days removes
    // none, 30 days the five aged 60, and 7 days the one aged 20. The steps must run in this
    // order, as each works on what the one before left.
    for (int i = 0; i < 5; ++i) wait(db->insertDictation(aged("older" + std::to_string(i), 60)));
    auto controller = makeController();
    auto view = open(controller.get());

    settle(view->selectRetention("90 days"));
    EXPECT_EQ(toasts.back(), "History retention set to 90 days");
    settle(view->selectRetention("30 days"));
    EXPECT_EQ(toasts.back(), "Retention set to 30 days. Cleaned up 5 old records.");
    settle(view->selectRetention("7 days"));
    EXPECT_EQ(toasts.back(), "Retention set to 7 days. Cleaned up 1 old record.");
    EXPECT_EQ(stored("historyRetention"), "7 days");
    EXPECT_EQ(controller->totalCount(), 1);
}

TEST_F(SettingsViewTest, RetentionToastOutlivesTheMenuThatChoseIt) {
    // The page passes the menu's own text, which is rebuilt (or gone)
    // before the store answers: the toast must not read it after the prune.
    for (int i = 0; i < 3; ++i) wait(db->insertDictation(aged("older" + std::to_string(i), 60)));
    auto controller = makeController();
    auto view = open(controller.get());
    std::string menuText = "30 days";
    // The call returns before the prune is done. A task that kept a reference to menuText would
    // then put the text assigned below into its toast, so it has to hold its own copy.
    Task<void> task = view->selectRetention(menuText);
    menuText = "a text the menu holds by the time the store answers";
    settle(std::move(task));
    EXPECT_EQ(toasts.back(), "Retention set to 30 days. Cleaned up 3 old records.");
}

TEST_F(SettingsViewTest, ExportWritesTheChosenFileAndCancelWritesNothing) {
    wait(db->insertDictation(aged("a", 0)));
    auto view = open();
    const auto target = _dir.path() / "picked.json";
    dialogs.standIn().onSave = [&](const platform::SaveDialogRequest&) -> std::optional<std::string> {
        return platform::pathToUtf8(target);
    };
    settle(view->_handleExport("json"));
    // Stops the test here if no dialog was asked for, since the next lines index the first
    // request.
    ASSERT_EQ(dialogs.standIn().saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.standIn().saveRequests[0].title, "Save exported JSON file");
    EXPECT_EQ(dialogs.standIn().saveRequests[0].suggestedName, "Quelvar_History_2025_03_07.json");
    EXPECT_EQ(toasts.back(), "Exported successfully to picked.json");
    auto written = platform::readFile(target);
    ASSERT_TRUE(written);
    // The JSON export is a list at the top level, the same shape the import accepts.
    EXPECT_EQ(written->front(), '[');
    EXPECT_NE(written->find("\"id\":\"a\""), std::string::npos);

    dialogs.standIn().onSave = [](const platform::SaveDialogRequest&) -> std::optional<std::string> {
        return std::nullopt;
    };
    // toasts.back() would still show the toast of the first export, so silence after a cancel can
    // only be seen from an unchanged count.
    const auto shown = toasts.size();
    settle(view->_handleExport("csv"));
    EXPECT_EQ(dialogs.standIn().saveRequests.back().suggestedName, "Quelvar_History_2025_03_07.csv");
    EXPECT_EQ(toasts.size(), shown);
    // A cancelled export must clear this flag too, or the page would go on showing an export under
    // way.
    EXPECT_FALSE(view->exporting());
}

// The user leaves the page while the export is on its way: the file is
// still written and the toast still comes; the page's own wait just ends.
TEST_F(SettingsViewTest, AnExportFinishesAfterThePageIsLeft) {
    wait(db->insertDictation(aged("a", 0)));
    auto view = open();
    const auto target = _dir.path() / "left.json";
    dialogs.standIn().onSave = [&](const platform::SaveDialogRequest&) -> std::optional<std::string> {
        return platform::pathToUtf8(target);
    };
    Task<void> pageWait = view->_handleExport("json");
    // The export has to be unfinished at this point, otherwise closing the page would interrupt
    // nothing.
    ASSERT_FALSE(pageWait.isReady());
    view.reset();
    EXPECT_TRUE(isCancellation(pageWait.error()));
    // pageWait has already ended with the cancellation, so the toast is the sign that the export
    // itself is done. The file is checked only after it.
    ASSERT_TRUE(loop.runUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts.back(), "Exported successfully to left.json");
    EXPECT_TRUE(platform::readFile(target));
}

TEST_F(SettingsViewTest, ImportCountsStoresAllOrNothingAndReportsErrors) {
    auto controller = makeController();
    auto view = open(controller.get());
    const auto file = _dir.path() / "backup.json";
    dialogs.standIn().onOpen = [&](const platform::OpenDialogRequest& r) {
        return std::vector<std::string>{platform::pathToUtf8(file)};
    };

    // The bare 5 is not a record and is passed over, so the list of two counts as one import.
    writeText(file, R"([{"id":"x1","text":"hello there","timestamp":"2025-03-07T10:00:00.000","durationMs":900}, 5])");
    settle(view->_handleImport());
    EXPECT_EQ(dialogs.standIn().openRequests.back().title, "Select Quelvar or Mirelund JSON backup file");
    EXPECT_EQ(dialogs.standIn().openRequests.back().extensions, std::vector<std::string>{"json"});
    EXPECT_EQ(toasts.back(), "Successfully imported 1 dictation!");
    EXPECT_EQ(controller->totalCount(), 1);
    EXPECT_FALSE(view->importing());

    // Valid JSON of the wrong shape counts as zero dictations and not as an error, unlike the text
    // further down that is no JSON at all.
    writeText(file, R"({"not":"a list"})");
    settle(view->_handleImport());
    EXPECT_EQ(toasts.back(), "No valid dictations found in file.");

    // A fraction where a whole number belongs fails the whole file.
    writeText(file, R"([{"id":"y1","text":"a"},{"id":"y2","text":"b","durationMs":1.5}])");
    settle(view->_handleImport());
    // rfind with position 0 tests only the start of the text, so this is a prefix check. The
    // reason after the colon is left open.
    EXPECT_EQ(toasts.back().rfind("Import failed: ", 0), 0u) << toasts.back();
    // Only x1 from the first import is there. y1 was valid and came before the bad record, yet it
    // must not be stored either.
    EXPECT_EQ(storedCount(), 1);

    writeText(file, "not json at all");
    settle(view->_handleImport());
    EXPECT_EQ(toasts.back().rfind("Import failed: ", 0), 0u);

    // The dialog still returns this path, so the import meets a missing file, which is reported
    // like a file that cannot be parsed.
    std::filesystem::remove(file);
    settle(view->_handleImport());
    EXPECT_EQ(toasts.back().rfind("Import failed: ", 0), 0u);

    // A cancelled dialog says nothing.
    dialogs.standIn().onOpen = [](const platform::OpenDialogRequest&) { return std::vector<std::string>{}; };
    const auto shown = toasts.size();
    settle(view->_handleImport());
    EXPECT_EQ(toasts.size(), shown);
}

TEST_F(SettingsViewTest, FactoryResetEmptiesTheHistoryAtOnceAndDeletesTheFiles) {
    wait(db->insertDictation(aged("a", 0)));
    auto controller = makeController();
    ASSERT_EQ(controller->totalCount(), 1);
    writeSettings(R"({"isDark":true})");
    AppStorage::log("a line");
    auto view = open(controller.get());

    view->_handleFactoryReset();
    EXPECT_TRUE(view->resetDialogOpen());
    // Declining closes the dialog and must leave both the settings file and the history alone,
    // which the second round then relies on.
    settle(view->_answerReset(false));
    EXPECT_FALSE(view->resetDialogOpen());
    EXPECT_TRUE(settingsExist());
    EXPECT_EQ(controller->totalCount(), 1);

    view->_handleFactoryReset();
    auto reset = view->_answerReset(true);
    // The loop has not run since the answer was given, so the count must drop inside the call
    // itself and not when the deletions finish.
    EXPECT_EQ(controller->totalCount(), 0);  // the badge reads 0 at once
    settle(reset);
    EXPECT_FALSE(std::filesystem::exists(AppStorage::appDirectory() / "settings.json"));
    EXPECT_FALSE(std::filesystem::exists(AppStorage::appDirectory() / "app_crash.log"));
    EXPECT_EQ(toasts.back(), "Factory reset complete. Quelvar restored to original state.");
}

TEST_F(SettingsViewTest, AFailedStartupChangeKeepsTheSwitchAndSaysSo) {
    // The handler stands for the outside process the startup setting is changed through. Exit code
    // 1 makes the change fail, and the 0 set further down lets it succeed.
    desk().processHandler = [](const platform::standin::ProcessCall&) {
        return platform::standin::ProcessOutcome::exits(1);
    };
    auto view = open();
    // Time passes first so that the check's answer is in before the switch is moved, and the false
    // below is that answer.
    loop.advance(100);  // the start-up check has answered (not registered)
    EXPECT_FALSE(view->startWithWindows());
    settle(view->setStartWithWindows(true));
    // The switch stays where the user put it although the change failed, so the toast is what
    // tells them.
    EXPECT_TRUE(view->startWithWindows());
    EXPECT_EQ(toasts.back(), "Could not update Windows startup setting");

    desk().processHandler = [](const platform::standin::ProcessCall&) {
        return platform::standin::ProcessOutcome::exits(0);
    };
    settle(view->setStartWithWindows(false));
    EXPECT_EQ(toasts.back(), "Launch on startup disabled");

    view->setKeepInTray(false);
    EXPECT_EQ(toasts.back(), "Minimize to tray on close disabled");
    // These setters take effect in the service within the call, so no settle() is needed before
    // checking it.
    EXPECT_FALSE(TrayService::getKeepInTray());
    view->setShowFloatingHud(false);
    EXPECT_EQ(toasts.back(), "Floating bar disabled");
    EXPECT_FALSE(HudService::enabled());
}

// "Paste method for a program…": a running program picked (or a name typed),
// then its method; "Default" gives it back to the built-in table.
TEST_F(SettingsViewTest, PasteMethodForAProgram) {
    desk().windowOwners[0x9000] = platform::standin::WindowOwner{0x9000, 9, "PuTTY", "putty.exe"};
    // Drops what the service holds in memory, so its next answers come from the settings file.
    // Later in this test the same call shows that the choices were really written.
    PasteService::_resetForTests();
    auto view = open();
    EXPECT_EQ(view->runningPrograms(), (std::vector<std::string>{"notepad.exe", "putty.exe"}));
    // A method belongs to a program, so without one chosen there is no key to store it under and
    // the map must stay empty.
    view->selectPasteMethod("Ctrl+V");  // no program yet: nothing
    EXPECT_TRUE(PasteService::pasteMethods().empty());
    view->pickPasteProgram("putty.exe");
    EXPECT_EQ(view->pasteMethodOption(), "Default");
    view->selectPasteMethod("Ctrl+V");
    EXPECT_EQ(view->pasteMethodOption(), "Ctrl+V");
    // Typed: a bad name is refused with its reason and stays in the field
    // until it changes; a good one is taken lower-cased.
    const std::pair<const char*, const char*> refused[] = {
        {"", "Type a program's file name, like notepad.exe"},
        {"MyTerm", "Type a program's file name, like notepad.exe"},
        {"C:\\Tools\\MyTerm.exe", "Type the file name only, like notepad.exe"},
        {"My*Term.exe", "Not a file name: type one like notepad.exe"},
    };
    for (const auto& [typed, message] : refused) {
        view->typeProgramName(typed);
        EXPECT_FALSE(view->addTypedProgram()) << typed;
        EXPECT_EQ(view->typedProgramError(), message) << typed;
        EXPECT_EQ(view->typedProgram(), typed);
        EXPECT_EQ(view->pasteProgram(), "putty.exe");  // the program chosen before stays
    }
    // Surrounding spaces are trimmed and the case is lowered, so this becomes myterm.exe. The
    // error goes as soon as the text changes, before the name is added.
    view->typeProgramName("  MyTerm.EXE ");
    EXPECT_EQ(view->typedProgramError(), "");
    EXPECT_TRUE(view->addTypedProgram());
    EXPECT_EQ(view->pasteProgram(), "myterm.exe");
    EXPECT_EQ(view->typedProgram(), "");
    // Taking the name also makes it the chosen program, so the method shown is no longer the
    // Ctrl+V of putty.exe.
    EXPECT_EQ(view->pasteMethodOption(), "Default");
    view->selectPasteMethod("Type the text");
    view->selectPasteMethod("Paste somehow");  // not an option: nothing changes
    EXPECT_EQ(view->pasteMethodOption(), "Type the text");
    PasteService::_resetForTests();
    // The file keeps short method names, "typing" and "ctrlV", not the menu texts, so rewording
    // the menu does not affect stored choices.
    EXPECT_EQ(PasteService::pasteMethods(),
              (std::map<std::string, std::string>{{"myterm.exe", "typing"}, {"putty.exe", "ctrlV"}}));
    view->pickPasteProgram("putty.exe");
    view->selectPasteMethod("Default");
    // "Default" is not stored as a method: choosing it removes the program's entry, and the other
    // program's entry stays.
    EXPECT_EQ(PasteService::pasteMethods(), (std::map<std::string, std::string>{{"myterm.exe", "typing"}}));
}

// "Restore my clipboard after pasting" is on until the user turns it off.
TEST_F(SettingsViewTest, RestoreClipboardSwitch) {
    const std::pair<const char*, bool> stored[] = {
        {nullptr, true},
        {R"({"restoreClipboardAfterPaste":false})", false},
        {R"({"restoreClipboardAfterPaste":true})", true},
    };
    for (const auto& [settings, on] : stored) {
        // The settings of the round before would otherwise remain, and the nullptr case needs no
        // file at all. The service is reset after the write so that it cannot answer from older
        // values.
        std::filesystem::remove(settingsPath());
        if (settings) writeSettings(settings);
        PasteService::_resetForTests();
        auto view = open();
        EXPECT_EQ(view->restoreClipboardAfterPaste(), on) << (settings ? settings : "(none)");
    }
    // The last round left true in the file, so turning the switch off here is a real change.
    auto view = open();
    view->setRestoreClipboardAfterPaste(false);
    PasteService::_resetForTests();
    EXPECT_FALSE(PasteService::restoreClipboardAfterPaste());
    // The fallback is true, so a missing key would fail this check. Only a stored false passes.
    EXPECT_FALSE(AppStorage::readBool("restoreClipboardAfterPaste", true)) << settingsText();
}

// "Keep dictations in clipboard history" is off until the user turns it on,
// and the page shows what the settings file holds.
TEST_F(SettingsViewTest, ClipboardHistorySwitch) {
    // The default is the opposite of the restore switch. A stored number 1 is not a boolean and
    // must not turn the option on.
    const std::pair<const char*, bool> stored[] = {
        {nullptr, false},
        {R"({"keepDictationsInClipboardHistory":true})", true},
        {R"({"keepDictationsInClipboardHistory":false})", false},
        {R"({"keepDictationsInClipboardHistory":1})", false},
    };
    for (const auto& [settings, on] : stored) {
        std::filesystem::remove(settingsPath());
        if (settings) writeSettings(settings);
        PasteService::_resetForTests();
        auto view = open();
        EXPECT_EQ(view->keepInClipboardHistory(), on) << (settings ? settings : "(none)");
    }
    // Starts again without a file, so the switch is at its default of off and turning it on has to
    // create the stored value.
    std::filesystem::remove(settingsPath());
    PasteService::_resetForTests();
    auto view = open();
    view->setKeepInClipboardHistory(true);
    EXPECT_EQ(toasts.back(), "Dictations will appear in clipboard history");
    // Checked before any reset, so this shows that the running service takes the change at once.
    // The next line shows that the file has it too.
    EXPECT_TRUE(PasteService::keepInClipboardHistory());
    EXPECT_TRUE(AppStorage::readBool("keepDictationsInClipboardHistory", false)) << settingsText();
    view->setKeepInClipboardHistory(false);
    EXPECT_EQ(toasts.back(), "Dictations are kept out of clipboard history");
    PasteService::_resetForTests();
    EXPECT_FALSE(PasteService::keepInClipboardHistory());
}
