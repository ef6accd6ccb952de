/*
 * Runs a Chromium-family browser as a child process and steers one page of it over the DevTools
 * protocol. The order needed is initializeEnvironment, initialize, then loadUrl: initialize starts
 * the process, adopts a connection and attaches a session to a page, and until then requireReady
 * refuses page calls. Commands go out as tasks, while events come back through onEvent to
 * handleEvent, which serves the subscribers, handles popups and notices a dead page. _ready,
 * _connection and _sessionId are shared by all of this, and whichever path first finds the page
 * lost clears _ready, so that one loss is not reported twice.
 */
#include "browser/devtools_browser_control.h"

#include <charconv>
#include <filesystem>
#include <utility>

#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "core/untrusted_json.h"
#include "models/speech_engine.h"
#include "platform/browser_process.h"
#include "platform/files.h"
#include "wide_text.h"
#include "browser/devtools_message.h"
#include "browser/page_origin_policy.h"
#include "browser/pipe_channel.h"
#include "browser/port_transport.h"

namespace quelvar {

namespace {

// attachPage registers the binding under this name and handleEvent accepts calls under this name
// alone. kChannelScript spells out the function it calls by itself, so the two have to agree.
constexpr const char* kBindingName = kWebMessageBinding;

// Offers window.chrome.webview.postMessage on every document, as WebView2
// does: the posted value travels as JSON through the protocol binding.
constexpr const char* kChannelScript = R"JS((function () {
  var post = window.__quelvarWebviewPost;
  if (typeof post !== 'function') return;
  var c = window.chrome || (window.chrome = {});
  if (c.webview && c.webview.__quelvar) return;
  c.webview = {
    __quelvar: true,
    postMessage: function (message) { post(JSON.stringify(message === undefined ? null : message)); },
    addEventListener: function () {},
    removeEventListener: function () {}
  };
})();)JS";

// Kinds of permission a page may ask for, denied to every origin; the
// microphone is then granted to the engine page's origin alone.
const char* const kDeniedPermissions[] = {"microphone", "camera", "geolocation", "notifications", "midi", "clipboard-read",
                                          "display-capture", "idle-detection", "window-management",
                                          "local-fonts", "storage-access", "nfc"};

// Protocol parameters. (Built without brace lists: GCC 12 miscompiles
// initializer lists inside co_await expressions.)
Json param(const char* key, Json value) {
    Json o = Json::object();
    o[key] = std::move(value);
    return o;
}
// Keys and values alternate: param("targetId", id, "flatten", true) builds an object with those
// two members. A nested object is made by passing another param() as the value.
Json param(const char* k1, Json v1, const char* k2, Json v2) {
    Json o = param(k1, std::move(v1));
    o[k2] = std::move(v2);
    return o;
}
Json param(const char* k1, Json v1, const char* k2, Json v2, const char* k3, Json v3) {
    Json o = param(k1, std::move(v1), k2, std::move(v2));
    o[k3] = std::move(v3);
    return o;
}

}  // namespace

// Reads the port from the first line and the socket path from the second:
// "9222\n/devtools/browser/abc" gives port 9222 and the path "/devtools/browser/abc". A text
// without a line break gives none, which covers a file the browser has only begun to write.
std::optional<DevToolsEndpoint> parseDevToolsActivePort(std::string_view text) {
    auto nl = text.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    std::string_view portText = text.substr(0, nl);
    if (!portText.empty() && portText.back() == '\r') portText.remove_suffix(1);
    std::string_view rest = text.substr(nl + 1);
    // The second line break is optional: when it is absent, nl2 is npos and substr takes the whole
    // rest.
    auto nl2 = rest.find('\n');
    std::string_view path = rest.substr(0, nl2);
    if (!path.empty() && path.back() == '\r') path.remove_suffix(1);
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // The number must fill the whole line, so "9222x" and "+9222" are refused. "70000" parses but
    // exceeds 65535, and 0 is no port to connect to. The range check also makes the narrowing to
    // 16 bits below lossless.
    if (ec != std::errc() || ptr != portText.data() + portText.size() || value == 0 || value > 65535)
        return std::nullopt;
    if (!path.starts_with("/devtools/browser/") || path.find_first_of(" \t\r\n") != std::string_view::npos)
        return std::nullopt;
    return DevToolsEndpoint{static_cast<std::uint16_t>(value), std::string(path)};
}

DevToolsBrowserControl::DevToolsBrowserControl(Loop& loop, DevToolsOptions options)
    : _loop(loop), _options(std::move(options)) {}

// The lifetime ends first, so that work bound to it is cut off before the members go. A destructor
// cannot wait, so the close request is sent without awaiting its answer; dispose() is the way to
// close and wait for the process.
DevToolsBrowserControl::~DevToolsBrowserControl() {
    _lifetime.end();
    if (_connection && _connection->isOpen()) {
        // Closed through the protocol so the profile's last writes are kept.
        _connection->call("Browser.close", Json::object(), {}, 1000).unawaited("Browser", "closing the browser");
    }
}

// Keeps the id of the browser started last, even after giveUpOnProcess has dropped the process
// object.
long DevToolsBrowserControl::browserProcessId() const { return _processId; }

Task<std::optional<std::string>> DevToolsBrowserControl::runtimeVersion() {
    return readyTask<std::optional<std::string>>(std::nullopt);
}

// Only records the folder; startBrowser creates it. Both refusals arrive as a failed task and not
// as an exception thrown at the call, so a caller sees them on awaiting.
Task<void> DevToolsBrowserControl::initializeEnvironment(const std::string& userDataFolderUtf8) {
    if (!_profile.empty()) {
        return failedTask<void>(std::make_exception_ptr(std::runtime_error("the browser environment already exists")));
    }
    if (userDataFolderUtf8.empty()) {
        return failedTask<void>(std::make_exception_ptr(std::runtime_error("the profile folder is empty")));
    }
    _profile = userDataFolderUtf8;
    return readyTask();
}

// `what` names the refused call in the error text. Disposal is checked first because it is final,
// while a browser that is merely not running can be started again through initialize().
void DevToolsBrowserControl::requireReady(const char* what) const {
    if (_disposed) throw DevToolsError(std::string(what) + ": the browser control was disposed");
    if (!_ready || !_connection || !_connection->isOpen())
        throw DevToolsError(std::string(what) + ": the browser is not running");
}

// Sends a command to the attached page by passing _sessionId; calls on the connection with an
// empty session address the browser itself. This is no coroutine, so requireReady throws straight
// into the caller. The callers here are coroutines, and the error ends up in their tasks.
Task<Json> DevToolsBrowserControl::pageCall(const std::string& method, Json params) {
    requireReady(method.c_str());
    return _connection->call(method, std::move(params), _sessionId, _options.callTimeoutMs);
}

// Takes ownership and installs the callbacks before anything else uses the connection. They
// capture this without a guard, which works because the control owns the connection.
void DevToolsBrowserControl::adopt(std::unique_ptr<DevToolsConnection> connection) {
    connection->setOnEvent([this](const std::string& m, Json& p, const std::string& s) { onEvent(m, p, s); });
    connection->setOnClosed([this](const std::string& reason) {
        // A close counts as a loss only if the page was in use. During a start _ready is still
        // false and initialize() reports the failure itself; after a crash or a detach the flag
        // was cleared already, so the subscribers are not told a second time.
        const bool wasReady = _ready;
        _ready = false;
        if (wasReady && !_disposed) {
            AppStorage::log("Browser: the DevTools connection closed: " + reason);
            reportLost("the browser closed: " + reason);
        }
    });
    _connection = std::move(connection);
}

// One attempt on a port; a failure is logged and gives false so the caller can try again. The
// connection is adopted only after Browser.getVersion was answered, so a failed attempt leaves
// _connection as it was. The limit applies to the connect and to the version call separately, so
// one attempt may take up to twice timeoutMs.
Task<bool> DevToolsBrowserControl::tryConnect(const PortConnector& connect, const DevToolsEndpoint& endpoint,
                                              Millis timeoutMs) {
    try {
        auto socket = co_await _lifetime.guard(connect(_loop, endpoint.port, endpoint.path, timeoutMs));
        auto connection = std::make_unique<DevToolsConnection>(_loop, std::move(socket));
        Json version = co_await _lifetime.guard(connection->call("Browser.getVersion", Json::object(), {}, timeoutMs));
        _browserVersion = version.value("product", std::string());
        adopt(std::move(connection));
    } catch (const std::exception& e) {
        debugLog(std::string("[Browser] DevTools port ") + std::to_string(endpoint.port) + ": " + e.what());
        co_return false;
    }
    co_return true;
}

// Ends a start, or a browser that would not give a new page, without asking the browser to close.
// Both members are empty afterwards, so the next start finds nothing left over; a browser still
// running on the profile would otherwise take over that start.
void DevToolsBrowserControl::giveUpOnProcess() {
    _connection.reset();
    if (_process) {
        AppStorage::log("Browser: ending the browser process " + std::to_string(_process->id()) +
                        " that did not start in time");
        _process->terminate();
        _process.reset();
    }
}

Task<void> DevToolsBrowserControl::startBrowser() {
    namespace fs = std::filesystem;
    // The browser's own pipe: no other process can reach it, as any process
    // of any user can reach a port on loopback. A program that cannot take
    // the pipe is refused; only the test suites' switch reaches such a
    // browser (their Linux chromium under Wine) through a port.
    const bool pipe = platform::canTakeDevToolsPipe(_options.browserPath);
    PortConnector port;
    if (!pipe) {
        // The connector is empty unless the switch is on, and then the program is refused before
        // any process is started.
        port = switchedPortConnector();
        if (!port)
            throw DevToolsError("The browser \"" + _options.browserPath +
                                "\" is not a Windows program (.exe), so it cannot be started safely for the speech "
                                "engine. Set QUELVAR_BROWSER to the full path of msedge.exe or chrome.exe.");
        AppStorage::log("Browser: the DevTools port transport is on (" + std::string(kDevToolsPortSwitch) +
                        "), for the tests only");
    }
    _transport = pipe ? "pipe" : "port";

    fs::path profile = platform::pathFromUtf8(_profile);
    fs::path portFile = profile / "DevToolsActivePort";
    std::error_code ec;
    fs::create_directories(profile, ec);
    // A port file is only trusted when the browser started here wrote it: an
    // old one may name a port that another program listens on now.
    fs::remove(portFile, ec);

    // The engine's window stays minimised: without the last three switches
    // the browser would run the page's timers at most once a second there,
    // and the page's own work and the editor watch would lag behind.
    std::vector<std::string> args = {"--user-data-dir=" + _profile,
                                     pipe ? "--remote-debugging-pipe" : "--remote-debugging-port=0",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--disable-background-timer-throttling",
                                     "--disable-renderer-backgrounding",
                                     "--disable-backgrounding-occluded-windows"};
    // The extra arguments follow the built-in switches and precede the address. The blank page
    // opened here is the one attachPage(false) later finds and takes over.
    args.insert(args.end(), _options.extraArgs.begin(), _options.extraArgs.end());
    args.push_back("about:blank");
    std::unique_ptr<platform::DevToolsPipe> ends;
    // The pipe's ends are requested only in pipe mode; in port mode the null pointer asks for
    // none, and the loop below finds the browser through its port file.
    _process = platform::BrowserProcess::start(_options.browserPath, args, _options.minimized, pipe ? &ends : nullptr);
    _processId = _process->id();
    AppStorage::log("Browser: started " + _options.browserPath + " (process " + std::to_string(_process->id()) +
                    ", DevTools " + _transport + ")");

    // With a pipe there is nothing to poll for: the channel exists as soon as the process does,
    // and the first command simply waits, up to startTimeoutMs, until the browser answers.
    if (pipe) {
        auto connection = std::make_unique<DevToolsConnection>(_loop, std::make_unique<PipeChannel>(_loop, std::move(ends)));
        // adopt() takes the pointer over, so a plain one is kept for the first call. The
        // connection is adopted before the browser has answered, unlike in tryConnect, and
        // giveUpOnProcess drops it again on failure.
        DevToolsConnection* raw = connection.get();
        adopt(std::move(connection));
        std::string failure;
        try {
            Json version = co_await _lifetime.guard(raw->call("Browser.getVersion", Json::object(), {}, _options.startTimeoutMs));
            _browserVersion = version.value("product", std::string());
            co_return;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // dispose() may have run during the wait. It does its own closing of the process, so this
        // path leaves the process alone and only fails the start.
        if (_disposed) throw DevToolsError("the browser control was disposed while starting");
        giveUpOnProcess();
        throw DevToolsError("the browser did not answer on its DevTools pipe: " + failure + ": " + _options.browserPath);
    }

    Millis started = _loop.now();
    std::optional<Millis> exitedAt;
    // Looks for the port file every 50 ms. A file that is missing, half written or names a port
    // that does not answer yet just leads to another round; the two time limits below end the
    // loop.
    for (;;) {
        co_await _lifetime.guard(delay(50, _loop));
        if (_disposed) throw DevToolsError("the browser control was disposed while starting");
        if (auto text = platform::readFile(portFile)) {
            if (auto endpoint = parseDevToolsActivePort(*text)) {
                const bool connected = co_await _lifetime.guard(tryConnect(port, *endpoint, 10000));
                if (connected) co_return;
            }
        }
        // Under Wine a Linux browser runs behind a launcher whose process
        // handle ends at once, and its wrapper may take seconds on a loaded
        // machine, so an exited process only counts after a grace period.
        if (!exitedAt && !_process->running()) exitedAt = _loop.now();
        // The count starts when the exit is first noticed: an exit seen 2 s after the start fails
        // the start once more than 32 s have passed, unless startTimeoutMs runs out earlier. Both
        // limits are tested between attempts, so a slow connection attempt can carry the wait
        // beyond them.
        if (exitedAt && _loop.now() - *exitedAt > 30000) {
            giveUpOnProcess();
            throw DevToolsError("the browser exited before it opened its DevTools port: " + _options.browserPath);
        }
        if (_loop.now() - started > _options.startTimeoutMs) {
            giveUpOnProcess();
            throw DevToolsError("the browser did not open its DevTools port within " +
                                std::to_string(_options.startTimeoutMs / 1000) + " s: " + _options.browserPath);
        }
    }
}

// Picks or creates the page target, opens a session on it and prepares the page for messages,
// popups and permissions. With freshPage an existing page is never chosen, because after a crash
// the dead one may still be listed.
Task<void> DevToolsBrowserControl::attachPage(bool freshPage) {
    Json targets = co_await _lifetime.guard(_connection->call("Target.getTargets", Json::object(), {}, _options.callTimeoutMs));
    _knownTargets.clear();
    _targetId.clear();
    for (const auto& info : targets.value("targetInfos", Json::array())) {
        std::string id = info.value("targetId", std::string());
        // Every target present now counts as known, whatever its type. redirectPopup skips known
        // ids, so pages that were open before are not mistaken for new windows.
        _knownTargets.insert(id);
        if (!freshPage && _targetId.empty() && info.value("type", std::string()) == "page") _targetId = id;
    }
    if (_targetId.empty()) {
        Json created = co_await _lifetime.guard(_connection->call("Target.createTarget", param("url", "about:blank"), {},
                                                  _options.callTimeoutMs));
        _targetId = created.value("targetId", std::string());
        _knownTargets.insert(_targetId);
    }
    // With "flatten" the page's traffic shares the browser's connection and is marked with the
    // session id. pageCall and handleEvent both rely on that mark.
    Json attached = co_await _lifetime.guard(_connection->call("Target.attachToTarget", param("targetId", _targetId, "flatten", true),
                                               {}, _options.callTimeoutMs));
    _sessionId = attached.value("sessionId", std::string());
    if (_sessionId.empty()) throw DevToolsError("Target.attachToTarget gave no session");
    _contextOrigins.clear();
    // Set before the setup is complete because pageCall below refuses to work without it. If a
    // later step throws, initialize() clears it again.
    _ready = true;

    co_await _lifetime.guard(pageCall("Page.enable"));
    co_await _lifetime.guard(pageCall("Inspector.enable"));
    // Enabling Runtime also announces the contexts that already exist, so _contextOrigins had to
    // be emptied before this call and not after it.
    co_await _lifetime.guard(pageCall("Runtime.enable"));
    // The binding has to come before the script, which gives up when the posting function is
    // missing. The script is then registered for later documents and also evaluated once, since
    // the registration does not reach the document that is already loaded.
    co_await _lifetime.guard(pageCall("Runtime.addBinding", param("name", kBindingName)));
    co_await _lifetime.guard(pageCall("Page.addScriptToEvaluateOnNewDocument", param("source", kChannelScript)));
    co_await _lifetime.guard(pageCall("Runtime.evaluate", param("expression", kChannelScript)));
    // Turning discovery on reports the existing targets as well as later ones, so it must follow
    // the filling of _knownTargets.
    co_await _lifetime.guard(_connection->call("Target.setDiscoverTargets", param("discover", true), {}, _options.callTimeoutMs));

    // Every kind is denied to every origin; the next load grants the
    // microphone to its page's origin.
    _grantedOrigin.clear();
    // The empty _grantedOrigin matters after a restart: if it still held the engine's origin,
    // loadUrl would find nothing to change and skip the grant, and the microphone would stay
    // denied.
    for (std::size_t i = 0; i < std::size(kDeniedPermissions); ++i) {
        const char* name = kDeniedPermissions[i];
        try {
            co_await _lifetime.guard(_connection->call("Browser.setPermission",
                                       param("permission", param("name", name), "setting", "denied"), {},
                                       _options.callTimeoutMs));
        } catch (const std::exception&) {
            // A kind this browser does not know.
        }
    }

    // The window is addressed by its own id, which has to be asked for by target first. A failure
    // here does not fail the start.
    if (_options.minimized) {
        try {
            Json window = co_await _lifetime.guard(_connection->call("Browser.getWindowForTarget", param("targetId", _targetId), {},
                                                     _options.callTimeoutMs));
            co_await _lifetime.guard(_connection->call("Browser.setWindowBounds",
                                       param("windowId", window.value("windowId", 0), "bounds", param("windowState", "minimized")),
                                       {}, _options.callTimeoutMs));
        } catch (const std::exception&) {
            // Headless browsers have no window to minimise.
        }
    }
}

// Starts the browser, or replaces a crashed page in one that still runs. A call while everything
// is ready does nothing, and a call during a running start throws instead of waiting for it. Each
// way out after the flag is set has to clear _initializing, or no later start would be possible.
Task<void> DevToolsBrowserControl::initialize() {
    if (_disposed) throw DevToolsError("the browser control was disposed");
    if (_ready && _connection && _connection->isOpen()) co_return;
    if (_initializing) throw DevToolsError("the browser is already starting");
    if (_profile.empty()) throw DevToolsError("initializeEnvironment must come first");
    _initializing = true;
    if (!_crashedTarget.empty() && _connection && _connection->isOpen()) {
        // The browser outlived its page's renderer: a new page in it, and the
        // crashed one closed. (A second browser on the same profile would
        // only hand its start to this one.)
        const std::string crashed = std::exchange(_crashedTarget, std::string());
        // The text is carried out of the handler because the full start that follows uses
        // co_await, which C++ does not allow inside a catch block.
        std::string failure;
        try {
            co_await _lifetime.guard(attachPage(true));
            // The crashed page is closed only once its replacement is attached, so the browser is
            // not left without a page in between.
            _connection->call("Target.closeTarget", param("targetId", crashed)).unawaited("Browser", "closing a crashed target");
            _initializing = false;
            AppStorage::log("Browser: a new engine page in the running browser (" + _browserVersion + ")");
            co_return;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        AppStorage::log("Browser: no new page in the running browser (" + failure + "); starting it again");
        _ready = false;
        giveUpOnProcess();
    }
    // Reached with a crashed target when the connection has gone too: the id means nothing to the
    // browser started next.
    _crashedTarget.clear();
    try {
        _ready = false;
        _connection.reset();
        co_await _lifetime.guard(startBrowser());
        co_await _lifetime.guard(attachPage(false));
        _initializing = false;
        AppStorage::log("Browser: DevTools backend ready (" + _browserVersion + ")");
    } catch (...) {
        _initializing = false;
        _ready = false;
        throw;
    }
}

// Lists the addresses of all page targets in the browser, not just the attached one.
Task<Json> DevToolsBrowserControl::_pageUrlsForTests() {
    requireReady("Target.getTargets");
    Json targets = co_await _connection->call("Target.getTargets", Json::object(), {}, _options.callTimeoutMs);
    Json urls = Json::array();
    for (const auto& info : targets.value("targetInfos", Json::array()))
        if (info.value("type", std::string()) == "page") urls.push_back(info.value("url", std::string()));
    co_return urls;
}

Task<void> DevToolsBrowserControl::setPopupsInSameView() {
    _popupsInSameView = true;
    return readyTask();
}

// Moves the microphone grant from the previous origin to this one. An empty origin only withdraws
// the old grant. _grantedOrigin is cleared first and set again only after the browser accepted the
// grant, so after a failure the next loadUrl does not wrongly take the grant as given.
Task<void> DevToolsBrowserControl::grantMicrophoneTo(std::string origin) {
    requireReady("Browser.setPermission");
    const std::string previous = _grantedOrigin;
    _grantedOrigin.clear();
    if (!previous.empty())
        co_await _lifetime.guard(_connection->call("Browser.setPermission",
                                   param("permission", param("name", "microphone"), "setting", "denied", "origin", previous),
                                   {}, _options.callTimeoutMs));
    if (origin.empty()) co_return;
    co_await _lifetime.guard(_connection->call("Browser.setPermission",
                               param("permission", param("name", "microphone"), "setting", "granted", "origin", origin),
                               {}, _options.callTimeoutMs));
    _grantedOrigin = origin;
}

Task<void> DevToolsBrowserControl::loadUrl(const std::string& urlArgument) {
    // Kept in the frame: the caller's text may be gone after a suspension.
    const std::string url = urlArgument;
    // The voice input needs the microphone: the page loaded here gets it,
    // and only its origin (a frame or a later page of another site does not).
    const std::string origin = originOf(url);
    // redirectPopup compares new windows with this origin, so it is set before the navigation can
    // open any.
    _engineOrigin = origin;
    if (origin != _grantedOrigin) {
        co_await _lifetime.guard(grantMicrophoneTo(origin));
    }
    // The reply does not mean the page has loaded: subscribers hear of that through
    // Page.loadEventFired. A navigation error in the reply is logged, and the task still completes
    // normally.
    Json result = co_await _lifetime.guard(pageCall("Page.navigate", param("url", url)));
    if (result.contains("errorText") && result["errorText"].is_string())
        debugLog("[Browser] navigation to " + url + ": " + result["errorText"].get<std::string>());
}

Task<void> DevToolsBrowserControl::reload() { co_await pageCall("Page.reload"); }

// Evaluates the text in the page and returns its value by copy, as JSON. A promise is not waited
// for. "userGesture" makes the browser treat the script as started by the user, which some page
// functions require.
Task<Json> DevToolsBrowserControl::executeScript(const std::string& script) {
    Json reply = co_await pageCall("Runtime.evaluate", param("expression", script, "returnByValue", true, "userGesture", true));
    if (reply.contains("exceptionDetails")) {
        const Json& details = reply["exceptionDetails"];
        // The exception's own description, which usually holds the error's name and stack, is
        // preferred to the short general text.
        std::string text = details.value("text", std::string("script error"));
        if (details.contains("exception") && details["exception"].contains("description") &&
            details["exception"]["description"].is_string())
            text = details["exception"]["description"].get<std::string>();
        throw DevToolsError("script error: " + text);
    }
    const Json& result = reply.contains("result") ? reply["result"] : Json::object();
    // A script ending in undefined has a result without "value", and so has one ending in NaN,
    // which JSON cannot express; both give null.
    if (result.contains("value")) co_return result["value"];
    co_return Json();
}

// Acts on the cookies of the whole browser profile, not only on those of the page's site.
Task<void> DevToolsBrowserControl::clearCookies() { co_await pageCall("Network.clearBrowserCookies"); }

Task<void> DevToolsBrowserControl::clearCache() { co_await pageCall("Network.clearBrowserCache"); }

BrowserSubscription DevToolsBrowserControl::onNavigationCompleted(std::function<void()> handler) {
    // One counter numbers the handlers of all three maps, so an id is not used twice among them.
    auto id = _nextHandler++;
    _navigationHandlers[id] = std::move(handler);
    // The pointer held is null, but a shared_ptr with a deleter still runs it when the last copy
    // goes, and that removes the handler. A live subscription therefore compares equal to nullptr
    // and must not be tested that way. The erase is bound to the control's lifetime because a
    // subscription may outlive the control.
    return std::shared_ptr<void>(nullptr, [erase = _lifetime.bind([this, id] { _navigationHandlers.erase(id); })](void*) mutable {
        erase();
    });
}

BrowserSubscription DevToolsBrowserControl::onWebMessage(std::function<void(const WebMessage&)> handler) {
    auto id = _nextHandler++;
    _messageHandlers[id] = std::move(handler);
    return std::shared_ptr<void>(nullptr, [erase = _lifetime.bind([this, id] { _messageHandlers.erase(id); })](void*) mutable {
        erase();
    });
}

BrowserSubscription DevToolsBrowserControl::onLost(std::function<void(const std::string&)> handler) {
    auto id = _nextHandler++;
    _lostHandlers[id] = std::move(handler);
    return std::shared_ptr<void>(nullptr, [erase = _lifetime.bind([this, id] { _lostHandlers.erase(id); })](void*) mutable {
        erase();
    });
}

void DevToolsBrowserControl::reportLost(const std::string& why) {
    // Told from a task of its own: the handlers may start the browser again,
    // which must not happen inside the connection's own callback.
    _loop.post(_lifetime.bind([this, why] {
        // Checked again here because the control may have been disposed between the posting and
        // the running of this task.
        if (_disposed) return;
        // A copy is walked, since a handler may subscribe or unsubscribe while it runs.
        auto handlers = _lostHandlers;
        for (auto& [id, h] : handlers) h(why);
    }));
}

// The same crash can be announced both by a browser event and by an event of the page's session.
// The first clears _ready and does the work; the second finds it cleared and returns.
void DevToolsBrowserControl::pageCrashed(const std::string& why) {
    const bool wasReady = _ready;
    _ready = false;
    if (!wasReady || _disposed) return;
    AppStorage::log("Browser: the engine's page is lost: " + why);
    // The next initialize() replaces the page; every call waiting on it
    // fails now (the renderer will not answer).
    _crashedTarget = _targetId;
    if (_connection) _connection->failSession(_sessionId, "the engine's page crashed");
    reportLost("the engine's page crashed: " + why);
}

// The steps need answers from the browser, so they run as a task that nobody awaits and whose
// errors are only logged. The control is passed as a parameter, not captured: a coroutine's
// parameters live in its frame, while the captures would vanish with the temporary lambda.
void DevToolsBrowserControl::bringToFront() {
    if (!_ready || !_connection) return;
    [](DevToolsBrowserControl* self) -> Task<void> {
        try {
            Json window = co_await self->_lifetime.guard(self->_connection->call("Browser.getWindowForTarget",
                                                           param("targetId", self->_targetId)));
            co_await self->_lifetime.guard(self->_connection->call("Browser.setWindowBounds",
                                             param("windowId", window.value("windowId", 0), "bounds", param("windowState", "normal"))));
            co_await self->_lifetime.guard(self->pageCall("Page.bringToFront"));
            AppStorage::log("Browser: the engine's window was brought to the front");
        } catch (const std::exception& e) {
            AppStorage::log(std::string("Browser: could not bring the engine's window to the front: ") + e.what());
        }
    }(this).unawaited("Browser", "bringing the engine's window to the front");
}

// Runs when a target appears and again whenever its details change. A window opened blank returns
// early without being recorded; when it then navigates, the change event brings it back here with
// its real address, and it is loaded in the view or refused, then closed.
void DevToolsBrowserControl::redirectPopup(const Json& info) {
    if (!_popupsInSameView || info.value("type", std::string()) != "page") return;
    std::string id = info.value("targetId", std::string());
    if (id.empty() || id == _targetId || _knownTargets.count(id)) return;
    std::string url = info.value("url", std::string());
    if (url.empty() || url == "about:blank") return;  // wait until it navigates
    // Recorded before anything is sent, so that further change events for the closing window do
    // not load its address again.
    _knownTargets.insert(id);
    // Only a window of the engine's own site takes the view's place:
    // another site never replaces the engine's page.
    if (newWindowAction(url, _engineOrigin) == NewWindowAction::openInView) {
        loadUrl(url).unawaited("Browser", "loading a window of the engine's site in the view");
    } else {
        AppStorage::log(refusedWindowLogLine(url));
    }
    _connection->call("Target.closeTarget", param("targetId", id)).unawaited("Browser", "closing a new window");
}

// An exception from a subscriber called in handleEvent is caught here as well, and the remaining
// subscribers of that event are then not called.
void DevToolsBrowserControl::onEvent(const std::string& method, Json& params, const std::string& sessionId) {
    // The browser runs web pages and is not trusted with the shape of what
    // it sends: an event whose values have other types than the protocol's
    // is ignored, and the loop goes on.
    try {
        handleEvent(method, params, sessionId);
    } catch (const std::exception& e) {
        AppStorage::log("Browser: ignored the DevTools event " + method.substr(0, 100) +
                        " with unexpected values: " + e.what());
    }
}

void DevToolsBrowserControl::handleEvent(const std::string& method, Json& params, const std::string& sessionId) {
    // An empty session id marks an event of the browser itself. Everything below this block
    // belongs to a page session, and sessions other than the attached one are dropped, such as
    // events still arriving from a page that was replaced.
    if (sessionId.empty()) {
        if ((method == "Target.targetCreated" || method == "Target.targetInfoChanged") && params.contains("targetInfo"))
            redirectPopup(params["targetInfo"]);
        else if (method == "Target.targetCrashed" && params.value("targetId", std::string()) == _targetId)
            pageCrashed("its renderer ended (status " + params.value("status", std::string("unknown")) + ")");
        else if (method == "Target.detachedFromTarget" && params.value("sessionId", std::string()) == _sessionId) {
            AppStorage::log("Browser: the page was closed");
            // The browser's own closing also detaches the page, so nothing is reported during
            // dispose(). Clearing _ready here also keeps the connection's closed callback, which
            // follows the close request, from reporting the same loss again.
            const bool wasReady = _ready;
            _ready = false;
            if (wasReady && !_disposed) {
                // A browser without the engine's page is of no use: it is
                // closed, and a new start begins afresh.
                if (_connection && _connection->isOpen())
                    _connection->call("Browser.close", Json::object(), {}, 5000)
                        .unawaited("Browser", "closing the browser without its page");
                reportLost("the engine's page was closed");
            }
        }
        return;
    }
    if (sessionId != _sessionId) return;
    if (method == "Inspector.targetCrashed") {
        pageCrashed("its renderer crashed");
    } else if (method == "Inspector.detached") {
        pageCrashed("the browser detached it (" + params.value("reason", std::string("no reason")) + ")");
    } else if (method == "Page.javascriptDialogOpening") {
        // A dialog would hold the page (and every script the dictation runs
        // in it) until someone answers it, in a window nobody looks at. It
        // is dismissed; leaving the page is allowed, so a reload goes on.
        const std::string type = params.value("type", std::string());
        AppStorage::log("Browser: dismissed a " + type + " dialog of the page: " +
                        params.value("message", std::string()).substr(0, 500));
        // A "confirm" dialog is answered with accept false, so the page's script sees a refusal
        // and goes on. Only "beforeunload" gets true.
        if (_connection && _connection->isOpen())
            _connection
                ->call("Page.handleJavaScriptDialog", param("accept", type == "beforeunload"), _sessionId,
                       _options.callTimeoutMs)
                .unawaited("Browser", "dismissing the page's dialog");
    } else if (method == "Page.loadEventFired") {
        // Copied for the same reason as in reportLost; a handler removed during the round is
        // therefore still called in it.
        auto handlers = _navigationHandlers;
        for (auto& [id, h] : handlers) h();
    } else if (method == "Runtime.executionContextCreated") {
        const Json& context = params.value("context", Json::object());
        if (context.contains("id") && context["id"].is_number_integer())
            _contextOrigins[context["id"].get<long long>()] = context.value("origin", std::string());
    } else if (method == "Runtime.executionContextDestroyed") {
        if (params.contains("executionContextId") && params["executionContextId"].is_number_integer())
            _contextOrigins.erase(params["executionContextId"].get<long long>());
    } else if (method == "Runtime.executionContextsCleared") {
        // A navigation discards the old contexts together. Entries left behind could give a later
        // message the origin of an earlier page.
        _contextOrigins.clear();
    } else if (method == "Runtime.bindingCalled" && params.value("name", std::string()) == kBindingName) {
        WebMessage message;
        // The binding's event names only the context, so the origin comes from the table filled by
        // the context events. An unknown or missing id gives an empty origin, which the
        // subscribers must not take for the engine's page.
        auto context = params.value("executionContextId", -1LL);
        auto it = _contextOrigins.find(context);
        message.origin = it != _contextOrigins.end() ? originOf(it->second + "/") : std::string();
        // Parsed where it was read (devtools_message.h), once.
        auto value = params.find(kPostedValueKey);
        if (value == params.end()) {
            debugLog("[Browser] ignored a web message that is not JSON");
            return;
        }
        message.value = std::move(*value);
        // Only a posted text gets parsedText. A page posting the text "[1]" yields that text as
        // the value and the array as parsedText; posting the text "hello" yields a discarded
        // value, and posting the array itself leaves parsedText unset.
        if (message.value.is_string()) {
            auto json = params.find(kPostedTextJsonKey);
            message.parsedText = json != params.end() ? std::move(*json) : Json(Json::value_t::discarded);
        }
        auto handlers = _messageHandlers;
        for (auto& [id, h] : handlers) h(message);
    }
}

// Closes in stages: ask the browser, wait for the connection to end, wait for the process, then
// terminate it. The stages can take up to 10 s plus twice closeTimeoutMs. A second call returns at
// once, even while the first is still waiting.
Task<void> DevToolsBrowserControl::dispose() {
    if (_disposed) co_return;
    // Set before the first wait, so that during the shutdown new page calls are refused and the
    // expected loss of the page is not reported.
    _disposed = true;
    _navigationHandlers.clear();
    _messageHandlers.clear();
    _lostHandlers.clear();
    if (_connection && _connection->isOpen()) {
        try {
            co_await _lifetime.guard(_connection->call("Browser.close", Json::object(), {}, 10000));
        } catch (const std::exception& e) {
            debugLog(std::string("[Browser] Browser.close: ") + e.what());
        }
        // The browser has written its profile once it has gone.
        Millis start = _loop.now();
        // The answer to the close request comes before the browser has finished, so the end of the
        // connection is awaited separately.
        while (_connection->isOpen() && _loop.now() - start < _options.closeTimeoutMs) {
            co_await _lifetime.guard(delay(50, _loop));
        }
    }
    if (_process) {
        Millis start = _loop.now();
        while (_process->running() && _loop.now() - start < _options.closeTimeoutMs) {
            co_await _lifetime.guard(delay(50, _loop));
        }
        // A browser that closed its pipe (or ignored the close) but runs on
        // is of no use to anyone and is ended.
        if (_process->running()) {
            AppStorage::log("Browser: the browser process " + std::to_string(_process->id()) +
                            " did not close; ending it");
            _process->terminate();
        }
    }
    // After a forced end, or when the browser ignored the request, the connection may still be
    // open on this side.
    if (_connection) _connection->close();
    _ready = false;
}

}  // namespace quelvar
