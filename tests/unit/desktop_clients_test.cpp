// The status bar, tray and sign-in clients against the stand-in desktop.
#include <gtest/gtest.h>

#include "host_messages.h"
#include "support/desktop_fixture.h"

namespace quelvar::testing {
namespace {

using platform::standin::PostedMessage;
using platform::standin::ProcessCall;
using platform::standin::ProcessOutcome;

// Must not be zero: a cached handle of 0 is how HudService shows that it has found no window yet.
constexpr platform::WindowHandle kMain = 0x1234;

// --- HudService ---

class HudTest : public DesktopTest {
protected:
    // Class and title are free so that a test can build a window matching just one of the two
    // lookups. It does not touch the handle HudService has cached, so a window added after a
    // successful lookup goes unnoticed until `_resetForTests`.
    void addMainWindow(const std::wstring& cls, const std::wstring& title, platform::WindowHandle hwnd = kMain) {
        desk().windows.push_back({cls, title, hwnd});
    }
    // Builds the message a HUD call should post: the state travels in the first message parameter
    // and the second stays 0. The tests below pin the codes as 0 for hide, 1 for listening, 2 for
    // transcribing and 3 for pasted.
    static PostedMessage hud(int state, platform::WindowHandle hwnd = kMain) {
        return {hwnd, WM_HUD_STATE, static_cast<std::uintptr_t>(state), 0};
    }
};

TEST_F(HudTest, EnabledIsReadFromTheSettingsFileOnce) {
    // On is the default whenever no choice can be read: no file, no key, damaged text or a root
    // that is not an object. Once the key is there, anything but a real `true` counts as off, even
    // the string "true" or the number 1.
    const std::pair<const char*, bool> cases[] = {
        {nullptr, true},
        {"{}", true},
        {R"({"showFloatingHUD":true})", true},
        {R"({"showFloatingHUD":false})", false},
        {R"({"showFloatingHUD":"true"})", false},
        {R"({"showFloatingHUD":1})", false},
        {R"({"showFloatingHUD":false)", true},  // damaged
        {"[false]", true},
    };
    for (const auto& [text, enabled] : cases) {
        std::filesystem::remove(settingsPath());
        if (text) writeSettings(text);
        // Without the reset, the answer of the first case would be given for all the later ones,
        // because the preference is held in memory after one read.
        HudService::_resetForTests();
        EXPECT_EQ(HudService::enabled(), enabled) << (text ? text : "(no file)");
    }
    writeSettings(R"({"showFloatingHUD":false})");
    HudService::_resetForTests();
    EXPECT_FALSE(HudService::enabled());
    // This write goes straight to the file, past `setEnabled`, so the service has no way to hear
    // of it and keeps answering false.
    writeSettings(R"({"showFloatingHUD":true})");
    EXPECT_FALSE(HudService::enabled());  // not read again
}

TEST_F(HudTest, DisabledPostsNothingButHide) {
    writeSettings(R"({"showFloatingHUD":false})");
    // The window is there to be found, so the empty list further down can only come from the
    // preference and not from a failed lookup.
    addMainWindow(kMainWindowClass, kMainWindowTitle);
    HudService::show(HudState::listening);
    HudService::show(HudState::transcribing);
    HudService::show(HudState::pasted);
    EXPECT_TRUE(desk().posted.empty());
    // Hiding is not tied to the preference, since `setEnabled(false)` relies on it to take down a
    // HUD that is already showing.
    HudService::hide();
    EXPECT_EQ(desk().posted, std::vector<PostedMessage>{hud(0)});
}

// No settings are written here, so this runs on the default of on.
TEST_F(HudTest, EnabledPostsEachStateInOrder) {
    addMainWindow(kMainWindowClass, kMainWindowTitle);
    HudService::show(HudState::listening);
    HudService::show(HudState::transcribing);
    HudService::show(HudState::pasted);
    HudService::hide();
    EXPECT_EQ(desk().posted, (std::vector<PostedMessage>{hud(1), hud(2), hud(3), hud(0)}));
}

TEST_F(HudTest, WindowLookupByClassThenTitleCachedOnlyWhenFound) {
    // Nothing there: both lookups, nothing posted, nothing cached.
    HudService::show(HudState::listening);
    // The repeat proves that a miss is not remembered: two shows with two lookups each make 4
    // calls, where a cached miss would have stopped at 2.
    HudService::show(HudState::listening);
    ASSERT_EQ(desk().findWindowCalls.size(), 4u);
    EXPECT_EQ(desk().findWindowCalls[0].className, std::optional<std::wstring>(kMainWindowClass));
    EXPECT_EQ(desk().findWindowCalls[0].title, std::nullopt);
    EXPECT_EQ(desk().findWindowCalls[1].className, std::nullopt);
    EXPECT_EQ(desk().findWindowCalls[1].title, std::optional<std::wstring>(kMainWindowTitle));
    EXPECT_TRUE(desk().posted.empty());
    EXPECT_EQ(HudService::_hwnd, 0u);

    // A window with the right title but another class: found on the second lookup and kept.
    addMainWindow(L"OtherClass", kMainWindowTitle, 0x99);
    HudService::show(HudState::transcribing);
    // The 4 earlier calls plus a class lookup that misses and a title lookup that hits. The next
    // show uses the kept handle, so the count stays at 6.
    EXPECT_EQ(desk().findWindowCalls.size(), 6u);
    EXPECT_EQ(HudService::_hwnd, 0x99u);
    HudService::show(HudState::pasted);
    EXPECT_EQ(desk().findWindowCalls.size(), 6u);
    EXPECT_EQ(desk().posted, (std::vector<PostedMessage>{hud(2, 0x99), hud(3, 0x99)}));
}

TEST_F(HudTest, ClassLookupWinsAndSetHwndPrimes) {
    addMainWindow(L"OtherClass", kMainWindowTitle, 0x99);
    // Added second and under a different title, so that neither the order of the windows nor the
    // title can explain why this one is chosen. A single lookup shows that the title is not tried
    // once the class has matched.
    addMainWindow(kMainWindowClass, L"Some title", kMain);
    HudService::show(HudState::listening);
    EXPECT_EQ(desk().findWindowCalls.size(), 1u);
    EXPECT_EQ(desk().posted, std::vector<PostedMessage>{hud(1)});

    // The handle found above has to be dropped and the recorded calls cleared, or the checks below
    // would count the first half of the test too.
    HudService::_resetForTests();
    desk().findWindowCalls.clear();
    desk().posted.clear();
    // No window with this handle was added. The message goes there all the same, because a primed
    // handle is used as it is, without a lookup.
    HudService::setHwnd(0x55);
    HudService::hide();
    EXPECT_TRUE(desk().findWindowCalls.empty());
    EXPECT_EQ(desk().posted, std::vector<PostedMessage>{hud(0, 0x55)});
}

TEST_F(HudTest, SetEnabledStoresAndHidesWhenOff) {
    addMainWindow(kMainWindowClass, kMainWindowTitle);
    writeSettings(R"({"theme":"dark"})");
    HudService::show(HudState::listening);
    HudService::setEnabled(false);
    // The second message comes from `setEnabled(false)` itself: switching off takes down the HUD
    // that the show before it put up.
    EXPECT_EQ(desk().posted, (std::vector<PostedMessage>{hud(1), hud(0)}));
    // The other key must survive, and the new one is put after it. The comparison is on the exact
    // text, so the order of keys matters here.
    EXPECT_EQ(settingsText(), R"({"theme":"dark","showFloatingHUD":false})");
    // The preference in memory has to change together with the file. No reset comes between, so a
    // stale `true` would post a third message here.
    HudService::show(HudState::pasted);
    EXPECT_EQ(desk().posted.size(), 2u);

    HudService::setEnabled(true);
    EXPECT_EQ(desk().posted.size(), 2u);  // no hide when switched on
    EXPECT_EQ(settingsText(), R"({"theme":"dark","showFloatingHUD":true})");
    HudService::show(HudState::pasted);
    EXPECT_EQ(desk().posted.back(), hud(3));
}

TEST_F(HudTest, UnwritableSettingsKeepThePreferenceForThisRun) {
    // The data folder's parent is a file: nothing can be written.
    writeText(_dir.path() / "blocker", "x");
    // The override lasts to the end of the test. With a plain file where the data folder's parent
    // should be, no folder can be made beneath it, so the write inside `setEnabled` fails.
    EnvOverride local("LOCALAPPDATA", platform::pathToUtf8(_dir.path() / "blocker"));
    addMainWindow(kMainWindowClass, kMainWindowTitle);
    HudService::setEnabled(false);
    // The false can only come from memory: with no readable file, a fresh read would give the
    // default, true.
    EXPECT_FALSE(HudService::enabled());
    EXPECT_EQ(desk().posted, std::vector<PostedMessage>{hud(0)});
}

TEST_F(HudTest, MissingEntryPointsAreSwallowed) {
    addMainWindow(kMainWindowClass, kMainWindowTitle);
    desk().missingProcedures = {"PostMessageW"};
    // An exception escaping from `show` would fail the test by itself, so the call needs no
    // wrapper. The lookup runs before the post, which is why the handle is cached although nothing
    // was sent.
    HudService::show(HudState::listening);
    EXPECT_TRUE(desk().posted.empty());
    EXPECT_EQ(HudService::_hwnd, kMain);  // the lookup still worked

    // The cached handle has to go as well as the bindings. With it in place, `hide` would skip the
    // lookup and FindWindowW would not be needed at all.
    HudService::_resetForTests();
    platform::user32::forgetBindings();  // FindWindowW was bound above
    desk().missingProcedures = {"FindWindowW"};
    HudService::hide();
    EXPECT_TRUE(desk().posted.empty());

    HudService::_resetForTests();
    platform::user32::forgetBindings();
    desk().libraryMissing = true;
    // The list is emptied so that the missing library is the one cause of failure left.
    desk().missingProcedures.clear();
    HudService::hide();
    EXPECT_TRUE(desk().posted.empty());
}

// --- TrayService ---

using TrayTest = HudTest;  // with its host window helper

TEST_F(TrayTest, GetKeepInTray) {
    // The same defaults as for the HUD: on when no choice can be read, off for a value that is not
    // a boolean. A stored null counts as a value, so it gives false, unlike a missing key.
    const std::pair<const char*, bool> cases[] = {
        {nullptr, true},
        {"{}", true},
        {R"({"keepInTray":true})", true},
        {R"({"keepInTray":false})", false},
        {R"({"keepInTray":"true"})", false},
        {R"({"keepInTray":1})", false},
        {R"({"keepInTray":null})", false},
        {"{oops", true},
    };
    for (const auto& [text, keep] : cases) {
        // The file of the case before must go, or the case without a file would read it. No reset
        // is needed, as `getKeepInTray` reads the file on every call.
        std::filesystem::remove(settingsPath());
        if (text) writeSettings(text);
        EXPECT_EQ(TrayService::getKeepInTray(), keep) << (text ? text : "(no file)");
    }
}

// The host's window is found by its class even when it is hidden and no
// window is active (a start from the Run value with "--startup").
TEST_F(TrayTest, SetKeepInTrayStoresAndPostsToTheHostWindowShownOrHidden) {
    addMainWindow(kMainWindowClass, kMainWindowTitle, 0x77);
    // With no active window, a service that posted to the active one would reach nobody. The 0x77
    // expected below must therefore come from the lookup.
    desk().activeWindow = 0;
    TrayService::setKeepInTray(false);
    EXPECT_EQ(settingsText(), R"({"keepInTray":false})");
    TrayService::setKeepInTray(true);
    EXPECT_EQ(settingsText(), R"({"keepInTray":true})");
    // The choice travels in the first message parameter, 0 for off and 1 for on.
    EXPECT_EQ(desk().posted, (std::vector<PostedMessage>{{0x77, WM_KEEP_IN_TRAY, 0, 0}, {0x77, WM_KEEP_IN_TRAY, 1, 0}}));
    EXPECT_TRUE(debugLines.empty());
}

TEST_F(TrayTest, NoHostWindowPostsNothingAndSaysSo) {
    desk().activeWindow = 0x55;  // some other window of the thread is not the host's
    TrayService::setKeepInTray(false);
    EXPECT_TRUE(desk().posted.empty());
    // The choice is stored even though there was nobody to tell.
    EXPECT_EQ(settingsText(), R"({"keepInTray":false})");
    EXPECT_TRUE(loggedStartingWith("TrayService: the host's window was not found"));
}

TEST_F(TrayTest, DamagedFileIsReplacedByThePreference) {
    writeSettings(R"({"theme": "dark", )");
    // The getter answers true for the damaged text and the setter writes that into a new object.
    // The theme is lost, because nothing could be parsed out of the old text.
    TrayService::setKeepInTray(TrayService::getKeepInTray());
    EXPECT_EQ(settingsText(), R"({"keepInTray":true})");
}

// Storing and posting are independent steps: the first half makes storing fail and expects the
// message, the second makes the lookup fail and expects the file.
TEST_F(TrayTest, FailuresAreLoggedAndTheOtherStepRuns) {
    writeText(_dir.path() / "blocker", "x");
    {
        // The inner scope ends the override before the second half, which needs a data folder that
        // can be written again.
        EnvOverride local("LOCALAPPDATA", platform::pathToUtf8(_dir.path() / "blocker"));
        addMainWindow(kMainWindowClass, kMainWindowTitle, 0x77);
        TrayService::setKeepInTray(false);
    }
    EXPECT_TRUE(loggedStartingWith("TrayService persist error: "));
    EXPECT_EQ(desk().posted.size(), 1u);

    debugLines.clear();
    platform::user32::forgetBindings();  // bindings are kept once made
    desk().missingProcedures = {"FindWindowW"};
    TrayService::setKeepInTray(true);
    EXPECT_TRUE(loggedStartingWith("TrayService post message error: "));
    EXPECT_EQ(settingsText(), R"({"keepInTray":true})");
}

// --- StartupService ---

class StartupTest : public DesktopTest {
public:
    // The spaces in the path make its quotes in the Run value matter: unquoted, the command line
    // could be split at "C:\Program".
    const std::string exe = "C:\\Program Files\\Quelvar App\\Quelvar.exe";
    const std::string reg = "C:\\Windows\\system32\\reg.exe";
    const std::string runKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // Tracks just whether the value exists, which is what the exit code of a query reports. The
    // text of the value lives apart from it, in `desk().userRegistry`.
    bool runValuePresent = false;
    bool regMissing = false;
    // Anything but 0 makes an add fail and leaves `runValuePresent` as it was.
    int addExitCode = 0;

    StartupTest() {
        desk().executablePath = exe;
        // A small `reg` that keeps the Run value in `runValuePresent`.
        desk().processHandler = [this](const ProcessCall& call) {
            if (regMissing) return ProcessOutcome::failsToStart();
            // Relies on the fixed argument order of the commands built below: verb, key, "/v",
            // name. Index 3 is therefore the value name for add, query and delete alike.
            const std::string& verb = call.arguments.at(0);
            const std::string& name = call.arguments.at(3);
            if (verb == "add") {
                if (addExitCode == 0) runValuePresent = true;
                return ProcessOutcome::exits(addExitCode);
            }
            if (verb == "query") return ProcessOutcome::exits(runValuePresent ? 0 : 1);
            if (verb == "delete" && name == "Quelvar") {
                const bool had = runValuePresent;
                runValuePresent = false;
                return ProcessOutcome::exits(had ? 0 : 1);
            }
            // Reached by a delete of any name but "Quelvar". The legacy clean-up in
            // `ensureInitialized` thus fails in the ordinary tests too, and they pass because its
            // result is ignored.
            return ProcessOutcome::exits(1);
        };
    }

    // Drives the loop until the task is done and then takes its result. Tests with a command that
    // never exits step the loop themselves with `advance`, because there the moment of completion
    // is what they check.
    template <typename T>
    T await(Task<T> task) {
        EXPECT_TRUE(loop.runUntil([&] { return task.isReady(); }, 1000));
        return task.get();
    }
    void await(Task<void> task) {
        EXPECT_TRUE(loop.runUntil([&] { return task.isReady(); }, 1000));
        task.get();
    }

    // Turns each recorded call into one line with every argument in brackets, so that an argument
    // containing spaces stays distinct from two arguments. A query reads as the program followed
    // by "[query] [HKCU\...\Run] [/v] [Quelvar]".
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& call : platform::standin::desktop().processCalls) {
            std::string line = call.program;
            for (const auto& a : call.arguments) line += " [" + a + "]";
            out.push_back(line);
        }
        return out;
    }
    // The data after /d is one argument that carries its own quotes around the path, with
    // --startup outside them. The /f lets reg overwrite an existing value without asking, which
    // would otherwise wait for an answer.
    std::string addCommand() const {
        return reg + " [add] [" + runKey + "] [/v] [Quelvar] [/t] [REG_SZ] [/d] [\"" + exe + "\" --startup] [/f]";
    }
    std::string deleteCommand(const std::string& name) const {
        return reg + " [delete] [" + runKey + "] [/v] [" + name + "] [/f]";
    }
    std::string queryCommand() const { return reg + " [query] [" + runKey + "] [/v] [Quelvar]"; }
};

TEST_F(StartupTest, SetEnabledRunsRegAndStoresTheChoice) {
    EXPECT_TRUE(await(StartupService::setEnabled(true)));
    EXPECT_TRUE(runValuePresent);
    EXPECT_EQ(settingsText(), R"({"launchOnStartup":true})");
    EXPECT_TRUE(await(StartupService::setEnabled(false)));
    EXPECT_FALSE(runValuePresent);
    EXPECT_EQ(settingsText(), R"({"launchOnStartup":false})");
    // Just one command per change: the clean-up of the legacy name belongs to `ensureInitialized`
    // and must not appear here.
    EXPECT_EQ(commands(), (std::vector<std::string>{addCommand(), deleteCommand("Quelvar")}));
    for (const auto& call : desk().processCalls) EXPECT_EQ(call.timeoutMs, StartupService::kCommandTimeoutMs);
    // Deleting a value that is not there fails, as reg does.
    EXPECT_FALSE(await(StartupService::setEnabled(false)));
    // The last call returned false without a log line: a non-zero exit is an ordinary answer from
    // reg, whereas a command that cannot run or hangs is logged.
    EXPECT_TRUE(debugLines.empty());
}

TEST_F(StartupTest, SetEnabledFailures) {
    struct Case {
        const char* name;
        std::function<void(StartupTest&)> arrange;
        bool logged;
    };
    // What a case arranges is not undone, so the order matters. The last one still has the handler
    // that never exits, which is why the loop after the cases checks separately that its path was
    // not passed on.
    const Case cases[] = {
        {"reg exits 1", [](StartupTest& t) { t.addExitCode = 1; }, false},
        {"reg cannot start", [](StartupTest& t) { t.regMissing = true; }, true},
        {"reg hangs",
         [](StartupTest& t) { t.desk().processHandler = [](const ProcessCall&) { return ProcessOutcome::neverExits(); }; },
         true},
        {"path with a quote", [](StartupTest& t) { t.desk().executablePath = "C:\\a\" --evil \"b.exe"; }, true},
    };
    for (const auto& c : cases) {
        StartupService::_resetForTests();
        debugLines.clear();
        c.arrange(*this);
        auto task = StartupService::setEnabled(true);
        loop.advance(StartupService::kCommandTimeoutMs);  // lets a hung command time out
        ASSERT_TRUE(task.isReady()) << c.name;
        EXPECT_FALSE(task.get()) << c.name;
        // The user's choice is kept in memory and in the file even when reg fails. The returned
        // false speaks of the registry alone.
        EXPECT_EQ(StartupService::_cachedEnabled, std::optional<bool>(true)) << c.name;
        EXPECT_TRUE(StartupService::isEnabledSync()) << c.name;
        EXPECT_EQ(settingsText(), R"({"launchOnStartup":true})") << c.name;
        EXPECT_EQ(loggedStartingWith("StartupService.setEnabled error: "), c.logged) << c.name;
    }
    // The quoted path never reached reg.
    for (const auto& call : desk().processCalls) {
        for (const auto& a : call.arguments) EXPECT_EQ(a.find("--evil"), std::string::npos);
    }
}

TEST_F(StartupTest, HungRegIsAbandonedAfterTheBound) {
    desk().processHandler = [](const ProcessCall&) { return ProcessOutcome::neverExits(); };
    auto task = StartupService::isEnabled();
    // One step short of the bound the task must still be waiting, and the next step must end it,
    // which pins the limit exactly.
    loop.advance(StartupService::kCommandTimeoutMs - 1);
    EXPECT_FALSE(task.isReady());
    loop.advance(1);
    ASSERT_TRUE(task.isReady());
    // False because nothing was cached before the check failed. With a cached answer, that would
    // be returned instead.
    EXPECT_FALSE(task.get());
    EXPECT_TRUE(loggedStartingWith("StartupService.isEnabled check error: "));
}

TEST_F(StartupTest, IsEnabledCachesTheAnswerAndFallsBackToIt) {
    runValuePresent = true;
    EXPECT_TRUE(await(StartupService::isEnabled()));
    EXPECT_EQ(StartupService::_cachedEnabled, std::optional<bool>(true));
    // Changed behind the service's back: the second call has to ask reg again, so the cache does
    // not shortcut `isEnabled`. Two queries in the list confirm it.
    runValuePresent = false;
    EXPECT_FALSE(await(StartupService::isEnabled()));
    EXPECT_EQ(StartupService::_cachedEnabled, std::optional<bool>(false));
    EXPECT_EQ(commands(), (std::vector<std::string>{queryCommand(), queryCommand()}));

    regMissing = true;
    // Set by hand to a value the failing reg cannot have given, so the true below must be the
    // fallback. With the cache emptied, the fallback is false.
    StartupService::_cachedEnabled = true;
    EXPECT_TRUE(await(StartupService::isEnabled()));
    StartupService::_cachedEnabled.reset();
    EXPECT_FALSE(await(StartupService::isEnabled()));
    EXPECT_TRUE(loggedStartingWith("StartupService.isEnabled check error: "));
}

TEST_F(StartupTest, AWriteOfAnotherSettingKeepsTheChoiceCheckedAgainstTheRegistry) {
    // The cache follows the stored setting through this observer, so it has to be registered
    // before the writes below.
    const SettingsObservers::Id observer = SettingsObservers::add(StartupService::onSettingsChanged);
    writeSettings(R"({"isDark":false})");
    EXPECT_TRUE(StartupService::isEnabledSync());  // nothing stored counts as on
    runValuePresent = false;
    EXPECT_FALSE(await(StartupService::isEnabled()));  // but the registry says off
    // If a write of any key dropped the cached answer, the next sync read would find no
    // `launchOnStartup` in the file and go back to true, against what the registry said.
    AppStorage::writeSetting("isDark", true);
    EXPECT_FALSE(StartupService::isEnabledSync());
    // A change of the stored choice itself is followed, as is the reset.
    AppStorage::writeSetting("launchOnStartup", true);
    EXPECT_TRUE(StartupService::isEnabledSync());
    AppStorage::writeSetting("launchOnStartup", false);
    EXPECT_FALSE(StartupService::isEnabledSync());
    // With the file gone there is no stored choice left, so the answer returns to the default of
    // on.
    AppStorage::removeSettings();
    EXPECT_TRUE(StartupService::isEnabledSync());
    // The list of observers is not part of the fixture, so an observer left behind would still be
    // called in later tests.
    SettingsObservers::remove(observer);
}

TEST_F(StartupTest, IsEnabledSyncCaching) {
    // No file: true, and nothing is cached.
    EXPECT_TRUE(StartupService::isEnabledSync());
    // Leaving the default uncached lets a choice written to the file later be seen, as the steps
    // below depend on.
    EXPECT_EQ(StartupService::_cachedEnabled, std::nullopt);
    // Damaged file or no key: true, not cached.
    writeSettings("{x");
    EXPECT_TRUE(StartupService::isEnabledSync());
    writeSettings(R"({"theme":"light"})");
    EXPECT_TRUE(StartupService::isEnabledSync());
    EXPECT_EQ(StartupService::_cachedEnabled, std::nullopt);
    // A stored value is read once and cached.
    writeSettings(R"({"launchOnStartup":false})");
    EXPECT_FALSE(StartupService::isEnabledSync());
    // Bypasses the service, so the cached false stands, even though the file now says true.
    writeSettings(R"({"launchOnStartup":true})");
    EXPECT_FALSE(StartupService::isEnabledSync());
    // A non-boolean is false.
    StartupService::_resetForTests();
    writeSettings(R"({"launchOnStartup":"yes"})");
    EXPECT_FALSE(StartupService::isEnabledSync());
    // setEnabled answers at once, before reg has run and without the file.
    StartupService::_resetForTests();
    std::filesystem::remove(settingsPath());
    auto task = StartupService::setEnabled(false);
    // Neither the file nor the registry can explain this false: the file was removed, for which
    // the default is true, and the loop has not run yet.
    EXPECT_FALSE(StartupService::isEnabledSync());
    // Lets the pending command finish while the fixture, which the process handler points into, is
    // still alive.
    await(std::move(task));
}

struct EnsureCase {
    const char* name;
    const char* settings;  // nullptr: no file
    // The state of the Run value before the call. It can end up added but not removed, since
    // `ensureInitialized` deletes the legacy name alone.
    bool valuePresent;
    int commands;          // 1 legacy delete, 2 + query, 3 + add; or for no file: add after the delete
    bool addExpected;
    const char* settingsAfter;
    bool errorLogged;
};

// The stored choice decides: none counts as on and is written down, on is checked and repaired,
// off or a non-boolean is left alone. A file that cannot be parsed is logged and kept byte for
// byte, unlike in TrayService, so settings that might be recovered by hand are not overwritten.
TEST_F(StartupTest, EnsureInitialized) {
    // Balanced brackets, so the depth is the one thing that can make parsing fail. The string must
    // outlive `cases`, which keeps pointers into it.
    const std::string deep = "{\"launchOnStartup\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
    const EnsureCase cases[] = {
        {"no file", nullptr, false, 2, true, R"({"launchOnStartup":true})", false},
        {"no key", R"({"theme":"dark"})", false, 2, true, R"({"theme":"dark","launchOnStartup":true})", false},
        {"off", R"({"launchOnStartup":false})", false, 1, false, R"({"launchOnStartup":false})", false},
        {"off with the value present", R"({"launchOnStartup":false})", true, 1, false, R"({"launchOnStartup":false})",
         false},
        {"not a boolean", R"({"launchOnStartup":"true"})", false, 1, false, R"({"launchOnStartup":"true"})", false},
        {"on and present", R"({"launchOnStartup":true})", true, 2, false, R"({"launchOnStartup":true})", false},
        {"on but missing", R"({"launchOnStartup":true})", false, 3, true, R"({"launchOnStartup":true})", false},
        {"damaged file", R"({"launchOnStartup":tr)", false, 1, false, R"({"launchOnStartup":tr)", true},
        {"not an object", "[1]", false, 1, false, "[1]", true},
        {"nested too deeply", deep.c_str(), false, 1, false, deep.c_str(), true},
    };
    for (const auto& c : cases) {
        StartupService::_resetForTests();
        desk().processCalls.clear();
        debugLines.clear();
        std::filesystem::remove(settingsPath());
        if (c.settings) writeSettings(c.settings);
        runValuePresent = c.valuePresent;

        await(StartupService::ensureInitialized());

        const auto cmds = commands();
        ASSERT_EQ(cmds.size(), static_cast<size_t>(c.commands)) << c.name;
        // The clean-up comes first in every case, even when the settings cannot be read.
        EXPECT_EQ(cmds[0], deleteCommand("Mirelund")) << c.name;
        // Two commands can mean either of two things: with a stored choice of on, the second is
        // the query, but with no stored choice the add follows at once without asking.
        if (c.commands == 2 && !c.addExpected) {
            EXPECT_EQ(cmds[1], queryCommand()) << c.name;
        }
        if (c.commands == 3) {
            EXPECT_EQ(cmds[1], queryCommand()) << c.name;
        }
        if (c.addExpected) {
            EXPECT_EQ(cmds.back(), addCommand()) << c.name;
        }
        // "on but missing" gives false || true, so the value is there afterwards. "off with the
        // value present" gives true || false: it is left in place.
        EXPECT_EQ(runValuePresent, c.valuePresent || c.addExpected) << c.name;
        EXPECT_EQ(settingsText(), c.settingsAfter) << c.name;
        EXPECT_EQ(loggedStartingWith("StartupService.ensureInitialized error: "), c.errorLogged) << c.name;
    }
}

// The Run value names another copy of the program (a moved folder, a
// portable copy used before the installed one): this copy registers itself.
TEST_F(StartupTest, EnsureInitializedRegistersThisCopyOverAnotherOnesValue) {
    // Without the HKCU prefix the reg commands use, since `userRegistry` holds the user's hive,
    // and with the value name as the last part.
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Quelvar";
    const struct {
        const char* name;
        std::optional<std::string> data;  // none: the value cannot be read
        bool addExpected;
    } cases[] = {
        {"another copy", std::string("\"C:\\Users\\me\\Downloads\\Quelvar\\Quelvar.exe\" --startup"), true},
        {"this copy", "\"" + exe + "\" --startup", false},
        {"unreadable", std::nullopt, false},
    };
    for (const auto& c : cases) {
        StartupService::_resetForTests();
        desk().processCalls.clear();
        writeSettings(R"({"launchOnStartup":true})");
        // The query exits with 0 in all three cases, so the difference between them can come from
        // the value's text alone.
        runValuePresent = true;
        desk().userRegistry.clear();
        // An absent entry stands for a value that exists but cannot be read. It gets the benefit
        // of the doubt: nothing is re-registered.
        if (c.data) desk().userRegistry[key] = *c.data;

        await(StartupService::ensureInitialized());

        const auto cmds = commands();
        // Three commands are clean-up, query and add; two are clean-up and query.
        EXPECT_EQ(cmds.size(), c.addExpected ? 3u : 2u) << c.name;
        EXPECT_EQ(cmds.back(), c.addExpected ? addCommand() : queryCommand()) << c.name;
    }
}

TEST_F(StartupTest, EnsureInitializedIgnoresTheLegacyCleanUpFailing) {
    int calls = 0;
    desk().processHandler = [&](const ProcessCall& call) {
        ++calls;
        if (call.arguments.at(3) == "Mirelund") return ProcessOutcome::failsToStart();
        return ProcessOutcome::exits(0);
    };
    await(StartupService::ensureInitialized());
    // The failed clean-up and then the add. Without a settings file no query comes between them.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(settingsText(), R"({"launchOnStartup":true})");
    EXPECT_TRUE(debugLines.empty());
}

// reg commands that take their time end in the order they were asked for,
// so the Run value always ends as the last choice says.
TEST_F(StartupTest, QuickChangesAreAppliedOneAfterAnotherAndTheLastWins) {
    std::vector<std::string> log;
    // Copied before the replacement so that the wrapper can still reach the small reg of the
    // fixture, and captured by value in the wrapper.
    auto handler = desk().processHandler;
    desk().processHandler = [&, handler](const ProcessCall& call) {
        // Notes when a command starts. The fixture's handler changes `runValuePresent` at the
        // start and not at the end, so these times, rather than the final state, show that the
        // commands did not overlap.
        log.push_back(call.arguments.at(0) + "@" + std::to_string(loop.now()));
        ProcessOutcome outcome = handler(call);
        // An add is slow, everything else quick: unserialised, the add would end last.
        outcome.runsForMs = call.arguments.at(0) == "add" ? 300 : 10;
        return outcome;
    };
    auto on = StartupService::setEnabled(true);
    auto off = StartupService::setEnabled(false);
    // Enough for both in a row: the add runs from 0 to 300 and the delete from 300 to 310.
    loop.advance(1000);
    ASSERT_TRUE(on.isReady() && off.isReady());
    EXPECT_TRUE(on.get());
    EXPECT_TRUE(off.get());
    EXPECT_FALSE(runValuePresent);
    EXPECT_EQ(log, (std::vector<std::string>{"add@0", "delete@300"}));
    EXPECT_EQ(settingsText(), R"({"launchOnStartup":false})");

    // The user turns it off while the start-up check is still asking reg.
    StartupService::_resetForTests();
    log.clear();
    // With no file the start-up check would take the default of on and add the value, so a choice
    // ignored at this point would show in both the registry and the file.
    std::filesystem::remove(settingsPath());
    runValuePresent = false;
    auto start = StartupService::ensureInitialized();
    // The clean-up takes 10, so at 5 the check has not yet gone on to its own add, and the user's
    // choice arrives in the middle.
    loop.advance(5);  // the legacy clean-up is still running
    auto userOff = StartupService::setEnabled(false);
    loop.advance(1000);
    ASSERT_TRUE(start.isReady() && userOff.isReady());
    EXPECT_FALSE(runValuePresent);
    // The start-up check must not write its default of true over the choice made while it ran.
    EXPECT_EQ(settingsText(), R"({"launchOnStartup":false})");
    EXPECT_FALSE(StartupService::isEnabledSync());
}

TEST_F(StartupTest, RunValueData) {
    EXPECT_EQ(StartupService::runValueData("C:\\Program Files\\Quelvar\\Quelvar.exe"),
              "\"C:\\Program Files\\Quelvar\\Quelvar.exe\" --startup");
    // A quote inside the path would end the quoted part early and turn the rest into separate
    // arguments, so such a path is refused rather than escaped. An empty path is refused too.
    EXPECT_THROW(StartupService::runValueData("C:\\x\" --evil \".exe"), std::exception);
    EXPECT_THROW(StartupService::runValueData(""), std::exception);
}

}  // namespace
}  // namespace quelvar::testing
