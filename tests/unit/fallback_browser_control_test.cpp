// The move from WebView2 to the DevTools backend when WebView2 cannot start,
// and what the WebView2 backend does when one of its processes fails, on the
// virtual clock.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "browser/browser_factory.h"
#include "browser/engine_recovery.h"
#include "browser/fallback_browser_control.h"
#include "browser/unavailable_browser_control.h"
#include "constants/app_storage.h"
#include "core/manual_loop.h"
#include "support/test_env.h"

namespace quelvar::testing {
namespace {

// How one step of a scripted backend answers.
enum class Step { ok, fails, hangs };

// A backend whose start-up steps answer as scripted and that records calls.
class ScriptedBackend : public BrowserControl {
public:
    // Both backends of a test write to the same log through this reference, so their calls stand
    // in one list in the order they happened. The name in front of each entry tells them apart.
    ScriptedBackend(Loop& loop, BrowserBackend kind, std::vector<std::string>& log, std::string name)
        : _loop(loop), _kind(kind), _log(log), _name(std::move(name)) {}

    // Each step is read when its call is made, so a test sets them after make() and before
    // start(). For navigate only fails is told apart; a page that does not arrive is scripted with
    // completesNavigation = false instead.
    Step environment = Step::ok, controller = Step::ok, navigate = Step::ok;
    bool navigationSucceeds = true;  // what the completed first navigation reports
    bool completesNavigation = true; // false: Navigate is accepted but nothing loads
    // One delay serves the environment, the controller and the page load, so a clean start needs
    // three answers of 100 virtual ms each.
    Millis answerAfter = 100;

    BrowserBackend backend() const override { return _kind; }
    Task<std::optional<std::string>> runtimeVersion() override { return readyTask<std::optional<std::string>>("1.0"); }
    Task<void> initializeEnvironment(const std::string& folder) override {
        note("environment " + folder);
        return answer(environment, "environment");
    }
    Task<void> initialize() override {
        note("initialize");
        return answer(controller, "controller");
    }
    Task<void> setPopupsInSameView() override {
        note("popups");
        return readyTask();
    }
    // The returned task says only whether the request was accepted. How the load ended comes
    // later, through the navigation handlers and lastNavigationSucceeded().
    Task<void> loadUrl(const std::string& url) override {
        note("load " + url);
        if (navigate == Step::fails) return failedTask<void>(std::make_exception_ptr(std::runtime_error("Navigate")));
        if (completesNavigation) {
            _loop.startTimer(answerAfter, [this] {
                // Set before the handlers run, because a handler may ask lastNavigationSucceeded()
                // at once. navigationSucceeds is read here, when the load ends, and not when it
                // was requested.
                _succeeded = navigationSucceeds;
                // The loop runs over a copy: a handler that drops its own subscription erases its
                // map entry, which would invalidate the iterator.
                auto handlers = _navigation;
                for (auto& [id, h] : handlers) h();
            });
        }
        return readyTask();
    }
    Task<void> reload() override { return readyTask(); }
    Task<Json> executeScript(const std::string&) override {
        note("script");
        return readyTask(Json(true));
    }
    Task<void> clearCookies() override { return readyTask(); }
    Task<void> clearCache() override { return readyTask(); }
    BrowserSubscription onNavigationCompleted(std::function<void()> handler) override {
        const int id = _next++;
        _navigation[id] = std::move(handler);
        // A shared_ptr made from nullptr with a deleter still runs that deleter when its last copy
        // goes, and here that removes the handler. The pointer itself tests as null, so a
        // subscription must not be checked with a plain bool test.
        return std::shared_ptr<void>(nullptr, [this, id](void*) { _navigation.erase(id); });
    }
    BrowserSubscription onWebMessage(std::function<void(const WebMessage&)> handler) override {
        const int id = _next++;
        _messages[id] = std::move(handler);
        return std::shared_ptr<void>(nullptr, [this, id](void*) { _messages.erase(id); });
    }
    bool lastNavigationSucceeded() const override { return _succeeded; }
    void setBounds(BrowserBounds, bool) override {}
    void bringToFront() override {}
    // Only the call is noted. Handlers and running timers stay, so a test can let a disposed
    // backend answer late or post a message and check that nothing comes of it.
    Task<void> dispose() override {
        note("dispose");
        return readyTask();
    }

    // Handlers run before this returns. The text travels as a JSON string, which the fixture's
    // message handler unpacks with get<std::string>().
    void post(const std::string& text) {
        auto handlers = _messages;
        for (auto& [id, h] : handlers) h(WebMessage{Json(text), "https://engine.test"});
    }
    size_t subscribers() const { return _navigation.size() + _messages.size(); }

private:
    void note(const std::string& what) { _log.push_back(_name + ": " + what); }
    Task<void> answer(Step step, const std::string& what) {
        // Nothing holds on to this Completion, so nobody can resolve its task. Only a time limit
        // in the code that waits for it can end the step.
        if (step == Step::hangs) return Completion<void>().task();
        Completion<void> done;
        _loop.startTimer(answerAfter, [done, step, what]() mutable {
            if (step == Step::ok) done.resolve();
            else done.reject(std::make_exception_ptr(std::runtime_error(what + " failed (0x80004005)")));
        });
        return done.task();
    }

    Loop& _loop;
    BrowserBackend _kind;
    std::vector<std::string>& _log;
    std::string _name;
    // True until a load completes, then whatever navigationSucceeds held at that moment.
    bool _succeeded = true;
    int _next = 1;
    // Ids grow with each subscription and a map iterates in key order, so handlers run in the
    // order they subscribed.
    std::map<int, std::function<void()>> _navigation;
    std::map<int, std::function<void(const WebMessage&)>> _messages;
};

class FallbackTest : public ::testing::Test {
public:
    // The loop member is already built when this body runs. The destructor body clears the current
    // loop before any member is destroyed, so the global setting does not outlive the loop it
    // names.
    FallbackTest() { Loop::setCurrent(&loop); }
    ~FallbackTest() override { Loop::setCurrent(nullptr); }

    // The wrapper over a scripted WebView2 and, when asked for, a scripted DevTools backend.
    void make(bool fallbackExists = true) {
        auto first = std::make_unique<ScriptedBackend>(loop, BrowserBackend::webView2, log, "webview2");
        // Taken before the move below gives the backend to the wrapper. Tests script and inspect
        // it through this pointer, which owns nothing.
        webview2 = first.get();
        control = std::make_unique<FallbackBrowserControl>(
            loop, std::move(first), [this, fallbackExists]() -> std::unique_ptr<BrowserControl> {
                // The factory runs only when the wrapper asks for a second backend, so this
                // counter shows whether and how often the session moved, and devtools stays null
                // until then.
                ++fallbacksMade;
                if (!fallbackExists) return std::make_unique<UnavailableBrowserControl>(kNoBrowserError);
                auto second = std::make_unique<ScriptedBackend>(loop, BrowserBackend::devTools, log, "devtools");
                devtools = second.get();
                return second;
            });
        // Both subscriptions are made on the wrapper before start-up and are not renewed after a
        // move, so events from the second backend have to arrive through these same handlers.
        navigation = control->onNavigationCompleted([this] { ++navigations; });
        messages = control->onWebMessage([this](const WebMessage& m) { received.push_back(m.value.get<std::string>()); });
    }

    // The main screen's start-up sequence; the error text when it failed.
    std::optional<std::string> start() {
        // The coroutine reads this from the closure object, not from its own frame, so run has to
        // stay alive until the task ends. As a local of start() it does.
        auto run = [this]() -> Task<void> {
            // A failed environment does not stop the sequence: its error is dropped here and
            // initialize() is called anyway. What start() returns is therefore the error of a
            // later step.
            try {
                co_await control->initializeEnvironment("C:\\profile");
            } catch (...) {
            }
            co_await control->initialize();
            co_await control->setPopupsInSameView();
            co_await control->loadUrl("https://engine.test/");
        };
        Task<void> t = run();
        // Steps of 10 ms keep the measured times exact to 10 ms. The limit of 300000 ms lies far
        // above the longest wait in the case table, 46000 ms.
        for (Millis waited = 0; waited < 300000 && !t.isReady(); waited += 10) loop.advance(10);
        EXPECT_TRUE(t.isReady());
        if (!t.failed()) return std::nullopt;
        try {
            std::rethrow_exception(t.error());
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    }

    std::string moduleLog() {
        return readLogMessages(AppStorage::appDirectory() / "app_crash.log");
    }

    // The module's log goes to a scratch folder.
    TempDir dir;
    EnvOverride localAppData{"LOCALAPPDATA", platform::pathToUtf8(dir.path())};
    // Declared after dir and so destroyed before it. Windows refuses to remove a folder that is
    // still a process's current folder.
    CurrentDirOverride cwd{dir.path()};
    ManualLoop loop;
    // loop and log stand before control because the backends it owns hold references to both.
    // Members are destroyed in reverse order, so control goes first.
    std::vector<std::string> log;
    std::unique_ptr<FallbackBrowserControl> control;
    ScriptedBackend* webview2 = nullptr;
    ScriptedBackend* devtools = nullptr;
    int fallbacksMade = 0, navigations = 0;
    std::vector<std::string> received;
    BrowserSubscription navigation, messages;
};

TEST_F(FallbackTest, AWorkingWebView2KeepsTheSession) {
    make();
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_EQ(control->backend(), BrowserBackend::webView2);
    EXPECT_EQ(fallbacksMade, 0);
    // Comparing the whole log also shows that no step ran twice and that WebView2 was not
    // disposed.
    EXPECT_EQ(log, (std::vector<std::string>{"webview2: environment C:\\profile", "webview2: initialize",
                                             "webview2: popups", "webview2: load https://engine.test/"}));
    EXPECT_EQ(navigations, 1);
    webview2->post("hello");
    EXPECT_EQ(received, std::vector<std::string>{"hello"});

    // A later failed load is the page's own error, not a reason to move.
    webview2->navigationSucceeds = false;
    auto t = control->loadUrl("https://other.test/");
    loop.advance(200);
    EXPECT_FALSE(t.failed());
    EXPECT_EQ(control->backend(), BrowserBackend::webView2);
    EXPECT_FALSE(control->lastNavigationSucceeded());
}

// Every way WebView2 can fail to start moves the session to the DevTools
// backend, which then gets the whole start-up: profile, browser, popups, page.
TEST_F(FallbackTest, EachFailedStepMovesTheSessionToDevTools) {
    struct Case {
        const char* name;
        Step environment, controller, navigate;
        bool navigationSucceeds, completesNavigation;
        const char* reason;  // the start of the logged reason
        Millis within;       // the move happens by then (virtual ms)
    };
    // The limits follow the kind of failure: a reported one leads to the move within a second,
    // while a silent environment or controller may take 31000 ms and a silent page 46000 ms. In
    // the slowest reported case, the failed first page, WebView2 uses 300 ms: environment,
    // controller and load at 100 each.
    const Case cases[] = {
        {"environment fails", Step::fails, Step::ok, Step::ok, true, true, "creating the WebView2 environment", 1000},
        {"environment never answers", Step::hangs, Step::ok, Step::ok, true, true, "creating the WebView2 environment", 31000},
        {"controller fails", Step::ok, Step::fails, Step::ok, true, true, "creating the WebView2 controller", 1000},
        {"controller never answers", Step::ok, Step::hangs, Step::ok, true, true, "creating the WebView2 controller", 31000},
        {"Navigate refused", Step::ok, Step::ok, Step::fails, true, true, "loading the first page", 1000},
        {"first page fails to load", Step::ok, Step::ok, Step::ok, false, true, "loading the first page", 1000},
        {"first page never loads", Step::ok, Step::ok, Step::ok, true, false, "loading the first page", 46000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the log, the counters and the DevTools pointer are reset
        // before make() builds the next pair.
        log.clear();
        devtools = nullptr;
        fallbacksMade = 0;
        navigations = 0;
        received.clear();
        make();
        webview2->environment = c.environment;
        webview2->controller = c.controller;
        webview2->navigate = c.navigate;
        webview2->navigationSucceeds = c.navigationSucceeds;
        webview2->completesNavigation = c.completesNavigation;
        const Millis t0 = loop.now();
        EXPECT_EQ(start(), std::nullopt);
        // within bounds the move alone. start() also runs the DevTools start-up, and the extra
        // 1000 ms covers that.
        EXPECT_LE(loop.now() - t0, c.within + 1000);
        EXPECT_EQ(control->backend(), BrowserBackend::devTools);
        EXPECT_EQ(fallbacksMade, 1);
        // rfind with position 0 tests only the beginning of the string, so the reason may go on
        // with details of the failure.
        EXPECT_EQ(control->fallbackReason().rfind(c.reason, 0), 0u) << control->fallbackReason();
        EXPECT_NE(moduleLog().find("WebView2 did not start (" + control->fallbackReason() +
                                   "); moving to the DevTools backend"),
                  std::string::npos);
        // An ASSERT, because devtools is dereferenced further down and a null pointer would end
        // the whole test program.
        ASSERT_NE(devtools, nullptr);

        // WebView2 let go; DevTools got the whole start-up, in order.
        std::vector<std::string> second;
        bool disposedFirst = false;
        for (const auto& l : log) {
            if (l == "webview2: dispose") disposedFirst = true;
            if (l.rfind("devtools: ", 0) == 0) {
                EXPECT_TRUE(disposedFirst) << l;
                second.push_back(l);
            }
        }
        // The environment step is expected here even where WebView2 got past its own, so the
        // wrapper has to remember the folder and hand it on with the _devtools suffix.
        EXPECT_EQ(second, (std::vector<std::string>{"devtools: environment C:\\profile_devtools", "devtools: initialize",
                                                    "devtools: popups", "devtools: load https://engine.test/"}));

        // The page's events now come from DevTools only.
        loop.advance(200);
        // The first backend is used here after its dispose(), so this test depends on the wrapper
        // keeping the object alive after the move.
        webview2->post("stale");
        devtools->post("fresh");
        EXPECT_EQ(received, std::vector<std::string>{"fresh"});
        // (The first backend's failed load is passed on as it happened, like any load.)
        EXPECT_EQ(navigations, 1 + (c.navigate == Step::ok && c.completesNavigation &&
                                    c.environment == Step::ok && c.controller == Step::ok ? 1 : 0));
        EXPECT_EQ(webview2->subscribers(), 0u);
        auto script = control->executeScript("1");
        loop.advance(0);
        EXPECT_EQ(log.back(), "devtools: script");

        // A late answer from WebView2 changes nothing.
        loop.advance(60000);
        EXPECT_EQ(control->backend(), BrowserBackend::devTools);
        EXPECT_EQ(fallbacksMade, 1);
        control.reset();
    }
}

TEST_F(FallbackTest, TheNoticeNamingBothComesOnlyWhenNeitherWorks) {
    make(/*fallbackExists=*/false);
    webview2->environment = Step::fails;
    // The swallowed environment error does not show up. The text expected is that of the
    // unavailable control, which takes over as the second backend and reports its kind as none.
    EXPECT_EQ(start(), std::optional<std::string>(kNoBrowserError));
    EXPECT_EQ(control->backend(), BrowserBackend::none);

    // A fresh pair with the same missing fallback but a working WebView2: the missing second
    // backend must not matter when nobody needs it.
    make(/*fallbackExists=*/false);
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_EQ(control->backend(), BrowserBackend::webView2);
}

// The dashboard's retry runs the start-up again: nothing is created twice and
// the session does not move again.
TEST_F(FallbackTest, ARetryAfterTheMoveStaysOnDevTools) {
    make();
    webview2->controller = Step::fails;
    EXPECT_EQ(start(), std::nullopt);
    // Cleared so that the log holds the second start only. WebView2 is still scripted to fail, and
    // the environment entry is absent because the profile was already handed to DevTools.
    log.clear();
    EXPECT_EQ(start(), std::nullopt);
    EXPECT_EQ(fallbacksMade, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"devtools: initialize", "devtools: popups",
                                             "devtools: load https://engine.test/"}));
}

TEST(EngineRecovery, EachProcessFailureHasItsAction) {
    EXPECT_EQ(recoveryFor(EngineProcessFailure::browserExited), RecoveryAction::recreate);
    EXPECT_EQ(recoveryFor(EngineProcessFailure::renderExited), RecoveryAction::reload);
    EXPECT_EQ(recoveryFor(EngineProcessFailure::renderUnresponsive), RecoveryAction::reload);
    EXPECT_EQ(recoveryFor(EngineProcessFailure::other), RecoveryAction::none);
}

TEST(EngineRecovery, ABrowserThatKeepsDyingIsLeftAloneForAWhile) {
    // Three recoveries in any 60000 ms. The one at 0 no longer counts at exactly 60000, which
    // frees a place; at 60500 those of 1000, 2000 and 60000 fill the window again. Refused calls
    // must not count: had 3000 and 59999 been added, the call at 60000 would be refused too.
    RecoveryBudget budget(3, 60000);
    EXPECT_TRUE(budget.take(0));
    EXPECT_TRUE(budget.take(1000));
    EXPECT_TRUE(budget.take(2000));
    EXPECT_FALSE(budget.take(3000));
    EXPECT_FALSE(budget.take(59999));
    EXPECT_TRUE(budget.take(60000));   // the first one has left the window
    EXPECT_FALSE(budget.take(60500));
    EXPECT_TRUE(budget.take(200000));  // a crash long after is recovered again
}

// The second backend never shares the first's profile folder, whatever its
// trailing separators.
TEST(FallbackProfile, IsAFolderOfItsOwnBesideTheFirst) {
    EXPECT_EQ(fallbackProfileFolder("C:\\Users\\a\\AppData\\Local\\Quelvar\\webview_profile"),
              "C:\\Users\\a\\AppData\\Local\\Quelvar\\webview_profile_devtools");
    // Trailing separators have to go before the suffix is added. Otherwise the result would be a
    // folder named _devtools inside the first profile instead of one beside it.
    EXPECT_EQ(fallbackProfileFolder("C:\\Q\\profile\\\\"), "C:\\Q\\profile_devtools");
    EXPECT_EQ(fallbackProfileFolder("/home/a/.local/q/profile/"), "/home/a/.local/q/profile_devtools");
}

}  // namespace
}  // namespace quelvar::testing
