// The main screen's start-up, its mirror of the dictation state and its
// teardown, on a scripted page and the stand-in desktop.
#include <gtest/gtest.h>

#include "dictation_test_support.h"
#include "main/main_screen_state.h"
#include "wide_text.h"

namespace quelvar::testing {
namespace {

using S = DictationStatus;

class MainScreenTest : public DictationTest {
public:
    // A main screen on a page the test keeps a pointer to.
    std::unique_ptr<MainScreenState> makeScreen() {
        auto owned = std::make_unique<FakePage>(loop);
        screenPage = owned.get();
        screenPage->browserMissing = pageMissing;
        screenPage->environmentFails = environmentFails;
        if (loadDelay) screenPage->delays["load"] = loadDelay;
        screenPage->failing = pageFailing;
        auto s = std::make_unique<MainScreenState>(std::move(owned), *db, options());
        s->onRedraw = [this] { ++redraws; };
        return s;
    }
    void finishStartUp(MainScreenState& s) {
        EXPECT_TRUE(loop.runUntil([&] { return s.initTask().isReady() && s.dictationController().historyLoaded(); }));
    }
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        std::string text = logText();
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    bool logged(const std::string& prefix) {
        for (const auto& l : logLines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

    FakePage* screenPage = nullptr;
    bool pageMissing = false;
    bool environmentFails = false;
    Millis loadDelay = 0;
    std::set<std::string> pageFailing;
    int redraws = 0;
};

TEST_F(MainScreenTest, StartUpWiresEverythingInOrder) {
    writeSettings(R"({"keepInTray":false})");
    auto s = makeScreen();
    finishStartUp(*s);

    // The floating bar knows the main window; the tray preference went to it.
    EXPECT_EQ(HudService::_hwnd, kMainHwnd);
    EXPECT_EQ(AppStorage::readSettingValue("keepInTray"), std::optional<Json>(false));
    EXPECT_EQ(desk().posted.front(), (platform::standin::PostedMessage{kMainHwnd, WM_KEEP_IN_TRAY, 0, 0}));
    EXPECT_TRUE(HotkeyService::running());

    const std::vector<std::string> expected = {
        "Torva _initApp: Step 1 - init hotkey",
        "Native HotkeyService.init starting...",
        "Native HotkeyService.init OK (Kestrane Caps Lock Engine active)",
        "Torva _initApp: Step 2 - hotkey initialized",
        "Torva _initApp: Step 3 - checking WebView2 version",
        "Torva _initApp: WebView2 version: 120.0.0.0",
        "[MainScreen] Engine: ready",
    };
    auto lines = logLines();
    EXPECT_EQ(lines, expected);

    EXPECT_EQ(screenPage->calls,
              (std::vector<std::string>{"version", "environment", "initialize", "popups", "load"}));
    EXPECT_EQ(platform::pathFromUtf8(screenPage->userDataFolder), _dir.path() / "local" / "Quelvar" / "webview_profile");
    EXPECT_TRUE(std::filesystem::is_directory(_dir.path() / "local" / "Quelvar" / "webview_profile"));
    EXPECT_EQ(screenPage->loads, std::vector<std::string>{"https://duck.ai/"});
    EXPECT_EQ(s->engineState(), EngineState::ready);
    EXPECT_TRUE(s->engineStatus().cause.empty());
    EXPECT_GT(redraws, 0);

    // Every completed navigation installs the page functions again, then
    // reads the page's health.
    screenPage->calls.clear();
    screenPage->completeNavigation();
    screenPage->completeNavigation();
    EXPECT_EQ(screenPage->calls, (std::vector<std::string>{"install", "pageState", "install", "pageState"}));
    EXPECT_EQ(s->engineState(), EngineState::ready);
}

// After each load the page's health decides what every place says, and a
// dictation started while it fails ends at once with that cause.
TEST_F(MainScreenTest, TheHealthCheckNamesThePagesStateAndStopsADictation) {
    struct Case {
        const char* page;
        std::function<void(FakePage&)> set;
        EngineState state;
        DictationCause cause;
    };
    const Case cases[] = {
        {"ready", [](FakePage&) {}, EngineState::ready, DictationCause::none},
        {"signed out", [](FakePage& p) { p.signedOut = true; p.hasVoiceButton = false; }, EngineState::signInNeeded,
         DictationCause::signInNeeded},
        // The start still tries (a consent dialog may hide the button) and ends with the same cause.
        {"no voice button", [](FakePage& p) { p.hasVoiceButton = false; }, EngineState::voiceInputMissing,
         DictationCause::voiceButtonMissing},
        {"functions missing", [](FakePage& p) { p.functionsInstalled = false; }, EngineState::lost,
         DictationCause::pageNotLoaded},
        {"another site", [](FakePage& p) { p.pageOrigin = "https://evil.example"; }, EngineState::lost,
         DictationCause::pageNotLoaded},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.page);
        desk().posted.clear();
        auto s = makeScreen();
        finishStartUp(*s);
        k.set(*screenPage);
        screenPage->completeNavigation();
        loop.advance(MainScreenState::kHealthRetryMs * MainScreenState::kHealthAttempts);
        EXPECT_EQ(s->engineState(), k.state);
        auto t = s->dictationController().startRecording();
        loop.advance(DictationController::kRecordingBeginTimeoutMs + 100);
        ASSERT_TRUE(t.isReady());
        if (k.cause == DictationCause::none) {
            EXPECT_TRUE(t.get());
            continue;
        }
        EXPECT_FALSE(t.get());
        ASSERT_TRUE(s->dictationController().lastFailure().has_value());
        EXPECT_EQ(s->dictationController().lastFailure()->cause, k.cause);
        // The page was not asked, except to try its voice button.
        EXPECT_EQ(screenPage->count("start"), k.state == EngineState::voiceInputMissing ? 1 : 0);
        EXPECT_EQ(hudStates(), (std::vector<int>{5, 6, 0}));  // held, then hidden
        s->dispose();
    }
    // A page that signs the user out after its load: the failed start reads
    // it again, and every place then says sign in.
    {
        auto s = makeScreen();
        finishStartUp(*s);
        ASSERT_EQ(s->engineState(), EngineState::ready);
        screenPage->signedOut = true;
        screenPage->hasVoiceButton = false;
        auto t = s->dictationController().startRecording();
        loop.advance(MainScreenState::kHealthRetryMs * MainScreenState::kHealthAttempts);
        ASSERT_TRUE(t.isReady());
        EXPECT_EQ(s->dictationController().lastFailure()->cause, DictationCause::signInNeeded);
        EXPECT_EQ(s->engineState(), EngineState::signInNeeded);
        s->dispose();
    }
    // A page that builds its voice button a moment after the load is ready.
    auto s = makeScreen();
    finishStartUp(*s);
    screenPage->hasVoiceButton = false;
    screenPage->completeNavigation();
    loop.advance(MainScreenState::kHealthRetryMs * 2);
    screenPage->hasVoiceButton = true;
    loop.advance(MainScreenState::kHealthRetryMs);
    EXPECT_EQ(s->engineState(), EngineState::ready);
}

// The tray icon's tooltip follows the engine: the host is told each change
// of the state once, and nothing while it stays; a change it could not be
// told (no host window) reaches it with the next one.
TEST_F(MainScreenTest, TheHostIsToldEachChangeOfTheEngineStateOnce) {
    auto told = [this] {
        std::vector<EngineState> states;
        for (const auto& m : desk().posted) {
            if (m.msg != WM_ENGINE_STATE) continue;
            EXPECT_EQ(m.hwnd, kMainHwnd);
            states.push_back(static_cast<EngineState>(m.wParam));
        }
        return states;
    };
    using E = EngineState;
    auto s = makeScreen();
    finishStartUp(*s);
    EXPECT_EQ(told(), (std::vector<E>{E::starting, E::ready}));

    auto check = [&] {
        screenPage->completeNavigation();
        loop.advance(MainScreenState::kHealthRetryMs * MainScreenState::kHealthAttempts);
    };
    check();  // ready again: nothing new
    screenPage->signedOut = true;
    screenPage->hasVoiceButton = false;
    check();
    check();
    EXPECT_EQ(told(), (std::vector<E>{E::starting, E::ready, E::signInNeeded}));
    screenPage->signedOut = false;
    check();
    EXPECT_EQ(told(), (std::vector<E>{E::starting, E::ready, E::signInNeeded, E::voiceInputMissing}));

    // Lost and started again: starting, then the last health check's state.
    screenPage->hasVoiceButton = true;
    desk().posted.clear();
    screenPage->lose("the browser closed: killed");
    EXPECT_TRUE(loop.runUntil([&] { return enginePageUp(s->engineState()); }));
    check();
    EXPECT_EQ(told(), (std::vector<E>{E::starting, E::voiceInputMissing, E::ready}));

    // No host window while it changes: told at the next change it can be.
    desk().posted.clear();
    const auto host = desk().windows;
    desk().windows.clear();
    screenPage->functionsInstalled = false;
    check();
    EXPECT_EQ(s->engineState(), E::lost);
    EXPECT_TRUE(told().empty());
    desk().windows = host;
    screenPage->functionsInstalled = true;
    screenPage->signedOut = true;
    screenPage->hasVoiceButton = false;
    check();
    EXPECT_EQ(told(), (std::vector<E>{E::signInNeeded}));
    s->dispose();
    EXPECT_EQ(told(), (std::vector<E>{E::signInNeeded}));  // nothing after the screen went
}

// The engine's life, event by event: the state each one leads to, the
// cause that comes with it, the voice card's layer and every change the host
// (the tray's tooltip) was told, in order.
TEST_F(MainScreenTest, EachEventOfTheEnginesLifeLeadsToItsState) {
    using E = EngineState;
    MainScreenState* screen = nullptr;
    auto healthCheck = [&] {
        screenPage->completeNavigation();
        loop.advance(MainScreenState::kHealthRetryMs * MainScreenState::kHealthAttempts);
    };
    auto lose = [&] {
        loop.advance(10000);
        screenPage->lose("the browser closed: killed");
        loop.advance(1000);
    };
    auto retry = [&] {
        auto t = screen->_initWebView();
        finish(t);
    };
    // Last of all: it closes the history database.
    auto endSession = [&] {
        auto t = screen->_onEndSession();
        for (int i = 0; i < 200 && !t.isReady(); ++i) {
            loop.advance(50);
            loop.runUntil([&] { return t.isReady(); }, 20);
        }
        ASSERT_TRUE(t.isReady());
    };
    struct Case {
        const char* name;
        bool noBrowser;
        std::set<std::string> failing;              // page calls that fail from the start
        std::function<void(FakePage&)> page;       // the page as it is after the start-up
        std::vector<std::function<void()>> events;  // after the start-up
        E state;
        const char* cause;  // a part of it; empty: no cause
        std::vector<E> told;
    };
    const Case cases[] = {
        {"start-up", false, {}, nullptr, {}, E::ready, "", {E::starting, E::ready}},
        {"start-up, the page checked", false, {}, nullptr, {healthCheck}, E::ready, "", {E::starting, E::ready}},
        {"no browser", true, {}, nullptr, {}, E::unavailable, "no browser control runtime",
         {E::starting, E::unavailable}},
        {"the page is not requested", false, {"load"}, nullptr, {}, E::unavailable,
         "the page could not be requested", {E::starting, E::unavailable}},
        {"the page did not load", false, {}, [](FakePage& p) { p.navigationSucceeded = false; }, {healthCheck},
         E::lost, "its page did not load", {E::starting, E::ready, E::lost}},
        {"the page asks to sign in", false, {}, [](FakePage& p) { p.signedOut = true; p.hasVoiceButton = false; },
         {healthCheck}, E::signInNeeded, "", {E::starting, E::ready, E::signInNeeded}},
        {"no voice input", false, {}, [](FakePage& p) { p.hasVoiceButton = false; }, {healthCheck},
         E::voiceInputMissing, "", {E::starting, E::ready, E::voiceInputMissing}},
        {"lost, started again", false, {}, nullptr, {lose}, E::ready, "", {E::starting, E::ready, E::starting, E::ready}},
        {"lost while signed out: the last finding until the new page's check", false, {},
         [](FakePage& p) { p.signedOut = true; p.hasVoiceButton = false; }, {healthCheck, lose}, E::signInNeeded, "",
         {E::starting, E::ready, E::signInNeeded, E::starting, E::signInNeeded}},
        {"lost a fourth time within a minute", false, {}, nullptr, {lose, lose, lose, lose}, E::unavailable,
         "The speech engine stopped (the browser closed: killed).",
         {E::starting, E::ready, E::starting, E::ready, E::starting, E::ready, E::starting, E::ready, E::unavailable}},
        {"restarts used up, then Retry", false, {}, nullptr, {lose, lose, lose, lose, retry}, E::ready, "",
         {E::starting, E::ready, E::starting, E::ready, E::starting, E::ready, E::starting, E::ready, E::unavailable,
          E::starting, E::ready}},
        {"no browser, then Retry with one", true, {}, [](FakePage& p) { p.browserMissing = false; }, {retry}, E::ready,
         "", {E::starting, E::unavailable, E::starting, E::ready}},
        {"the session ended; Retry starts nothing", false, {}, nullptr, {endSession, retry}, E::unavailable,
         MainScreenState::kSessionEndedNotice, {E::starting, E::ready, E::unavailable}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        desk().posted.clear();
        pageMissing = k.noBrowser;
        pageFailing = k.failing;
        auto s = makeScreen();
        screen = s.get();
        finishStartUp(*s);
        if (k.page) k.page(*screenPage);
        for (const auto& event : k.events) event();
        EXPECT_EQ(s->engineState(), k.state) << engineStateName(s->engineState());
        if (*k.cause) EXPECT_NE(s->engineStatus().cause.find(k.cause), std::string::npos) << s->engineStatus().cause;
        else EXPECT_EQ(s->engineStatus().cause, "");
        std::vector<E> told;
        for (const auto& m : desk().posted)
            if (m.msg == WM_ENGINE_STATE) told.push_back(static_cast<E>(m.wParam));
        EXPECT_EQ(told, k.told);
        s->dispose();
        loop.advance(1000);
    }
}

TEST_F(MainScreenTest, TheStoredEngineIsLoaded) {
    writeSettings(R"({"speechEngine":"mistral"})");
    auto s = makeScreen();
    finishStartUp(*s);
    EXPECT_EQ(screenPage->loads, std::vector<std::string>{"https://chat.mistral.ai/work"});
}

// What the services keep in memory follows the file: a change by another
// writer reaches them, and after the factory reset removed the file every
// one runs with the defaults and the host is told to keep the tray again.
TEST_F(MainScreenTest, ServicesFollowTheSettingsFileUntilItIsRemoved) {
    writeSettings(R"J({"keepInTray":false,"showFloatingHUD":false,"keepDictationsInClipboardHistory":true,)J"
                  R"J("primaryTrigger":"F8 only","doubleTapSpeed":"Fast (250 ms)","launchOnStartup":false})J");
    auto s = makeScreen();
    finishStartUp(*s);
    ASSERT_FALSE(HudService::enabled());
    ASSERT_TRUE(PasteService::keepInClipboardHistory());
    ASSERT_EQ(HotkeyService::triggerMode(), HotkeyTriggerMode::f8Only);
    ASSERT_EQ(HotkeyService::doubleTapThreshold(), 250);
    ASSERT_FALSE(StartupService::isEnabledSync());
    ASSERT_EQ(desk().posted.front(), (platform::standin::PostedMessage{kMainHwnd, WM_KEEP_IN_TRAY, 0, 0}));

    // Another writer (the settings page) changes one key: only it changes.
    AppStorage::writeSetting("doubleTapSpeed", "Relaxed (600 ms)");
    EXPECT_EQ(HotkeyService::doubleTapThreshold(), 600);
    EXPECT_EQ(HotkeyService::triggerMode(), HotkeyTriggerMode::f8Only);
    EXPECT_FALSE(HudService::enabled());

    desk().posted.clear();
    AppStorage::removeSettings();
    EXPECT_TRUE(HudService::enabled());
    EXPECT_FALSE(PasteService::keepInClipboardHistory());
    EXPECT_EQ(HotkeyService::triggerMode(), HotkeyTriggerMode::both);
    EXPECT_EQ(HotkeyService::doubleTapThreshold(), 400);
    EXPECT_TRUE(StartupService::isEnabledSync());
    EXPECT_EQ(desk().posted, (std::vector<platform::standin::PostedMessage>{{kMainHwnd, WM_KEEP_IN_TRAY, 1, 0}}));

    // Once the screen is gone nothing follows the file any more.
    s->dispose();
    AppStorage::writeSetting("showFloatingHUD", false);
    EXPECT_TRUE(HudService::enabled());
}

TEST_F(MainScreenTest, AFailedEnvironmentIsLoggedAndTheStartGoesOn) {
    environmentFails = true;
    auto s = makeScreen();
    finishStartUp(*s);
    EXPECT_TRUE(logged("Torva _initApp: initializeEnvironment: environment exists"));
    EXPECT_EQ(s->engineState(), EngineState::ready);
    EXPECT_TRUE(s->engineStatus().cause.empty());
}

TEST_F(MainScreenTest, NoBrowserGivesAnErrorAndDictationCannotStart) {
    pageMissing = true;
    auto s = makeScreen();
    finishStartUp(*s);
    EXPECT_TRUE(logged("Torva _initApp: WebView2 version: null"));
    EXPECT_TRUE(logged("Torva _initApp: WebView2 error: no browser control runtime"));
    EXPECT_EQ(s->engineState(), EngineState::unavailable);
    EXPECT_EQ(s->engineStatus().cause, "no browser control runtime");

    auto start = s->dictationController().startRecording();
    finish(start);
    EXPECT_FALSE(start.get());
    EXPECT_EQ(s->dictationController().status(), S::error);
    auto logout = s->dictationController().logoutEngineSession();
    finish(logout);
    EXPECT_FALSE(logout.failed());

    // The dashboard's retry, once a browser is there.
    screenPage->browserMissing = false;
    auto retry = s->_initWebView();
    finish(retry);
    EXPECT_EQ(s->engineState(), EngineState::ready);
    EXPECT_TRUE(s->engineStatus().cause.empty());
}

TEST_F(MainScreenTest, HotkeysDriveTheControllerAndTheBarMirrorsEveryState) {
    auto s = makeScreen();
    std::vector<std::string> toasts;
    s->onToast = [&](const std::string& t) { toasts.push_back(t); };
    finishStartUp(*s);
    desk().posted.clear();
    auto& c = s->dictationController();

    // F8 starts, F8 again stops.
    desk().press(platform::kVkF8);
    loop.advance(20);
    desk().release(platform::kVkF8);
    loop.advance(20);
    EXPECT_EQ(c.status(), S::recording);
    desk().press(platform::kVkF8);
    loop.advance(20);
    desk().release(platform::kVkF8);
    EXPECT_EQ(c.status(), S::transcribing);

    screenPage->editorText = "from the keys";
    loop.advance(400);
    loop.advance(0);  // the paste lands
    EXPECT_EQ(c.status(), S::pasted);
    EXPECT_EQ(toasts, std::vector<std::string>{"Auto-pasted into active app cursor!"});
    loop.advance(2100);
    EXPECT_EQ(c.status(), S::idle);
    // One post per state, from the controller alone.
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1, 2, 3, 0}));

    // A change of the list alone posts nothing.
    desk().posted.clear();
    c.deleteItem(c.history().front().id());
    EXPECT_TRUE(hudStates().empty());

    // Caps Lock hold: starts while held, stops at the release.
    desk().press(platform::kVkCapital);
    loop.advance(260);
    EXPECT_EQ(c.status(), S::recording);
    desk().release(platform::kVkCapital);
    loop.advance(20);
    EXPECT_EQ(c.status(), S::transcribing);
}

// The browser died: the engine is not ready at once, is started again on
// the same profile, and is ready once its page loaded. Dying a fourth time
// within a minute leaves the notice (and its Retry) instead of starting in a
// loop.
TEST_F(MainScreenTest, ALostEngineIsNotReadyAndStartsAgain) {
    auto s = makeScreen();
    finishStartUp(*s);
    ASSERT_EQ(s->engineState(), EngineState::ready);
    const int initializes = screenPage->count("initialize");
    screenPage->delays["load"] = 500;

    screenPage->lose("the browser closed: killed");
    EXPECT_EQ(s->engineState(), EngineState::starting);  // not failed
    EXPECT_EQ(screenPage->count("initialize"), initializes + 1);
    loop.advance(490);
    EXPECT_EQ(s->engineState(), EngineState::starting);
    loop.advance(20);
    EXPECT_EQ(s->engineState(), EngineState::ready);
    EXPECT_EQ(screenPage->loads.back(), std::string(SpeechEngine::duckAi.url()));

    for (int again = 2; again <= 3; ++again) {
        loop.advance(10000);
        screenPage->lose("the browser closed: killed");
        loop.advance(1000);
        EXPECT_EQ(s->engineState(), EngineState::ready);
        EXPECT_EQ(screenPage->count("initialize"), initializes + again);
    }
    loop.advance(10000);
    screenPage->lose("the browser closed: killed again");
    loop.advance(1000);
    EXPECT_EQ(s->engineState(), EngineState::unavailable);
    EXPECT_NE(s->engineStatus().cause.find("killed again"), std::string::npos);
    EXPECT_EQ(screenPage->count("initialize"), initializes + 3);

    // The next start after an error brings the engine back first.
    screenPage->failing = {"start"};
    auto failed = s->dictationController().startRecording();
    EXPECT_TRUE(loop.runUntil([&] { return failed.isReady(); }));
    ASSERT_EQ(s->dictationController().status(), S::error);
    screenPage->failing.clear();
    auto again = s->dictationController().toggleRecording();
    loop.advance(1000);
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(screenPage->count("initialize"), initializes + 4);
    EXPECT_EQ(s->engineState(), EngineState::ready);
    EXPECT_EQ(s->dictationController().status(), S::recording);
}

// The engine's browser dies while a dictation runs, at each stage: the
// dictation ends with the bar hidden and nothing pasted or stored, and the
// next dictation on the page made anew works.
TEST_F(MainScreenTest, ADictationInProgressWhenTheEngineDiesIsAbandoned) {
    struct Case {
        const char* name;
        bool stopFirst;  // lost while transcribing rather than recording
    };
    for (const Case& t : {Case{"recording", false}, Case{"transcribing", true}}) {
        SCOPED_TRACE(t.name);
        auto s = makeScreen();
        finishStartUp(*s);
        auto& c = s->dictationController();
        const std::int64_t before = storedCount();
        const int pastesBefore = pastes();
        auto started = c.startRecording();
        ASSERT_TRUE(loop.runUntil([&] { return started.isReady(); }));
        ASSERT_EQ(c.status(), S::recording);
        if (t.stopFirst) {
            (void)c.stopRecordingAndTranscribe();
            loop.advance(10);
            ASSERT_EQ(c.status(), S::transcribing);
        }
        desk().posted.clear();
        screenPage->lose("the WebView2 browser process exited");
        // What the old page had typed arrives after it died: it is not used.
        screenPage->editorText = "half a sentence";
        loop.advance(3000);
        EXPECT_EQ(c.status(), S::idle);
        EXPECT_EQ(hudStates().back(), 0);
        EXPECT_EQ(pastes(), pastesBefore);
        EXPECT_EQ(storedCount(), before);

        // The next dictation works.
        screenPage->editorText.clear();
        screenPage->completeNavigation();
        auto again = c.startRecording();
        ASSERT_TRUE(loop.runUntil([&] { return again.isReady(); }));
        EXPECT_EQ(c.status(), S::recording);
        (void)c.stopRecordingAndTranscribe();
        screenPage->editorText = "the next one";
        loop.advance(800);
        loop.advance(0);  // the paste lands
        EXPECT_EQ(c.status(), S::pasted);
        EXPECT_EQ(pastes(), pastesBefore + 1);
        EXPECT_EQ(storedCount(), before + 1);
        s->dispose();
        loop.advance(3000);
    }
}

TEST_F(MainScreenTest, WithoutAToastHandlerTheToastIsALogLine) {
    auto s = makeScreen();
    finishStartUp(*s);
    auto& c = s->dictationController();
    auto t = c.startRecording();
    finish(t);
    screenPage->post(R"({"type":"TRANSCRIPT","text":"hi"})", "https://duck.ai");
    loop.advance(0);
    EXPECT_TRUE(loggedStartingWith("[MainScreen] Toast: Auto-pasted into active app cursor!"));
}

// A refused microphone: one toast, and the window comes forward (hidden in
// the tray or behind the app the user works in) with the notice.
TEST_F(MainScreenTest, ARefusedMicrophoneBringsTheWindowWithItsNotice) {
    desk().windows.push_back({kMainWindowClass, kMainWindowTitle, kMainHwnd});
    auto s = makeScreen();
    std::vector<std::string> toasts;
    s->onToast = [&](const std::string& t) { toasts.push_back(t); };
    finishStartUp(*s);
    auto& c = s->dictationController();
    auto t = c.startRecording();
    finish(t);
    desk().posted.clear();
    screenPage->post(R"({"type":"MICROPHONE_ERROR","name":"NotAllowedError"})", "https://duck.ai");
    loop.advance(10);
    c.notifyListeners();  // a later change does not repeat it
    EXPECT_EQ(toasts, std::vector<std::string>{MainScreenState::kMicrophoneToast});
    int shown = 0;
    for (const auto& m : desk().posted) shown += m.hwnd == kMainHwnd && m.msg == WM_SHOW_MAIN_WINDOW;
    EXPECT_EQ(shown, 1);
}

TEST_F(MainScreenTest, DisposalStopsEverythingInOrder) {
    auto s = makeScreen();
    finishStartUp(*s);
    auto& c = s->dictationController();
    auto t = c.startRecording();
    finish(t);
    desk().posted.clear();
    const int before = redraws;

    s->dispose();
    EXPECT_EQ(hudStates(), std::vector<int>{0});  // the recording's bar goes with the screen
    desk().posted.clear();
    EXPECT_FALSE(s->mounted());
    EXPECT_FALSE(HotkeyService::running());
    EXPECT_EQ(screenPage->disposals, 1);
    EXPECT_EQ(screenPage->messageSubscribers(), 0u);
    // The mirror is gone: a change no longer reaches the bar or the screen.
    c.notifyListeners();
    EXPECT_TRUE(hudStates().empty());
    EXPECT_EQ(redraws, before);
    screenPage->calls.clear();
    screenPage->completeNavigation();
    EXPECT_TRUE(screenPage->calls.empty());

    s->dispose();  // twice is harmless
    EXPECT_EQ(screenPage->disposals, 1);
    s.reset();
    loop.advance(1000);
}

// A start after an error waits for the engine's page started again; the
// screen goes meanwhile: the start ends there, with no failure of its own.
TEST_F(MainScreenTest, DisposalWhileAStartWaitsForTheEngineEndsItQuietly) {
    auto s = makeScreen();
    finishStartUp(*s);
    auto& c = s->dictationController();
    screenPage->failing = {"start"};
    auto failed = c.startRecording();
    ASSERT_TRUE(loop.runUntil([&] { return failed.isReady(); }));
    ASSERT_EQ(c.status(), S::error);
    screenPage->failing.clear();
    screenPage->delays["load"] = 5000;
    screenPage->lose("the browser closed: killed");
    ASSERT_EQ(s->engineState(), EngineState::starting);
    auto waiting = c.toggleRecording();
    loop.advance(300);
    ASSERT_FALSE(waiting.isReady());
    const std::string logBefore = logText();
    const int redrawsBefore = redraws;

    s->dispose();
    loop.advance(6000);
    EXPECT_TRUE(waiting.isReady());
    EXPECT_EQ(logText(), logBefore);
    EXPECT_EQ(redraws, redrawsBefore);
    EXPECT_NE(c.status(), S::recording);
    s.reset();
    loop.advance(1000);
}

TEST_F(MainScreenTest, DisposalDuringStartUpStopsIt) {
    loadDelay = 500;
    auto s = makeScreen();
    loop.advance(100);
    EXPECT_FALSE(s->initTask().isReady());
    s->dispose();
    loop.advance(1000);
    EXPECT_TRUE(s->initTask().isReady());
    EXPECT_FALSE(enginePageUp(s->engineState()));
    s.reset();
    loop.advance(1000);
}

}  // namespace
}  // namespace quelvar::testing
