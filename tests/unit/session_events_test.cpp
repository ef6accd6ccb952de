// The user leaving and coming back (lock, another user, sleep) and the end
// of the session: the messages Windows sends, the hotkeys, the dictation that
// ends without a paste, the engine page checked on return, and the history
// and browser closed before the answer to the end of the session.
#include <gtest/gtest.h>

#include <filesystem>

#include <sqlite3.h>

#include "dictation_test_support.h"
#include "main/main_screen_state.h"
#include "platform/system_events.h"
#include "services/hotkey_gestures.h"
#include "services/hotkey_service.h"

namespace quelvar::testing {
namespace {

using platform::SessionEvent;
using platform::SystemEventWatch;
using S = DictationStatus;

// --- The messages ---

struct MessageCase {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::optional<SessionEvent> event;
};

TEST(SessionMessages, EachMessageAndReasonMapsToItsEvent) {
    constexpr std::uint32_t kSessionChange = 0x02B1, kPower = 0x0218;
    const MessageCase cases[] = {
        {kSessionChange, 0x7, SessionEvent::locked},         // WTS_SESSION_LOCK
        {kSessionChange, 0x8, SessionEvent::unlocked},       // WTS_SESSION_UNLOCK
        {kSessionChange, 0x2, SessionEvent::switchedAway},   // WTS_CONSOLE_DISCONNECT
        {kSessionChange, 0x4, SessionEvent::switchedAway},   // WTS_REMOTE_DISCONNECT
        {kSessionChange, 0x1, SessionEvent::switchedBack},   // WTS_CONSOLE_CONNECT
        {kSessionChange, 0x3, SessionEvent::switchedBack},   // WTS_REMOTE_CONNECT
        {kSessionChange, 0x5, std::nullopt},                 // WTS_SESSION_LOGON
        {kSessionChange, 0x6, std::nullopt},                 // WTS_SESSION_LOGOFF
        {kPower, 0x4, SessionEvent::suspending},             // PBT_APMSUSPEND
        {kPower, 0x12, SessionEvent::resumed},               // PBT_APMRESUMEAUTOMATIC
        {kPower, 0x7, SessionEvent::resumed},                // PBT_APMRESUMESUSPEND
        {kPower, 0xA, std::nullopt},                         // PBT_APMPOWERSTATUSCHANGE
        {kPower, 0x8013, std::nullopt},                      // PBT_POWERSETTINGCHANGE
        {0x0011, 0x7, std::nullopt},                         // WM_QUERYENDSESSION
        {0x0400 + 201, 0x7, std::nullopt},                   // WM_HUD_STATE
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.message << " " << c.wParam);
        EXPECT_EQ(platform::sessionEventOf(c.message, c.wParam), c.event);
    }
    for (auto e : {SessionEvent::locked, SessionEvent::switchedAway, SessionEvent::suspending})
        EXPECT_TRUE(platform::leavesDesktop(e)) << platform::describe(e);
    for (auto e : {SessionEvent::unlocked, SessionEvent::switchedBack, SessionEvent::resumed})
        EXPECT_FALSE(platform::leavesDesktop(e)) << platform::describe(e);
}

TEST(SessionMessages, EveryWatchHearsEachEventAndAFailingOneCostsNoOther) {
    ManualLoop loop;
    std::vector<std::string> heard;
    SystemEventWatch::Handlers throwing;
    throwing.onSessionEvent = [&](SessionEvent) {
        heard.push_back("first");
        throw std::runtime_error("boom");
    };
    SystemEventWatch::Handlers second;
    second.onSessionEvent = [&](SessionEvent e) { heard.push_back(std::string("second ") + platform::describe(e)); };
    auto a = std::make_unique<SystemEventWatch>(loop, throwing);
    auto b = std::make_unique<SystemEventWatch>(loop, second);
    SystemEventWatch::deliver(SessionEvent::locked);
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second locked"}));
    a.reset();
    heard.clear();
    SystemEventWatch::deliver(SessionEvent::resumed);
    EXPECT_EQ(heard, (std::vector<std::string>{"second resumed"}));
    b.reset();
    heard.clear();
    SystemEventWatch::deliver(SessionEvent::resumed);
    EXPECT_TRUE(heard.empty());
}

// --- The hotkeys after the user was away ---

struct AwayCase {
    const char* name;
    HotkeyTriggerMode mode;
    HotkeyKeys heldAtReturn;  // what the first reads after the return show
    int reads = 30;           // how many (marks of a press: only the first)
};

TEST(GesturesAfterAway, KeysPressedWhileAwayStartNothingUntilReleased) {
    const AwayCase cases[] = {
        {"F8 held", HotkeyTriggerMode::both, {.f8Down = true}},
        {"Caps Lock held", HotkeyTriggerMode::both, {.capsDown = true}},
        {"Caps Lock held, Caps Lock only", HotkeyTriggerMode::capsLockOnly, {.capsDown = true}},
        {"both held", HotkeyTriggerMode::both, {.f8Down = true, .capsDown = true}},
        {"marks of taps made while away", HotkeyTriggerMode::both,
         {.f8PressedSinceLastRead = true, .capsPressedSinceLastRead = true}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HotkeyGestures g(c.mode);
        Millis now = 1000;
        g.step({}, now);
        g.restartAfterAway();
        // Held far longer than a hold to talk: nothing.
        for (int i = 0; i < c.reads; ++i) EXPECT_TRUE(g.step(c.heldAtReturn, now += 20).empty());
        // Released: still nothing, and the gestures work again.
        EXPECT_TRUE(g.step({}, now += 20).empty());
        EXPECT_FALSE(g.settling());
        if (c.mode != HotkeyTriggerMode::capsLockOnly) {
            auto actions = g.step({.f8Down = true, .f8PressedSinceLastRead = true}, now += 20);
            ASSERT_EQ(actions.size(), 1u);
            EXPECT_EQ(*actions.begin(), HotkeyAction::toggle);
            g.step({}, now += 20);
        }
        bool started = false;
        for (int i = 0; i < 15 && !started; ++i)
            for (auto a : g.step({.capsDown = true}, now += 20)) started |= a == HotkeyAction::start;
        EXPECT_TRUE(started);
    }
}

TEST(GesturesAfterAway, AHoldInProgressEndsWithoutAStop) {
    HotkeyGestures g;
    Millis now = 1000;
    for (int i = 0; i < 15; ++i) g.step({.capsDown = true}, now += 20);
    ASSERT_TRUE(g.holding());
    g.restartAfterAway();
    EXPECT_FALSE(g.holding());
    // The key comes up after the return: no stop for a dictation already ended.
    for (auto a : g.step({}, now += 20)) EXPECT_NE(a, HotkeyAction::stop);
}

// --- The dictation that ends without a paste ---

class EndWithoutPasteTest : public DictationTest {};

struct EndCase {
    const char* name;
    bool stopFirst;         // ended while transcribing rather than recording
    const char* pageText;   // what the page still gives ("" for nothing)
    bool byMessage;         // the page's message rather than the poll
};

TEST_F(EndWithoutPasteTest, TheTextIsStoredOnlyAndTheBarHides) {
    const EndCase cases[] = {
        {"recording, the page still transcribes", false, "spoken before the lock", false},
        {"recording, nothing spoken", false, "", false},
        {"transcribing, the poll finds it", true, "found after the lock", false},
        {"transcribing, the page's message", true, "sent after the lock", true},
        {"recording, the page's message", false, "sent after the stop", true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        auto c = makeController();
        const std::int64_t before = storedCount();
        const int pastesBefore = pastes();
        desk().clipboard = "the user's own";
        start(*c);
        if (t.stopFirst) stop(*c);
        page.calls.clear();
        desk().posted.clear();

        auto ended = c->endWithoutPaste();
        finish(ended);
        EXPECT_EQ(c->status(), S::idle);
        EXPECT_EQ(hudStates(), std::vector<int>{0});
        if (!t.stopFirst) {
            EXPECT_EQ(page.count("stop"), 1);
        }

        if (t.byMessage) {
            c->_onWebMessage({Json(std::string(R"({"type":"TRANSCRIPT","text":")") + t.pageText + "\"}"),
                              "https://duck.ai"});
        } else {
            page.editorText = t.pageText;
        }
        loop.advance(DictationController::kTranscriptPollMs * (DictationController::kTranscriptPollAttempts + 1));
        EXPECT_FALSE(c->_pollRunning());
        EXPECT_EQ(c->status(), S::idle);
        EXPECT_EQ(pastes(), pastesBefore);
        EXPECT_EQ(desk().clipboard, std::optional<std::string>("the user's own"));
        EXPECT_EQ(hudStates(), std::vector<int>{0});
        if (*t.pageText) {
            EXPECT_EQ(storedCount(), before + 1);
            ASSERT_FALSE(c->history().empty());
            EXPECT_EQ(c->history().front().text(), t.pageText);
            EXPECT_FALSE(c->history().front().autoPasted());
        } else {
            EXPECT_EQ(storedCount(), before);
        }

        // The next dictation pastes as usual.
        page.editorText.clear();
        start(*c);
        stop(*c);
        page.editorText = "the next one";
        loop.advance(DictationController::kTranscriptPollMs);
        loop.advance(0);
        EXPECT_EQ(c->status(), S::pasted);
        EXPECT_EQ(pastes(), pastesBefore + 1);
        loop.advance(5000);
        page.editorText.clear();
    }
}

TEST_F(EndWithoutPasteTest, ATranscriptFoundAlreadyIsNotPasted) {
    auto c = makeController();
    const int pastesBefore = pastes();
    desk().clipboard = "kept";
    start(*c);
    stop(*c);
    page.delays["clear"] = 200;  // the paste waits for the editor to be emptied
    page.editorText = "just found";
    loop.advance(DictationController::kTranscriptPollMs);
    ASSERT_EQ(c->status(), S::transcribing);
    auto ended = c->endWithoutPaste();
    finish(ended);
    loop.advance(1000);
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_EQ(pastes(), pastesBefore);
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("kept"));
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(hudStates().back(), 0);
}

// The desktop ends while the paste is under way (the clipboard held open by
// another program a moment): no keys go out, and the text is stored.
TEST_F(EndWithoutPasteTest, TheDesktopEndingBeforeTheKeysHoldsThemBack) {
    auto c = makeController();
    start(*c);
    stop(*c);
    page.editorText = "on its way";
    desk().clipboardBusyOpens = 3;
    loop.advance(DictationController::kTranscriptPollMs);
    ASSERT_EQ(c->status(), S::transcribing);
    ASSERT_TRUE(desk().keyEvents.empty());
    auto ended = c->endWithoutPaste();
    finish(ended);
    loop.advance(5000);
    EXPECT_EQ(pastes(), 0);
    EXPECT_TRUE(desk().keyEvents.empty());
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_EQ(storedCount(), 1);
    EXPECT_EQ(hudStates().back(), 0);
}

// The user went to another program while speaking: nothing is typed there,
// the bar says "Copied – press Ctrl+V", and the text waits on the clipboard.
TEST_F(EndWithoutPasteTest, SwitchingProgramsWhileSpeakingTypesNothing) {
    constexpr platform::WindowHandle kBrowser = 0x5000;
    desk().windowOwners[kBrowser] = platform::standin::WindowOwner{kBrowser, 31337, "Chrome_WidgetWin_1", "chrome.exe"};
    auto c = makeController();
    start(*c);
    desk().foregroundWindow = kBrowser;
    stop(*c);
    page.editorText = "meant for notepad";
    loop.advance(DictationController::kTranscriptPollMs);
    loop.advance(0);
    EXPECT_EQ(pastes(), 0);
    EXPECT_EQ(c->status(), S::copied);
    EXPECT_EQ(hudStates().back(), 4);
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("meant for notepad"));
    EXPECT_EQ(storedCount(), 1);
}

TEST_F(EndWithoutPasteTest, OutsideADictationNothingHappens) {
    auto c = makeController();
    for (S status : {S::idle, S::error}) {
        if (status == S::error) {
            page.failing = {"start"};
            auto t = c->startRecording();
            finish(t);
            page.failing.clear();
        }
        ASSERT_EQ(c->status(), status);
        page.calls.clear();
        desk().posted.clear();
        auto t = c->endWithoutPaste();
        finish(t);
        EXPECT_EQ(c->status(), status);
        EXPECT_TRUE(page.calls.empty());
        EXPECT_TRUE(hudStates().empty());
    }
}

// --- The main screen ---

class SessionScreenTest : public DictationTest {
public:
    std::unique_ptr<MainScreenState> makeScreen() {
        auto owned = std::make_unique<FakePage>(loop);
        screenPage = owned.get();
        auto s = std::make_unique<MainScreenState>(std::move(owned), *db, options());
        EXPECT_TRUE(loop.runUntil([&] { return s->initTask().isReady() && s->dictationController().historyLoaded(); }));
        EXPECT_EQ(s->engineState(), EngineState::ready);
        return s;
    }
    void tapF8() {
        desk().press(platform::kVkF8);
        loop.advance(20);
        desk().release(platform::kVkF8);
        loop.advance(20);
    }
    FakePage* screenPage = nullptr;
};

TEST_F(SessionScreenTest, LeavingTheDesktopEndsTheDictationWithoutAPaste) {
    for (SessionEvent away : {SessionEvent::locked, SessionEvent::switchedAway, SessionEvent::suspending}) {
        SCOPED_TRACE(platform::describe(away));
        auto s = makeScreen();
        auto& c = s->dictationController();
        const int pastesBefore = pastes();
        const std::int64_t before = storedCount();
        tapF8();
        ASSERT_EQ(c.status(), S::recording);
        desk().posted.clear();

        SystemEventWatch::deliver(away);
        loop.advance(10);
        EXPECT_EQ(c.status(), S::idle);
        EXPECT_EQ(hudStates().back(), 0);
        EXPECT_TRUE(HotkeyService::gestures().settling());
        screenPage->editorText = "what was said";
        loop.advance(1000);
        EXPECT_EQ(pastes(), pastesBefore);
        EXPECT_EQ(storedCount(), before + 1);

        // F8 pressed on the lock screen (where the key state reads nothing)
        // and still down at the return: nothing.
        desk().press(platform::kVkF8);
        SystemEventWatch::deliver(away == SessionEvent::suspending ? SessionEvent::resumed : SessionEvent::unlocked);
        loop.advance(500);
        EXPECT_EQ(c.status(), S::idle);
        desk().release(platform::kVkF8);
        loop.advance(40);
        EXPECT_EQ(c.status(), S::idle);
        // A fresh press works.
        screenPage->editorText.clear();
        tapF8();
        EXPECT_EQ(c.status(), S::recording);
        s->dispose();
        loop.advance(1000);
    }
}

struct ReturnCase {
    const char* name;
    std::function<void(FakePage&)> page;
    bool restarted;
};

TEST_F(SessionScreenTest, OnReturnAPageThatDoesNotAnswerIsStartedAgain) {
    const ReturnCase cases[] = {
        {"the page answers", [](FakePage&) {}, false},
        {"the page hangs", [](FakePage& p) { p.delays["readyState"] = 60000; }, true},
        {"the script fails", [](FakePage& p) { p.failing = {"readyState"}; }, true},
        {"the last load failed", [](FakePage& p) { p.navigationSucceeded = false; }, true},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        auto s = makeScreen();
        const int initializes = screenPage->count("initialize");
        const int loads = screenPage->count("load");
        t.page(*screenPage);
        SystemEventWatch::deliver(SessionEvent::suspending);
        SystemEventWatch::deliver(SessionEvent::resumed);
        SystemEventWatch::deliver(SessionEvent::resumed);  // both resume messages come
        SystemEventWatch::deliver(SessionEvent::unlocked);
        loop.advance(MainScreenState::kPageCheckMs + 500);
        EXPECT_LE(screenPage->count("readyState"), 1);  // one check for the burst of events
        EXPECT_EQ(screenPage->count("initialize"), initializes + (t.restarted ? 1 : 0));
        EXPECT_EQ(screenPage->count("load"), loads + (t.restarted ? 1 : 0));
        EXPECT_TRUE(enginePageUp(s->engineState()));
        s->dispose();
        loop.advance(1000);
    }
}

TEST_F(SessionScreenTest, TheEndOfTheSessionWritesTheHistoryClosesItAndTheBrowser) {
    const auto file = _dir.path() / "quelvar.db";
    auto s = makeScreen();
    auto& c = s->dictationController();
    const int pastesBefore = pastes();
    tapF8();
    tapF8();
    // The transcript arrives; its insert is queued on the worker.
    screenPage->post(R"({"type":"TRANSCRIPT","text":"the last words"})", "https://duck.ai");
    // A second dictation is recording when the session ends.
    loop.advance(DictationController::kPastedHoldMs + 100);
    tapF8();
    ASSERT_EQ(c.status(), S::recording);
    ASSERT_TRUE(std::filesystem::exists(file.string() + "-wal"));
    // Its text comes once the page is stopped, about 1 s after the end began.
    screenPage->delays["stop"] = 1000;
    screenPage->editorText = "said before the end";

    Task<void> ended = SystemEventWatch::deliverEndSession();
    // The virtual clock runs the page's stop and the poll; the store closes
    // on its worker.
    for (int i = 0; i < 200 && !ended.isReady(); ++i) {
        loop.advance(50);
        loop.runUntil([&] { return ended.isReady(); }, 20);
    }
    ASSERT_TRUE(loop.runUntil([&] { return ended.isReady(); }));
    ended.get();
    EXPECT_EQ(pastes(), pastesBefore + 1);
    EXPECT_EQ(c.status(), S::idle);
    EXPECT_FALSE(HotkeyService::running());
    EXPECT_EQ(screenPage->disposals, 1);
    EXPECT_EQ(s->engineState(), EngineState::unavailable);
    EXPECT_EQ(s->engineStatus().cause, MainScreenState::kSessionEndedNotice);
    // Closed: the log went into the file, and the row is in it.
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT text, auto_pasted FROM dictations ORDER BY id", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "the last words");
    // The running dictation's text was waited for and stored, not pasted.
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "said before the end");
    EXPECT_EQ(sqlite3_column_int(st, 1), 0);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);

    // Nothing starts the engine again, and the events that follow do nothing.
    screenPage->lose("the browser closed");
    SystemEventWatch::deliver(SessionEvent::resumed);
    loop.advance(10000);
    EXPECT_EQ(screenPage->count("initialize"), 1);
    // The store opens again should the process live on.
    EXPECT_EQ(storedCount(), 2);
    s->dispose();
    loop.advance(1000);
}

TEST_F(DictationTest, AClosedHistoryOpensAgainAtTheNextUse) {
    wait(db->insertDictation(DictationItem("1", "one", wallMicros, true, 100)));
    Task<void> closing = db->close();
    // Issued before the close finished: runs after it, on the file opened again.
    Task<void> second = db->insertDictation(DictationItem("2", "two", wallMicros, true, 100));
    wait(closing);
    wait(second);
    EXPECT_EQ(storedCount(), 2);
    wait(db->close());
    EXPECT_FALSE(std::filesystem::exists((_dir.path() / "quelvar.db").string() + "-wal"));
    EXPECT_EQ(storedCount(), 2);
}

}  // namespace
}  // namespace quelvar::testing

namespace quelvar::testing {
namespace {

// A dictation cut by a lock keeps its own identity until its text is stored
// or given up: a new start right after the unlock cancels the page's voice
// input and empties the editor, so the cut one's text is never pasted into
// the new target, and the new one's text is stored and pasted.
TEST_F(EndWithoutPasteTest, ACutDictationNeverLeaksIntoTheNext) {
    auto c = makeController();
    start(*c);
    auto ended = c->endWithoutPaste();
    finish(ended);
    ASSERT_TRUE(c->awaitingStoredOnlyText());
    page.editorText = "cut by the lock";  // the page finishes the first one late
    const int cancels = page.count("cancel");
    start(*c);
    EXPECT_EQ(page.count("cancel"), cancels + 1);
    EXPECT_EQ(page.editorText, "");
    EXPECT_FALSE(c->awaitingStoredOnlyText());
    stop(*c);
    page.editorText = "the new one";
    loop.advance(DictationController::kTranscriptPollMs);
    loop.advance(100);  // the paste lands and is read
    EXPECT_EQ(c->status(), S::pasted);
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("the new one"));
    ASSERT_EQ(c->history().size(), 1u);
    EXPECT_EQ(c->history().front().text(), "the new one");
}

}  // namespace
}  // namespace quelvar::testing
