// The browser control's DevTools backend and the page scripts, against
// Debian's chromium (headless) on local stub pages of each engine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "browser/browser_factory.h"
#include "browser/devtools_browser_control.h"
#include "browser/page_scripts.h"
#include "browser/unavailable_browser_control.h"
#include "browser_test_support.h"
#include "support/real_time_loop.h"
#include "support/test_env.h"

using namespace quelvar;
namespace qt = quelvar::testing;
using qt::ChildProcess;
using qt::RealTimeLoop;

namespace {

namespace fs = std::filesystem;

// Bounds are generous: chromium on a loaded machine takes seconds to start.
constexpr Millis kStart = 90000;
constexpr Millis kEvent = 30000;

fs::path sourceDir() { return fs::path(QUELVAR_BROWSER_TEST_DIR); }

// The module's data folder (its log and settings) and the current folder of
// the whole run are a temporary folder, so nothing lands in the build tree.
class TemporaryDataFolder : public ::testing::Environment {
public:
    void SetUp() override {
        _dir = std::make_unique<qt::TempDir>();
        _local = std::make_unique<qt::EnvOverride>("LOCALAPPDATA", (_dir->path() / "local").string());
        _cwd = std::make_unique<qt::CurrentDirOverride>(_dir->path());
    }
    void TearDown() override {
        _cwd.reset();
        _local.reset();
        _dir.reset();
    }

private:
    std::unique_ptr<qt::TempDir> _dir;
    std::unique_ptr<qt::EnvOverride> _local;
    std::unique_ptr<qt::CurrentDirOverride> _cwd;
};
[[maybe_unused]] ::testing::Environment* const temporaryDataFolder =
    ::testing::AddGlobalTestEnvironment(new TemporaryDataFolder);

std::unique_ptr<ChildProcess> startServer(std::string& origin) {
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{"python3", (sourceDir() / "stub_server.py").string()}, true);
    origin = "http://127.0.0.1:" + server->readLine(30000);
    return server;
}

fs::path makeProfile(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("quelvar-browser-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

DevToolsOptions chromiumOptions() {
    DevToolsOptions options;
    options.browserPath = qt::chromiumPath();
    options.extraArgs = qt::headlessChromiumArgs();
    options.startTimeoutMs = kStart;
    return options;
}

// One browser on one profile, with a count of completed navigations.
struct Browser {
    RealTimeLoop& loop;
    std::unique_ptr<DevToolsBrowserControl> control;
    int navigations = 0;
    std::vector<WebMessage> messages;
    BrowserSubscription navSub, msgSub;

    Browser(RealTimeLoop& l, const fs::path& profile) : loop(l) {
        control = std::make_unique<DevToolsBrowserControl>(loop, chromiumOptions());
        loop.wait(control->initializeEnvironment(profile.string()));
        loop.wait(control->initialize(), kStart);
        loop.wait(control->setPopupsInSameView());
        navSub = control->onNavigationCompleted([this] { ++navigations; });
        msgSub = control->onWebMessage([this](const WebMessage& m) { messages.push_back(m); });
    }
    ~Browser() {
        if (control) {
            try {
                loop.wait(control->dispose(), kEvent);
            } catch (...) {
            }
        }
    }
    void load(const std::string& url) {
        int before = navigations;
        loop.wait(control->loadUrl(url));
        ASSERT_TRUE(loop.runUntil([&] { return navigations > before; }, kEvent)) << url;
    }
    Json run(const std::string& script) { return loop.wait(control->executeScript(script), kEvent); }
    bool waitFor(const std::string& condition) {
        Millis end = loop.now() + kEvent;
        while (loop.now() < end) {
            if (run(condition) == Json(true)) return true;
            loop.runFor(50);
        }
        return false;
    }
};

class BrowserControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (qt::chromiumPath().empty()) return;
        server = startServer(origin).release();
        otherServer = startServer(otherOrigin).release();
        loop = new RealTimeLoop();
        Loop::setCurrent(loop);
        profile = makeProfile("shared");
        browser = new Browser(*loop, profile);
    }
    static void TearDownTestSuite() {
        delete browser;
        browser = nullptr;
        delete server;
        delete otherServer;
        if (!profile.empty()) fs::remove_all(profile);
        Loop::setCurrent(nullptr);
        delete loop;
    }
    void SetUp() override {
        if (!browser) GTEST_SKIP() << "chromium is not installed";
        browser->messages.clear();
    }

    static inline RealTimeLoop* loop = nullptr;
    static inline Browser* browser = nullptr;
    static inline ChildProcess* server = nullptr;
    static inline ChildProcess* otherServer = nullptr;
    static inline std::string origin, otherOrigin;
    static inline fs::path profile;

    Json run(const std::string& s) { return browser->run(s); }
    // Whether the start clicked (its answer is {clicked, matched, ...}).
    std::string startScript =
        "(function () { var r = window.startVoiceMode ? window.startVoiceMode() : false;"
        " return (r && typeof r === 'object') ? r.clicked : r; })()";
    std::string stopScript = "window.stopAndInsertVoice ? window.stopAndInsertVoice() : false";
    std::string cancelScript = "window.cancelVoice ? window.cancelVoice() : false";
    std::string clearScript = "window.clearEditorText ? window.clearEditorText() : false";
    std::string reader{page_scripts::editorReader()};
    // The reader's text; the origin it reports is the page's own.
    Json readEditor() {
        Json r = run(reader);
        if (!r.is_object() || r.value("origin", std::string()) != origin) return Json("wrong answer: " + r.dump());
        return r["text"];
    }
};

TEST_F(BrowserControlTest, MistralInstallRunsAfterEveryNavigationAndOncePerPageLoad) {
    int installs = 0;
    auto sub = browser->control->onNavigationCompleted([&] {
        ++installs;
        (void)browser->control->executeScript(std::string(page_scripts::mistralInstall()));
    });
    browser->load(origin + "/mistral.html");
    ASSERT_TRUE(browser->waitFor("typeof window.startVoiceMode === 'function'"));
    EXPECT_EQ(installs, 1);
    // A second run on the same page installs nothing: a marker stays.
    run("window.startVoiceMode = function () { return 'marker'; }; true");
    EXPECT_EQ(run(std::string(page_scripts::mistralInstall())), Json());
    EXPECT_EQ(run(startScript), Json("marker"));
    // A reload drops the functions and the completed navigation installs them again.
    int before = browser->navigations;
    loop->wait(browser->control->reload());
    ASSERT_TRUE(loop->runUntil([&] { return browser->navigations > before; }, kEvent));
    ASSERT_TRUE(browser->waitFor("typeof window.getEditorText === 'function'"));
    EXPECT_EQ(run(startScript), Json(true));
    EXPECT_EQ(installs, 2);
}

TEST_F(BrowserControlTest, MistralButtonsReaderClearAndEditorWatch) {
    browser->load(origin + "/mistral.html");
    // The reader finds the ProseMirror text with no page functions installed.
    run("document.querySelector('.ProseMirror').innerHTML = '<p>  typed before  </p>'; true");
    EXPECT_EQ(run("typeof window.getEditorText"), Json("undefined"));
    EXPECT_EQ(readEditor(), Json("typed before"));
    EXPECT_EQ(run(startScript), Json(false));  // guarded call without the functions
    EXPECT_EQ(run(clearScript), Json(false));

    run(std::string(page_scripts::mistralInstall()));
    EXPECT_EQ(run(clearScript), Json(true));
    EXPECT_EQ(run("document.querySelector('.ProseMirror').innerHTML"),
              Json("<p><br class=\"ProseMirror-trailingBreak\"></p>"));
    EXPECT_EQ(run("window.inputEvents"), Json(1));
    EXPECT_EQ(readEditor(), Json(""));

    EXPECT_EQ(run(startScript), Json(true));  // found by its visible text "Voice Mode"
    EXPECT_EQ(run(stopScript), Json(true));
    EXPECT_EQ(run("window.clicks.join(',')"), Json("voice,insert"));
    // The page inserts the transcript 300 ms later; the watch posts it once.
    ASSERT_TRUE(loop->runUntil([&] { return !browser->messages.empty(); }, kEvent));
    loop->runFor(300);
    ASSERT_EQ(browser->messages.size(), 1u);
    EXPECT_EQ(browser->messages[0].origin, origin);
    ASSERT_TRUE(browser->messages[0].value.is_string());
    Json posted = Json::parse(browser->messages[0].value.get<std::string>());
    EXPECT_EQ(posted["type"], "TRANSCRIPT");
    EXPECT_EQ(posted["text"], "bonjour from the mistral stub");
    EXPECT_EQ(readEditor(), Json("bonjour from the mistral stub"));
    EXPECT_EQ(run(cancelScript), Json(true));
}

TEST_F(BrowserControlTest, DuckAiButtonsStorageReaderClearAndEditorWatch) {
    browser->load(origin + "/duck.html");
    EXPECT_EQ(run("localStorage.getItem('duckaiHasAgreedToTerms')"), Json());
    run(std::string(page_scripts::duckAiInstall()));
    EXPECT_EQ(run("localStorage.getItem('duckaiHasAgreedToTerms')"), Json("true"));
    EXPECT_EQ(run("localStorage.getItem('hasDictationConsent')"), Json("true"));

    EXPECT_EQ(run(startScript), Json(true));
    EXPECT_EQ(run("window.clicks.join(',')"), Json("agree,dictate"));
    // The editor reader with getEditorText installed, and trimmed.
    run("window.typeText('  spoken words  '); true");
    EXPECT_EQ(run("window.pageValue"), Json("  spoken words  "));
    EXPECT_EQ(readEditor(), Json("spoken words"));
    // Clearing through the native setter: the page's own copy notices.
    EXPECT_EQ(run(clearScript), Json(true));
    EXPECT_EQ(run("window.pageValue"), Json(""));
    EXPECT_EQ(readEditor(), Json(""));
    // A plain assignment would not have been noticed by the page.
    run("window.typeText('x'); var t = document.querySelector('textarea'); t.value = '';"
        "t.dispatchEvent(new Event('input', {bubbles: true})); true");
    EXPECT_EQ(run("window.pageValue"), Json("x"));
    run(clearScript);

    // Stop: the watch posts the transcript once, as a JSON text.
    EXPECT_EQ(run(stopScript), Json(true));
    ASSERT_TRUE(loop->runUntil([&] { return !browser->messages.empty(); }, kEvent));
    loop->runFor(300);
    ASSERT_EQ(browser->messages.size(), 1u);
    EXPECT_EQ(browser->messages[0].origin, origin);
    Json posted = Json::parse(browser->messages[0].value.get<std::string>());
    EXPECT_EQ(posted, Json::parse(R"({"type":"TRANSCRIPT","text":"hello from the duck stub"})"));

    // Cancelling disarms: the text that comes afterwards posts nothing.
    browser->messages.clear();
    run(clearScript);
    run("window.transcriptDelay = 400; true");
    EXPECT_EQ(run(stopScript), Json(true));
    EXPECT_EQ(run(cancelScript), Json(true));
    EXPECT_TRUE(browser->waitFor("window.pageValue === 'hello from the duck stub'"));
    loop->runFor(300);
    EXPECT_TRUE(browser->messages.empty());
    // The duckAi install replaces the functions on every run.
    run("window.startVoiceMode = null; true");
    run(std::string(page_scripts::duckAiInstall()));
    EXPECT_EQ(run("typeof window.startVoiceMode"), Json("function"));
}

// The watch looks at the editor as soon as the page changes, within the
// page's own task: the engine's page is not shown (a minimised window, a
// hidden control), so a watch that relied on its timer alone could come
// after the transcript poll. Only a text area's value set with no event and
// no other change waits for the 50 ms check.
TEST_F(BrowserControlTest, EditorWatchPostsInTheTaskThatChangedThePage) {
    const char* const setQuietly =
        "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')"
        ".set.call(document.querySelector('textarea'), 'the transcript')";
    struct Case {
        const char* page;
        std::string change;
        const char* postedIn;  // "change": in the changing task; "later": by the timer
    };
    const Case cases[] = {
        {"duck.html", "window.typeText('the transcript')", "change"},
        {"duck.html", std::string(setQuietly) + "; document.getElementById('dictate').setAttribute('aria-pressed', 'false')",
         "change"},
        {"duck.html", setQuietly, "later"},
        {"mistral.html", "document.querySelector('.ProseMirror').innerHTML = '<p>the transcript</p>'", "change"},
        {"mistral.html", "document.body.innerHTML = '<div class=\"ProseMirror\"><p>the transcript</p></div>'",
         "change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + ": " + c.change);
        browser->load(origin + "/" + c.page);
        const bool duck = std::string(c.page) == "duck.html";
        run(std::string(duck ? page_scripts::duckAiInstall() : page_scripts::mistralInstall()));
        // The stub's own transcript stays away; the test changes the page.
        run("window.transcriptDelay = 600000; true");
        EXPECT_EQ(run(startScript), Json(true));
        EXPECT_EQ(run(stopScript), Json(true));
        // Notes the task that posts: the changing one ends with a microtask
        // queued after the page's change, so the watch's observer runs first.
        run("(function () { var w = window.chrome.webview, post = w.postMessage; window.__postedIn = null;"
            "w.postMessage = function (m) { window.__postedIn = window.__task || 'later'; return post.call(w, m); };"
            "return true; })()");
        browser->messages.clear();
        run("window.__task = 'change'; " + c.change +
            "; Promise.resolve().then(function () { window.__task = null; }); true");
        ASSERT_TRUE(loop->runUntil([&] { return !browser->messages.empty(); }, kEvent));
        EXPECT_EQ(run("window.__postedIn"), Json(c.postedIn));
        loop->runFor(200);
        ASSERT_EQ(browser->messages.size(), 1u);
        EXPECT_EQ(Json::parse(browser->messages[0].value.get<std::string>()),
                  Json::parse(R"({"type":"TRANSCRIPT","text":"the transcript"})"));
    }
}

TEST_F(BrowserControlTest, EditorReaderWithoutInstalledFunctionsAndFallbackScript) {
    browser->load(origin + "/duck.html");
    run("window.typeText(' from the text area '); true");
    EXPECT_EQ(readEditor(), Json("from the text area"));
    EXPECT_EQ(run(std::string(page_scripts::voiceButtonFallback())), Json(false));
    browser->load(origin + "/voice_mode_label.html");
    EXPECT_EQ(readEditor(), Json(""));
    EXPECT_EQ(run(std::string(page_scripts::voiceButtonFallback())), Json(true));
    EXPECT_EQ(run("window.clicks.join(',')"), Json("voice"));
}

TEST_F(BrowserControlTest, ScriptResultsAndErrors) {
    browser->load(origin + "/duck.html");
    EXPECT_EQ(run("undefined"), Json());
    EXPECT_EQ(run("null"), Json());
    EXPECT_EQ(run("({a: [1, 'x', true]})"), Json::parse(R"({"a":[1,"x",true]})"));
    EXPECT_EQ(run("'\\u00e9t\\u00e9 \\ud83c\\udfa4'"), Json("\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA4"));
    EXPECT_THROW(run("throw new Error('boom')"), std::exception);
}

// The microphone goes to the origin of the page loaded, and to no other: not
// to a site the page itself goes on to, nor to the first site once another
// page is loaded. Every other kind is denied.
TEST_F(BrowserControlTest, MicrophoneOnlyForTheLoadedPagesOrigin) {
    auto state = [&](const char* name) {
        run(std::string("window.__perm = 'pending'; navigator.permissions.query({name: '") + name +
            "'}).then(function (s) { window.__perm = s.state; }, function (e) { window.__perm = 'error'; }); true");
        browser->waitFor("window.__perm !== 'pending'");
        return run("window.__perm");
    };
    browser->load(origin + "/duck.html");
    EXPECT_EQ(state("microphone"), Json("granted"));
    EXPECT_EQ(state("camera"), Json("denied"));
    EXPECT_EQ(state("geolocation"), Json("denied"));

    // The page itself goes to the other site (no load of ours).
    auto pageGoesToTheOtherSite = [&](const std::string& query) {
        const int before = browser->navigations;
        run("location.href = '" + otherOrigin + "/duck.html" + query + "'; true");
        return loop->runUntil([&] { return browser->navigations > before; }, kEvent) &&
               browser->waitFor("location.search === '" + query + "'");
    };
    ASSERT_TRUE(pageGoesToTheOtherSite("?went=1"));
    EXPECT_EQ(state("microphone"), Json("denied"));

    browser->load(otherOrigin + "/duck.html");
    EXPECT_EQ(state("microphone"), Json("granted"));
    browser->load(origin + "/duck.html?second=1");
    EXPECT_EQ(state("microphone"), Json("granted"));
    ASSERT_TRUE(pageGoesToTheOtherSite("?went=2"));
    EXPECT_EQ(state("microphone"), Json("denied"));
}

TEST_F(BrowserControlTest, NewWindowOpensInTheSameView) {
    browser->load(origin + "/popup.html");
    int before = browser->navigations;
    run("document.getElementById('link').click(); true");
    ASSERT_TRUE(loop->runUntil([&] { return browser->navigations > before; }, kEvent));
    EXPECT_TRUE(browser->waitFor("location.search === '?from=popup'"));
}

// A window of another site never takes the page's place: it is closed, and
// the view keeps the page that opened it.
TEST_F(BrowserControlTest, NewWindowOfAnotherSiteIsClosedAndThePageStays) {
    browser->load(origin + "/popup.html");
    const std::string target = otherOrigin + "/duck.html?from=foreign-popup";
    auto foreignRequests = [&] {
        return run("var x = new XMLHttpRequest(); x.open('GET', '" + otherOrigin +
                   "/hits?path=/duck.html', false); x.send(); Number(x.responseText)");
    };
    const Json before = foreignRequests();
    run("window.open('" + target + "', '_blank'); true");
    // The window did start loading the other site...
    ASSERT_TRUE(loop->runUntil([&] { return foreignRequests() != before; }, kEvent));
    // ...and is gone again, while the view never left the page.
    auto foreignWindows = [&] {
        int n = 0;
        for (const auto& url : loop->wait(browser->control->_pageUrlsForTests(), kEvent))
            n += url.get<std::string>().starts_with(otherOrigin);
        return n;
    };
    EXPECT_TRUE(loop->runUntil([&] { return foreignWindows() == 0; }, kEvent));
    EXPECT_EQ(run("location.href"), Json(origin + "/popup.html"));
}

// A dialog of the page would hold every script after it: it is dismissed.
TEST_F(BrowserControlTest, DialogsOfThePageAreDismissed) {
    browser->load(origin + "/duck.html");
    run("setTimeout(function () { alert('stuck?'); var ok = confirm('sure?'); window.__after = ok ? 'yes' : 'no'; }, 0); "
        "true");
    EXPECT_TRUE(browser->waitFor("window.__after === 'no'"));
}

TEST_F(BrowserControlTest, MessageFromAFrameCarriesTheFramesOrigin) {
    browser->load(origin + "/frame.html?" + otherOrigin + "/poster.html");
    ASSERT_TRUE(loop->runUntil([&] { return !browser->messages.empty(); }, kEvent));
    EXPECT_EQ(browser->messages[0].origin, otherOrigin);
    EXPECT_NE(browser->messages[0].origin, origin);
    // A value posted as an object arrives as a map, a text as a text.
    browser->messages.clear();
    run("window.chrome.webview.postMessage({type: 'TRANSCRIPT', text: 'x'}); "
        "window.chrome.webview.postMessage('plain'); true");
    ASSERT_TRUE(loop->runUntil([&] { return browser->messages.size() >= 2; }, kEvent));
    EXPECT_TRUE(browser->messages[0].value.is_object());
    EXPECT_EQ(browser->messages[1].value, Json("plain"));
    EXPECT_EQ(browser->messages[1].origin, origin);
}

TEST_F(BrowserControlTest, LogoutEmptiesCookiesStorageAndCache) {
    browser->load(origin + "/set-cookie");
    browser->load(origin + "/cache.html");
    run("localStorage.setItem('k', 'v'); sessionStorage.setItem('s', 'v'); true");
    browser->load(origin + "/cache.html");
    auto hits = [&] {
        return run("var x = new XMLHttpRequest(); x.open('GET', '/hits?path=/cached.js', false); x.send(); "
                   "Number(x.responseText)");
    };
    EXPECT_EQ(hits(), Json(1));  // the second load came from the cache
    EXPECT_EQ(run("document.cookie"), Json("session=signed-in"));

    EXPECT_EQ(run(std::string(page_scripts::logout())), Json(true));
    loop->wait(browser->control->clearCookies());
    loop->wait(browser->control->clearCache());
    browser->load(origin + "/cache.html");
    EXPECT_EQ(hits(), Json(2));
    EXPECT_EQ(run("document.cookie"), Json(""));
    EXPECT_EQ(run("localStorage.length + sessionStorage.length"), Json(0));
}

// Separate browsers: restart, reuse, kill.
class BrowserLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qt::chromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
        server = startServer(origin);
        Loop::setCurrent(&loop);
        profile = makeProfile(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        server.reset();
        fs::remove_all(profile);
        Loop::setCurrent(nullptr);
    }
    RealTimeLoop loop;
    std::unique_ptr<ChildProcess> server;
    std::string origin;
    fs::path profile;
};

TEST_F(BrowserLifetimeTest, ProfileSurvivesARestartAndDisposeClosesTheBrowser) {
    long pid = 0;
    {
        Browser b(loop, profile);
        pid = b.control->browserProcessId();
        ASSERT_GT(pid, 0);
        b.load(origin + "/set-cookie");
        b.run("localStorage.setItem('signedIn', 'yes'); true");
    }  // dispose: Browser.close
    EXPECT_TRUE(qt::waitForPidExit(static_cast<pid_t>(pid), 30000));
    Browser again(loop, profile);
    again.load(origin + "/duck.html");
    EXPECT_EQ(again.run("document.cookie"), Json("session=signed-in"));
    EXPECT_EQ(again.run("localStorage.getItem('signedIn')"), Json("yes"));
}

// The TCP ports process `pid` listens on (from /proc: its socket inodes that
// are in the LISTEN state).
std::vector<std::string> listeningSockets(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::string target = fs::read_symlink(entry.path(), ec).string();
        if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::vector<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A" && inodes.count(inode)) found.push_back(local);
        }
    }
    return found;
}

// The browser is reached through its pipe: it listens on no port any other
// process could connect to, and writes no port file.
TEST_F(BrowserLifetimeTest, BrowserListensOnNoPort) {
    Browser b(loop, profile);
    EXPECT_EQ(b.control->transport(), "pipe");
    b.load(origin + "/duck.html");
    EXPECT_EQ(b.run("1 + 1"), Json(2));
    const pid_t pid = static_cast<pid_t>(b.control->browserProcessId());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(listeningSockets(pid), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(profile / "DevToolsActivePort"));
}

// A port file left in the profile names a port another program listens on
// now: it is never used, and the browser started here is.
TEST_F(BrowserLifetimeTest, StalePortFileIsNotTrusted) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    {
        std::ofstream(profile / "DevToolsActivePort") << ntohs(addr.sin_port) << "\n/devtools/browser/fake\n";
    }
    {
        Browser b(loop, profile);
        b.load(origin + "/duck.html");
        EXPECT_EQ(b.run("location.pathname"), Json("/duck.html"));
        EXPECT_NE(b.control->browserVersion().find("Chrom"), std::string::npos) << b.control->browserVersion();
    }
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "the old port was connected to";
    ::close(listener);
}

TEST_F(BrowserLifetimeTest, BrowserKilledDuringACallFailsItAndLaterCalls) {
    Browser b(loop, profile);
    std::vector<std::string> lost;
    auto lostSub = b.control->onLost([&](const std::string& why) { lost.push_back(why); });
    b.load(origin + "/duck.html");
    pid_t pid = static_cast<pid_t>(b.control->browserProcessId());
    // A script that keeps the page busy for a minute: its call is waiting.
    Task<Json> busy = b.control->executeScript("var t = Date.now(); while (Date.now() - t < 60000) {} 1");
    loop.runFor(500);
    ASSERT_FALSE(busy.isReady());
    kill(pid, SIGKILL);
    ASSERT_TRUE(loop.runUntil([&] { return busy.isReady(); }, 20000)) << "the call hangs";
    EXPECT_TRUE(busy.failed());
    Task<Json> later = b.control->executeScript("1");
    ASSERT_TRUE(loop.runUntil([&] { return later.isReady(); }, 1000));
    EXPECT_TRUE(later.failed());
    qt::waitForPidExit(pid, 10000);
    // The control said it was lost, once; a new start runs a new browser on
    // the same profile (a killed browser may not have written it yet).
    ASSERT_TRUE(loop.runUntil([&] { return !lost.empty(); }, kEvent));
    loop.runFor(200);
    EXPECT_EQ(lost.size(), 1u);
    loop.wait(b.control->initialize(), kStart);
    EXPECT_NE(b.control->browserProcessId(), pid);
    b.load(origin + "/duck.html");
    EXPECT_EQ(b.run("location.pathname"), Json("/duck.html"));
    pid = static_cast<pid_t>(b.control->browserProcessId());
    kill(pid, SIGKILL);
    qt::waitForPidExit(pid, 10000);
    // Dispose after the death completes without hanging.
    Task<void> d = b.control->dispose();
    EXPECT_TRUE(loop.runUntil([&] { return d.isReady(); }, 20000));
    b.control.reset();
}

// The renderer processes of the browser `browser` (its descendants started
// with --type=renderer).
std::vector<pid_t> rendererProcesses(pid_t browser) {
    auto parentOf = [](pid_t pid) -> pid_t {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        return parent;
    };
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        std::ifstream in(entry.path() / "cmdline");
        std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find("--type=renderer") == std::string::npos) continue;
        for (pid_t p = parentOf(pid); p > 1; p = parentOf(p)) {
            if (p == browser) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// A renderer that dies leaves the browser running: the engine is lost (the
// call waiting on the page fails at once), and the next start gives a new
// page in the same browser.
TEST_F(BrowserLifetimeTest, ARendererThatDiesIsALostEngineAndTheNextStartServesANewPage) {
    Browser b(loop, profile);
    std::vector<std::string> lost;
    auto lostSub = b.control->onLost([&](const std::string& why) { lost.push_back(why); });
    b.load(origin + "/duck.html");
    const pid_t browserPid = static_cast<pid_t>(b.control->browserProcessId());
    Task<Json> busy = b.control->executeScript("var t = Date.now(); while (Date.now() - t < 60000) {} 1");
    loop.runFor(300);
    ASSERT_FALSE(busy.isReady());
    const auto renderers = rendererProcesses(browserPid);
    ASSERT_FALSE(renderers.empty());
    for (pid_t pid : renderers) kill(pid, SIGKILL);
    ASSERT_TRUE(loop.runUntil([&] { return !lost.empty(); }, kEvent)) << "the crash went unnoticed";
    ASSERT_TRUE(loop.runUntil([&] { return busy.isReady(); }, 5000)) << "the call on the dead page hangs";
    EXPECT_TRUE(busy.failed());
    Task<Json> later = b.control->executeScript("1");
    ASSERT_TRUE(loop.runUntil([&] { return later.isReady(); }, 1000));
    EXPECT_TRUE(later.failed());
    loop.runFor(300);
    EXPECT_EQ(lost.size(), 1u);
    loop.wait(b.control->initialize(), kStart);
    EXPECT_EQ(b.control->browserProcessId(), browserPid);
    b.load(origin + "/duck.html");
    EXPECT_EQ(b.run("location.pathname"), Json("/duck.html"));
    EXPECT_EQ(loop.wait(b.control->_pageUrlsForTests(), kEvent).size(), 1u);
}

// A "browser" that never answers on its pipe, and one that exits at once:
// the start fails within its bound, and the process started is ended.
TEST(BrowserStart, ABrowserGivenUpOnIsEnded) {
    const fs::path dir = makeProfile("given-up");
    struct Case { const char* script; Millis bound; };
    const Case cases[] = {{"exec sleep 600", 2000}, {"exit 3", 60000}};
    for (const auto& k : cases) {
        const fs::path program = dir / "browser.sh";
        { std::ofstream(program) << "#!/bin/sh\n" << k.script << "\n"; }
        fs::permissions(program, fs::perms::owner_all);
        qt::RealTimeLoop loop;
        Loop::setCurrent(&loop);
        DevToolsOptions options;
        options.browserPath = program.string();
        options.startTimeoutMs = 2000;
        DevToolsBrowserControl control(loop, options);
        loop.wait(control.initializeEnvironment((dir / "profile").string()));
        const auto began = std::chrono::steady_clock::now();
        Task<void> init = control.initialize();
        ASSERT_TRUE(loop.runUntil([&] { return init.isReady(); }, 20000)) << k.script;
        EXPECT_TRUE(init.failed()) << k.script;
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(15000)) << k.script;
        const pid_t pid = static_cast<pid_t>(control.browserProcessId());
        if (pid > 0) {
            EXPECT_TRUE(qt::waitForPidExit(pid, 5000)) << k.script;
        }
        Loop::setCurrent(nullptr);
    }
    fs::remove_all(dir);
}

TEST(BrowserFactory, NoBrowserGivesAControlThatFailsNamingBoth) {
    ::setenv("QUELVAR_BROWSER", "/nonexistent/quelvar-browser", 1);
    qt::RealTimeLoop loop;
    auto control = createBrowserControl(loop, nullptr);
    ::unsetenv("QUELVAR_BROWSER");
    ASSERT_EQ(control->backend(), BrowserBackend::none);
    EXPECT_EQ(loop.wait(control->runtimeVersion()), std::nullopt);
    loop.wait(control->initializeEnvironment("/tmp/x"));
    Task<void> init = control->initialize();
    ASSERT_TRUE(init.failed());
    try {
        init.get();
    } catch (const std::exception& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("WebView2"), std::string::npos) << text;
        EXPECT_NE(text.find("browser"), std::string::npos) << text;
    }
    EXPECT_TRUE(control->executeScript("1").failed());
    EXPECT_FALSE(control->dispose().failed());
}

TEST(BrowserFactory, ChosenBrowserAndArgumentsFromTheEnvironment) {
    if (qt::chromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    ::setenv("QUELVAR_BROWSER", qt::chromiumPath().c_str(), 1);
    qt::RealTimeLoop loop;
    auto control = createBrowserControl(loop, nullptr);
    ::unsetenv("QUELVAR_BROWSER");
    EXPECT_EQ(control->backend(), BrowserBackend::devTools);
    EXPECT_EQ(loop.wait(control->runtimeVersion()), std::nullopt);
}

}  // namespace
