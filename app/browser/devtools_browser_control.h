#pragma once
// The browser control over the DevTools protocol: a Chromium-family browser
// started with the profile folder as its user-data folder and
// --remote-debugging-pipe, so only this program can speak to it. A program
// that cannot take the pipe (not an .exe on Windows) is refused, except under
// the test switch of port_transport.h (the suites' Linux chromium under
// Wine), where it gets --remote-debugging-port=0 and is reached on loopback
// through the port it writes to DevToolsActivePort after its start. A
// browser this program did not start is never used. Pages get the same message channel as in
// WebView2 (window.chrome.webview.postMessage), through a protocol binding.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_control.h"
#include "browser/devtools_connection.h"
#include "browser/port_transport.h"
#include "core/lifetime.h"
#include "core/loop.h"

namespace quelvar {

namespace platform {
class BrowserProcess;
}

// The port and browser endpoint path in a DevToolsActivePort file's text;
// none when the text is not such a file.
struct DevToolsEndpoint {
    std::uint16_t port = 0;
    std::string path;
};
std::optional<DevToolsEndpoint> parseDevToolsActivePort(std::string_view text);

struct DevToolsOptions {
    std::string browserPath;             // the program to start
    std::vector<std::string> extraArgs;  // added after the control's own
    bool minimized = true;               // first window minimised
    Millis startTimeoutMs = 60000;       // for DevToolsActivePort to appear
    Millis callTimeoutMs = 30000;        // per protocol command
    Millis closeTimeoutMs = 15000;       // in dispose(), for the browser to go
};

class DevToolsBrowserControl : public BrowserControl {
public:
    DevToolsBrowserControl(Loop& loop, DevToolsOptions options);
    ~DevToolsBrowserControl() override;

    BrowserBackend backend() const override { return BrowserBackend::devTools; }
    Task<std::optional<std::string>> runtimeVersion() override;
    Task<void> initializeEnvironment(const std::string& userDataFolderUtf8) override;
    Task<void> initialize() override;
    Task<void> setPopupsInSameView() override;
    Task<void> loadUrl(const std::string& url) override;
    Task<void> reload() override;
    Task<Json> executeScript(const std::string& script) override;
    Task<void> clearCookies() override;
    Task<void> clearCache() override;
    BrowserSubscription onNavigationCompleted(std::function<void()> handler) override;
    BrowserSubscription onWebMessage(std::function<void(const WebMessage&)> handler) override;
    BrowserSubscription onLost(std::function<void(const std::string&)> handler) override;
    void setBounds(BrowserBounds bounds, bool visible) override {}
    void bringToFront() override;
    Task<void> dispose() override;

    // The browser's own version text ("Chrome/120.0..."), once initialised.
    const std::string& browserVersion() const { return _browserVersion; }
    // How the protocol reaches the browser: "pipe", or "port" under the test
    // switch (a Linux browser started from Wine).
    const std::string& transport() const { return _transport; }
    // Id of the process this control started last (also once it ended).
    long browserProcessId() const;
    // The addresses of the browser's open pages, for tests.
    Task<Json> _pageUrlsForTests();

private:
    Task<void> startBrowser();
    Task<bool> tryConnect(const PortConnector& connect, const DevToolsEndpoint& endpoint, Millis timeoutMs);
    void adopt(std::unique_ptr<DevToolsConnection> connection);
    // Ends the started browser that never became usable.
    void giveUpOnProcess();
    // Attaches to the browser's first page, or to a new one.
    Task<void> attachPage(bool freshPage);
    void pageCrashed(const std::string& why);
    Task<void> grantMicrophoneTo(std::string origin);
    Task<Json> pageCall(const std::string& method, Json params = Json::object());
    void onEvent(const std::string& method, Json& params, const std::string& sessionId);
    void handleEvent(const std::string& method, Json& params, const std::string& sessionId);
    void redirectPopup(const Json& targetInfo);
    void requireReady(const char* what) const;

    Loop& _loop;
    DevToolsOptions _options;
    std::string _profile;
    std::unique_ptr<platform::BrowserProcess> _process;
    std::unique_ptr<DevToolsConnection> _connection;
    std::string _targetId;
    std::string _crashedTarget;  // to replace at the next initialize()
    std::string _sessionId;
    std::string _browserVersion;
    std::string _transport;
    long _processId = 0;
    bool _ready = false;
    bool _initializing = false;
    bool _popupsInSameView = false;
    bool _disposed = false;
    std::set<std::string> _knownTargets;
    std::string _engineOrigin;  // of the page loaded through loadUrl
    std::string _grantedOrigin; // the one origin the microphone is granted to
    std::map<long long, std::string> _contextOrigins;
    std::map<std::uint64_t, std::function<void()>> _navigationHandlers;
    std::map<std::uint64_t, std::function<void(const WebMessage&)>> _messageHandlers;
    std::map<std::uint64_t, std::function<void(const std::string&)>> _lostHandlers;
    void reportLost(const std::string& why);
    std::uint64_t _nextHandler = 1;

    Lifetime _lifetime;  // last: ends first
};

}  // namespace quelvar
