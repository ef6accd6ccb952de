// The DevTools backend against a stand-in browser on its pipe
// (fake_browser.py), for what a real browser does not do on request: events
// of the wrong shape, a pipe closed by a browser that runs on.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/devtools_browser_control.h"
#include "browser_test_support.h"
#include "support/real_time_loop.h"

using namespace quelvar;
namespace qt = quelvar::testing;

namespace {

namespace fs = std::filesystem;

struct FakeBrowser {
    qt::RealTimeLoop loop;
    fs::path profile = fs::temp_directory_path() / ("quelvar-fake-browser-" + std::to_string(getpid()));
    std::unique_ptr<DevToolsBrowserControl> control;
    std::vector<std::string> texts;
    int navigations = 0;
    BrowserSubscription messages, loads;

    explicit FakeBrowser(const std::string& mode, Millis closeTimeoutMs = 15000) {
        Loop::setCurrent(&loop);
        DevToolsOptions options;
        options.browserPath = (fs::path(QUELVAR_BROWSER_TEST_DIR) / "fake_browser.py").string();
        options.extraArgs = {"--fake=" + mode};
        options.minimized = false;
        options.closeTimeoutMs = closeTimeoutMs;
        control = std::make_unique<DevToolsBrowserControl>(loop, options);
        loop.wait(control->initializeEnvironment(profile.string()));
        loop.wait(control->initialize(), 30000);
        messages = control->onWebMessage([this](const WebMessage& m) {
            texts.push_back(m.value.dump());
        });
        loads = control->onNavigationCompleted([this] { ++navigations; });
    }
    ~FakeBrowser() {
        messages.reset();
        loads.reset();
        control.reset();
        fs::remove_all(profile);
        Loop::setCurrent(nullptr);
    }
};

}  // namespace

// Each event of the wrong shape is ignored; the loop goes on, and the
// well-formed message after them arrives.
TEST(FakeBrowser, EventsWithUnexpectedValueTypesAreIgnored) {
    FakeBrowser b("hostile");
    // The address is the caller's temporary: the control keeps its own copy
    // across the permission call before the navigation.
    Task<void> load = b.control->loadUrl(std::string("https://duck.ai/") + std::string(40, '/').substr(40));
    b.loop.wait(std::move(load), 30000);
    // The last load event comes after the good message.
    ASSERT_TRUE(b.loop.runUntil([&] { return b.navigations >= 2; }, 30000));
    ASSERT_EQ(b.texts.size(), 1u);
    EXPECT_NE(b.texts[0].find("\"after\""), std::string::npos) << b.texts[0];
    EXPECT_EQ(b.loop.wait(b.control->executeScript("1 + 1"), 30000), Json(2));
    b.loop.wait(b.control->dispose(), 30000);
}

// A browser that closed its pipe but keeps running is ended by dispose().
TEST(FakeBrowser, ABrowserThatClosedItsPipeButRunsIsEndedByDispose) {
    FakeBrowser b("closepipe", 2000);
    const pid_t pid = static_cast<pid_t>(b.control->browserProcessId());
    (void)b.control->loadUrl("https://duck.ai/");
    // The pipe closes; the process runs on.
    ASSERT_TRUE(b.loop.runUntil([&] { return b.control->executeScript("1").failed(); }, 10000));
    EXPECT_EQ(kill(pid, 0), 0);
    Task<void> disposed = b.control->dispose();
    ASSERT_TRUE(b.loop.runUntil([&] { return disposed.isReady(); }, 30000));
    EXPECT_TRUE(qt::waitForPidExit(pid, 5000)) << "the browser still runs";
}
