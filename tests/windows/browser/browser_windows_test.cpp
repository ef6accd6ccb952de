// The browser control in the Windows build under Wine: the WebView2 loader
// loaded from the program's folder, no runtime (so the DevTools backend takes
// over), Debian's chromium driven through QUELVAR_BROWSER on a local stub
// page, and with no browser either, a clear failure that the dictation
// controller survives.
#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "browser/browser_factory.h"
#include "browser/devtools_browser_control.h"
#include "browser/devtools_port_library.h"
#include "browser/page_scripts.h"
#include "browser/webview2_browser_control.h"
#include "platform/browser_process.h"
#include "services/dictation_controller.h"
#include "services/history/history_database_service.h"
#include "support/real_time_loop.h"

using namespace quelvar;
using quelvar::testing::RealTimeLoop;

namespace {

// getenv gives null for an unset variable, which a std::string must not be built from; unset and
// empty therefore look the same to the tests.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// One loop for the program, never destroyed: the history store's worker may
// hand a result back after a test has ended.
RealTimeLoop& theLoop() {
    static RealTimeLoop* loop = new RealTimeLoop();
    return *loop;
}

// One history store for the program, where the module keeps its own (under
// APPDATA), never destroyed for the same reason.
HistoryDatabaseService& theStore() {
    static HistoryDatabaseService* store = new HistoryDatabaseService(HistoryDatabaseService::Options{});
    return *store;
}

// An empty value removes the variable instead of setting it to nothing. Each char is widened by
// itself, so values have to be ASCII. The temporary wide string lives until the call returns.
void setEnv(const wchar_t* name, const std::string& value) {
    SetEnvironmentVariableW(name, value.empty() ? nullptr : std::wstring(value.begin(), value.end()).c_str());
}

// Two separate facts: the loader DLL itself is present, yet it reports no installed runtime. The
// test needs a machine without one.
TEST(WindowsBrowser, WebView2LoaderLoadsFromTheProgramFolderAndFindsNoRuntime) {
    EXPECT_TRUE(webView2LoaderLoaded());
    EXPECT_EQ(webView2RuntimeVersion(), std::nullopt);
}

TEST(WindowsBrowser, NoRuntimeAndNoBrowserFailsNamingBothAndTheControllerSurvives) {
    setEnv(L"QUELVAR_BROWSER", "");
    RealTimeLoop& loop = theLoop();
    Loop::setCurrent(&loop);
    auto control = createBrowserControl(loop, nullptr);
    ASSERT_EQ(control->backend(), BrowserBackend::none);
    EXPECT_EQ(loop.wait(control->runtimeVersion()), std::nullopt);
    Task<void> init = control->initialize();
    ASSERT_TRUE(init.failed());
    try {
        init.get();
    } catch (const std::exception& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("WebView2"), std::string::npos) << text;
        EXPECT_NE(text.find("Chromium-family browser"), std::string::npos) << text;
    }
    {
        DictationController controller(*control, theStore());
        EXPECT_TRUE(loop.runUntil([&] { return controller.historyLoaded(); }, 30000));
        EXPECT_FALSE(loop.wait(controller.startRecording(), 30000));
        EXPECT_EQ(controller.status(), DictationStatus::error);
        loop.wait(controller.logoutEngineSession(), 30000);
        controller.dispose();
    }
    loop.wait(control->dispose());
}

std::string currentUserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    LPWSTR sid = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid);
    std::string text;
    for (const wchar_t* p = sid; p && *p; ++p) text += static_cast<char>(*p);
    LocalFree(sid);
    return text;
}

// The browser gets its two pipe ends (and the null device) and no other
// handle of this program, even an inheritable one; the pipes let only the
// current user open them.
TEST(WindowsBrowser, TheBrowserInheritsOnlyItsPipeEndsAndThePipesAreTheUsersOnly) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string peer = (std::filesystem::path(self).parent_path() / "pipe_peer.exe").string();
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE stray = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(stray, nullptr);
    std::unique_ptr<platform::DevToolsPipe> pipe;
    auto process = platform::BrowserProcess::start(
        peer, {std::to_string(reinterpret_cast<std::uintptr_t>(stray))}, false, &pipe);
    ASSERT_TRUE(pipe);
    pipe->writeAll(std::string_view("ping\0", 5));
    std::string answer;
    char buffer[512];
    while (answer.find('\0') == std::string::npos) {
        const std::size_t n = pipe->read(buffer, sizeof buffer);
        if (n == 0) break;
        answer.append(buffer, n);
    }
    answer = answer.substr(0, answer.find('\0'));
    std::cout << "pipe peer: " << answer << std::endl;
    EXPECT_EQ(answer.rfind("got ping stray=absent", 0), 0u) << answer;
    EXPECT_EQ(WaitForSingleObject(stray, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the stray handle reached the browser";
    // One entry, for this user; none for Everyone, anonymous or other groups.
    const std::string dacl = answer.substr(answer.find("dacl=") + 5);
    EXPECT_NE(dacl.find(currentUserSid()), std::string::npos) << dacl;
    EXPECT_EQ(dacl.find("WD"), std::string::npos) << dacl;
    EXPECT_EQ(dacl.find("AN"), std::string::npos) << dacl;
    std::size_t entries = 0;
    for (std::size_t at = dacl.find("(A;"); at != std::string::npos; at = dacl.find("(A;", at + 1)) ++entries;
    EXPECT_EQ(entries, 1u) << dacl;
    for (int i = 0; i < 100 && process->running(); ++i) Sleep(50);
    CloseHandle(stray);
}

// The product speaks pipes only: a browser path that is no Windows program
// (which could not take the pipe) is refused with a clear message and not
// started, unless the suites' test switch is on.
TEST(WindowsBrowser, ABrowserThatIsNoProgramIsRefusedWithoutTheTestSwitch) {
    const std::string browser = env("QUELVAR_TEST_BROWSER");
    if (browser.empty()) GTEST_SKIP() << "QUELVAR_TEST_BROWSER not set";
    installDevToolsPortTransport();
    const std::string switchValue = env(kDevToolsPortSwitch);
    setEnv(L"QUELVAR_TEST_DEVTOOLS_PORT", "");
    RealTimeLoop& loop = theLoop();
    Loop::setCurrent(&loop);
    DevToolsOptions options;
    options.browserPath = browser;
    DevToolsBrowserControl control(loop, options);
    const auto profile = std::filesystem::temp_directory_path() / "quelvar refused profile";
    loop.wait(control.initializeEnvironment(profile.string()));
    Task<void> init = control.initialize();
    ASSERT_TRUE(loop.runUntil([&] { return init.isReady(); }, 30000));
    ASSERT_TRUE(init.failed());
    try {
        init.get();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("is not a Windows program (.exe)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(control.browserProcessId(), 0);
    setEnv(L"QUELVAR_TEST_DEVTOOLS_PORT", switchValue);
    loop.wait(control.dispose());
}

TEST(WindowsBrowser, DevToolsBackendDrivesAStubPageThroughTheChosenBrowser) {
    installDevToolsPortTransport();
    const std::string browser = env("QUELVAR_TEST_BROWSER");
    const std::string origin = env("QUELVAR_TEST_ORIGIN");
    if (browser.empty() || origin.empty()) GTEST_SKIP() << "QUELVAR_TEST_BROWSER / QUELVAR_TEST_ORIGIN not set";
    setEnv(L"QUELVAR_BROWSER", browser);
    setEnv(L"QUELVAR_BROWSER_ARGS", env("QUELVAR_TEST_BROWSER_ARGS"));
    RealTimeLoop& loop = theLoop();
    Loop::setCurrent(&loop);
    auto control = createBrowserControl(loop, nullptr);
    setEnv(L"QUELVAR_BROWSER", "");
    ASSERT_EQ(control->backend(), BrowserBackend::devTools);
    EXPECT_EQ(loop.wait(control->runtimeVersion()), std::nullopt);

    std::filesystem::path profile = std::filesystem::temp_directory_path() / "quelvar wine profile";
    std::filesystem::remove_all(profile);
    loop.wait(control->initializeEnvironment(profile.string()));
    loop.wait(control->initialize(), 120000);
    loop.wait(control->setPopupsInSameView());
    int navigations = 0;
    auto sub = control->onNavigationCompleted([&] {
        ++navigations;
        (void)control->executeScript(std::string(page_scripts::duckAiInstall()));
    });
    std::vector<WebMessage> messages;
    auto msgSub = control->onWebMessage([&](const WebMessage& m) { messages.push_back(m); });

    loop.wait(control->loadUrl(origin + "/duck.html"));
    ASSERT_TRUE(loop.runUntil([&] { return navigations > 0; }, 60000));
    auto run = [&](const std::string& s) { return loop.wait(control->executeScript(s), 30000); };
    ASSERT_TRUE(loop.runUntil([&] { return run("typeof window.startVoiceMode") == Json("function"); }, 30000));
    // The start answers what it clicked, and by which of the page's names.
    const Json start = run(DictationController::kStartScript);
    EXPECT_EQ(start.value("clicked", false), true) << start.dump();
    EXPECT_EQ(start.value("matched", std::string()), "name=Dictate") << start.dump();
    EXPECT_EQ(run(DictationController::kStopScript), Json(true));
    EXPECT_EQ(run("window.clicks.join(',')"), Json("agree,dictate,transcribe"));
    ASSERT_TRUE(loop.runUntil([&] { return run(std::string(page_scripts::editorReader())).value("text", std::string()) != ""; }, 30000));
    EXPECT_EQ(run(std::string(page_scripts::editorReader())).value("text", std::string()), "hello from the duck stub");
    EXPECT_EQ(run(std::string(page_scripts::editorReader())).value("origin", std::string()), origin);
    ASSERT_TRUE(loop.runUntil([&] { return !messages.empty(); }, 30000));
    EXPECT_EQ(messages[0].origin, origin);
    EXPECT_EQ(run(DictationController::kClearEditorScript), Json(true));
    EXPECT_EQ(run("window.pageValue"), Json(""));

    sub.reset();
    msgSub.reset();
    // Closed through the protocol: the browser goes, the profile stays.
    loop.wait(control->dispose(), 60000);
    control.reset();
    EXPECT_TRUE(std::filesystem::exists(profile / "Default"));
}

}  // namespace
