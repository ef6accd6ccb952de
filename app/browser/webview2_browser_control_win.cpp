/*
 * Drives a WebView2 browser view inside a parent window and turns the runtime's asynchronous COM
 * callbacks into tasks and subscriber calls. The environment comes first, then the controller with
 * its view, and page loads, scripts and DevTools calls need that view. Navigation results, page
 * messages and process failures come back through handlers registered on the view, which copy the
 * subscriber maps and call them. When the browser process exits, the runtime's objects are dropped
 * but the folder and the subscribers stay, so initialize() followed by a load can bring the page
 * back. Two separate lifetimes keep these apart: one covers the runtime's callbacks, the other the
 * subscriptions.
 */
#include "browser/webview2_browser_control.h"

#include <windows.h>

#include <commctrl.h>

#include <WebView2.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "browser/engine_recovery.h"
#include "browser/page_origin_policy.h"
#include "browser/webview2_com_win.h"
#include "browser/webview2_loader_win.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "core/lifetime.h"
#include "core/untrusted_json.h"
#include "models/speech_engine.h"
#include "platform/processes.h"
#include "wide_text.h"

namespace quelvar {

using platform::narrow;
using platform::pathFromUtf8;
using platform::pathToUtf8;
using platform::widen;
using namespace webview2;

namespace {

// Kinds not listed here, such as a GPU or utility process exit, become other; recoveryFor() then
// decides what each failure calls for.
EngineProcessFailure failureOf(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: return EngineProcessFailure::browserExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: return EngineProcessFailure::renderExited;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
            return EngineProcessFailure::renderUnresponsive;
        default: return EngineProcessFailure::other;
    }
}

// _controller and _webview are set together and cleared together, so a non-null _webview is the
// test for "ready" in the methods that need the page.
class WebView2Control : public BrowserControl {
public:
    // Has to run on the thread that owns the window, because the subclassing helpers do not work
    // across threads.
    WebView2Control(Loop& loop, HWND parent) : _loop(loop), _parent(parent) {
        // The runtime places its popups (menus, tooltips, the permission
        // prompt) from the top-level window's position, which it is told of
        // whenever that window moves.
        _topLevel = GetAncestor(parent, GA_ROOT);
        // GetAncestor gives null for an invalid or desktop handle; the parent itself is then
        // watched.
        if (!_topLevel) _topLevel = parent;
        // The subclass carries a raw pointer to this control, so it must be removed before the
        // control goes. A null _topLevel records that nothing was installed and tells the
        // destructor to skip the removal.
        if (!SetWindowSubclass(_topLevel, &WebView2Control::watchMoves, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
            _topLevel = nullptr;
    }
    ~WebView2Control() override {
        // Goes first, so that no move message reaches the control while its objects are being
        // released. The procedure and id must be the same pair that was installed.
        if (_topLevel) RemoveWindowSubclass(_topLevel, &WebView2Control::watchMoves, kSubclassId);
        release();
    }

    BrowserBackend backend() const override { return BrowserBackend::webView2; }

    Task<std::optional<std::string>> runtimeVersion() override {
        return readyTask<std::optional<std::string>>(webView2RuntimeVersion());
    }

    // Allowed while no environment exists and none is being made. The folder is remembered because
    // initialize() needs it to build a new environment after the browser process has exited.
    Task<void> initializeEnvironment(const std::string& folder) override {
        if (_environment || _creatingEnvironment)
            return failedTask<void>(std::make_exception_ptr(std::runtime_error("the WebView2 environment already exists")));
        _folder = folder;
        return createEnvironment();
    }

    // Returns at once when the view already exists, so it can be called again after a failure that
    // left the view in place. Otherwise initializeEnvironment() must have finished, or a
    // remembered folder must allow a new environment; failing both, the task throws.
    Task<void> initialize() override {
        if (_webview) co_return;
        // After the browser process exited the environment went with it: a
        // new one on the same profile.
        if (!_environment && !_creatingEnvironment && !_folder.empty()) co_await createEnvironment();
        if (!_environment) throw std::runtime_error("the WebView2 environment was not created");
        co_await createController();
    }

    Task<void> setPopupsInSameView() override {
        _popupsInSameView = true;
        return readyTask();
    }

    // The finished task means that the navigation was started, not that the page arrived; the
    // outcome comes through onNavigationCompleted and lastNavigationSucceeded().
    Task<void> loadUrl(const std::string& url) override {
        if (!_webview) return notReady();
        _url = url;
        // Set before Navigate, since the permission and new-window handlers compare against it
        // while the page loads. Links and redirects do not change it: it stays the origin of the
        // address last asked for here.
        _pageOrigin = originOf(url);
        HRESULT hr = _webview->Navigate(widen(url).c_str());
        return FAILED(hr) ? failedTask<void>(hresultError("Navigate", hr)) : readyTask();
    }

    Task<void> reload() override {
        if (!_webview) return notReady();
        HRESULT hr = _webview->Reload();
        return FAILED(hr) ? failedTask<void>(hresultError("Reload", hr)) : readyTask();
    }

    // Runs the script and resolves with its value as JSON. The completion is held both by the
    // runtime's callback and by _pendingScripts, so either the answer or releaseBrowser() can
    // settle it.
    Task<Json> executeScript(const std::string& script) override {
        if (!_webview) return failedTask<Json>(std::make_exception_ptr(std::runtime_error("the WebView2 control is not ready")));
        Completion<Json> done;
        // A script still running when the browser goes fails then, so no
        // caller waits on a runtime that will never answer.
        const std::uint64_t id = _nextScript++;
        // The callback shares ownership of the map and touches no member of the control, so a late
        // answer can still erase its entry after the control has been destroyed.
        auto pending = _pendingScripts;
        (*pending)[id] = done;
        HRESULT hr = withHandler<ScriptCompleted>(
            [done, pending, id](HRESULT result, LPCWSTR json) mutable -> HRESULT {
                pending->erase(id);
                // The failure of the call itself is reported here, to the waiting task; the
                // callback still returns S_OK to the runtime.
                if (FAILED(result)) {
                    done.reject(hresultError("ExecuteScript", result));
                    return S_OK;
                }
                // The page's value: parsed as the DevTools backend does (a
                // nesting limit, lone surrogates repaired).
                Json value = parseUntrustedJson(json ? narrow(json) : std::string("null"));
                // Text that cannot be parsed gives a JSON null instead of a failed task, so a
                // caller cannot tell it from a script that returned null.
                done.resolve(value.is_discarded() ? Json() : value);
                return S_OK;
            },
            [&](ScriptCompleted* h) { return _webview->ExecuteScript(widen(script).c_str(), h); });
        // The call was not accepted and no answer will come, so the entry is taken out and the
        // task failed here.
        if (FAILED(hr)) {
            pending->erase(id);
            done.reject(hresultError("ExecuteScript", hr));
        }
        return done.task();
    }

    Task<void> clearCookies() override { return devToolsMethod(L"Network.clearBrowserCookies"); }
    Task<void> clearCache() override { return devToolsMethod(L"Network.clearBrowserCache"); }

    BrowserSubscription onNavigationCompleted(std::function<void()> handler) override {
        return subscribeTo(_navigationHandlers, std::move(handler));
    }
    BrowserSubscription onWebMessage(std::function<void(const WebMessage&)> handler) override {
        return subscribeTo(_messageHandlers, std::move(handler));
    }
    BrowserSubscription onLost(std::function<void(const std::string&)> handler) override {
        return subscribeTo(_lostHandlers, std::move(handler));
    }
    bool lastNavigationSucceeded() const override { return _lastNavigationSucceeded; }

    // May come before the controller exists: the values are stored, and createController() applies
    // them once there is something to place.
    void setBounds(BrowserBounds b, bool visible) override {
        _bounds = b;
        _visible = visible;
        _haveBounds = true;
        applyBounds();
    }
    void bringToFront() override {
        // Stored as well as applied, so that a later applyBounds() does not hide the view again.
        _visible = true;
        if (_controller) _controller->put_IsVisible(TRUE);
    }
    void parentWindowMoved() override {
        if (_controller) _controller->NotifyParentWindowPositionChanged();
    }

    // Done once the runtime's browser process has ended (it ends when its
    // last controller is released), or after 5 s: at the end of the session
    // no browser is left behind.
    Task<void> dispose() override {
        _disposed = true;
        // The process handle is opened before release(), because the id can be asked for only
        // while the view exists. An open handle also keeps the id from being reused for another
        // process during the wait.
        HANDLE process = nullptr;
        UINT32 pid = 0;
        if (_webview && SUCCEEDED(_webview->get_BrowserProcessId(&pid)) && pid != 0)
            process = OpenProcess(SYNCHRONIZE, FALSE, pid);
        release();
        if (!process) co_return;
        // Taken as a local because nothing after the first wait may depend on members: from there
        // on the coroutine uses its own handle, id and loop.
        Loop& loop = _loop;
        // A zero timeout polls without blocking the loop's thread. The check comes before the
        // delay, so a process that has already ended costs no wait; otherwise 100 rounds of 50 ms
        // make up the 5 s.
        for (int i = 0; i < 100 && WaitForSingleObject(process, 0) == WAIT_TIMEOUT; ++i) co_await delay(50, loop);
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
            debugLog("[WebView2] the browser process " + std::to_string(pid) + " is still running after the close");
        CloseHandle(process);
    }

private:
    // Together with watchMoves this identifies the subclass on the window, and the same value is
    // needed to remove it.
    static constexpr UINT_PTR kSubclassId = 0x51574632;

    // Called by the window for each of its messages. It looks at moves but consumes nothing:
    // DefSubclassProc must pass the message on, or the window itself would stop handling it.
    static LRESULT CALLBACK watchMoves(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR self) {
        if (msg == WM_MOVE || msg == WM_MOVING) reinterpret_cast<WebView2Control*>(self)->parentWindowMoved();
        return DefSubclassProc(hwnd, msg, wp, lp);
    }

    // Files the handler under a new id and returns a token whose last copy, when it goes, removes
    // the handler again. Ids come from one counter shared by the three maps and are not reused.
    template <typename F>
    BrowserSubscription subscribeTo(std::map<std::uint64_t, F>& handlers, F handler) {
        auto id = _nextHandler++;
        handlers[id] = std::move(handler);
        auto* map = &handlers;
        // A shared_ptr built from a null pointer with a deleter still runs that deleter, so the
        // token works although it points to nothing; testing it as a bool gives false. The erase
        // is bound to _subscriptions because it holds a raw pointer to a member map, which a token
        // may outlive.
        return std::shared_ptr<void>(nullptr,
                                     [erase = _subscriptions.bind([map, id] { map->erase(id); })](void*) mutable {
                                         erase();
                                     });
    }

    Task<void> notReady() {
        return failedTask<void>(std::make_exception_ptr(std::runtime_error("the WebView2 control is not ready")));
    }

    // Used for the first environment and for the one made after a browser exit.
    // _creatingEnvironment covers the time between the call and its callback, when _environment is
    // still null but a second creation must not start.
    Task<void> createEnvironment() {
        if (!webview2::loader().createEnvironment)
            return failedTask<void>(std::make_exception_ptr(std::runtime_error("WebView2Loader.dll is missing")));
        _creatingEnvironment = true;
        Completion<void> done;
        std::wstring folderW = widen(_folder);
        HRESULT hr = withHandler<EnvironmentCompleted>(
            _runtime.bind([this, done](HRESULT result, ICoreWebView2Environment* env) mutable -> HRESULT {
                _creatingEnvironment = false;
                if (FAILED(result) || !env) {
                    // A success code without an object is also a failure; E_POINTER stands in so
                    // that the error does not carry a success code.
                    done.reject(hresultError("CreateCoreWebView2EnvironmentWithOptions", FAILED(result) ? result : E_POINTER));
                    return S_OK;
                }
                _environment.assign(env);
                done.resolve();
                return S_OK;
            }),
            [&](EnvironmentCompleted* h) { return webview2::createEnvironment(folderW, h); });
        // The request was refused outright, so the flag is cleared here in place of the callback.
        if (FAILED(hr)) {
            _creatingEnvironment = false;
            done.reject(hresultError("CreateCoreWebView2EnvironmentWithOptions", hr));
        }
        return done.task();
    }

    // Needs _environment. Controller and view are stored together at the end of the callback, so a
    // failure on the way leaves both members null and initialize() can be tried again.
    Task<void> createController() {
        Completion<void> done;
        HRESULT hr = withHandler<ControllerCompleted>(
            _runtime.bind([this, done](HRESULT result, ICoreWebView2Controller* controller) mutable -> HRESULT {
                if (FAILED(result) || !controller) {
                    done.reject(hresultError("CreateCoreWebView2Controller", FAILED(result) ? result : E_POINTER));
                    return S_OK;
                }
                // Kept only once the view is there too: a controller without
                // its view is closed at once, not left behind.
                ComPtr<ICoreWebView2> webview;
                HRESULT h = controller->get_CoreWebView2(webview.put());
                if (FAILED(h) || !webview) {
                    controller->Close();
                    done.reject(hresultError("get_CoreWebView2", FAILED(h) ? h : E_POINTER));
                    return S_OK;
                }
                _controller.assign(controller);
                _webview.assign(webview.get());
                // Done before the task resolves, so the handlers are in place when the caller
                // starts its first load. Bounds set earlier are applied at the same point.
                subscribe();
                applyBounds();
                done.resolve();
                return S_OK;
            }),
            [&](ControllerCompleted* h) { return _environment->CreateCoreWebView2Controller(_parent, h); });
        if (FAILED(hr)) done.reject(hresultError("CreateCoreWebView2Controller", hr));
        return done.task();
    }

    void applyBounds() {
        // Without bounds from the owner nothing is applied, so the view is not squeezed into an
        // empty rectangle.
        if (!_controller || !_haveBounds) return;
        // RECT takes edges, not sizes: x 10, y 20, width 300 and height 200 become left 10, top
        // 20, right 310 and bottom 220.
        RECT r{_bounds.x, _bounds.y, _bounds.x + _bounds.width, _bounds.y + _bounds.height};
        _controller->put_Bounds(r);
        _controller->put_IsVisible(_visible ? TRUE : FALSE);
    }

    // Calls a DevTools method that takes no parameters. The JSON answer is ignored; the task
    // reports only whether the call succeeded.
    Task<void> devToolsMethod(const wchar_t* method) {
        if (!_webview) return notReady();
        Completion<void> done;
        HRESULT hr = withHandler<DevToolsMethodCompleted>(
            [done](HRESULT result, LPCWSTR) mutable -> HRESULT {
                if (FAILED(result)) done.reject(hresultError("CallDevToolsProtocolMethod", result));
                else done.resolve();
                return S_OK;
            },
            [&](DevToolsMethodCompleted* h) { return _webview->CallDevToolsProtocolMethod(method, L"{}", h); });
        if (FAILED(hr)) done.reject(hresultError("CallDevToolsProtocolMethod", hr));
        return done.task();
    }

    // Registers the view's event handlers and keeps their tokens for releaseBrowser(). They are
    // bound to _runtime because they use this. Must run again for each new view, as the
    // registrations belong to the view.
    void subscribe() {
        withHandler<NavigationCompleted>(
            _runtime.bind([this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) -> HRESULT {
                BOOL ok = TRUE;
                if (args) args->get_IsSuccess(&ok);
                // Stored before the subscribers are called, so they can read the result through
                // lastNavigationSucceeded().
                _lastNavigationSucceeded = ok != FALSE;
                if (!ok) {
                    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                    // args cannot be null here: ok starts as TRUE and turns false only through
                    // get_IsSuccess on args.
                    args->get_WebErrorStatus(&status);
                    AppStorage::log("Browser: WebView2 navigation to " + _url + " failed (web error status " +
                                    std::to_string(static_cast<int>(status)) + ")");
                }
                // Iterates over a copy, because a handler may subscribe or drop its token during
                // the call and so change the map. A handler removed in the middle of a round is
                // still called in that round.
                auto handlers = _navigationHandlers;
                for (auto& [id, h] : handlers) h();
                return S_OK;
            }),
            [&](NavigationCompleted* h) { return _webview->add_NavigationCompleted(h, &_navToken); });
        withHandler<WebMessageReceived>(
            _runtime.bind([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                if (!args) return S_OK;
                LPWSTR source = nullptr, json = nullptr;
                args->get_Source(&source);
                args->get_WebMessageAsJson(&json);
                WebMessage message;
                // The sender's origin travels with the value, and messages are passed on whatever
                // it is; a handler that cares about the sender has to check it.
                message.origin = originOf(takeCoString(source));
                message.value = parseUntrustedJson(takeCoString(json));
                // A message that does not parse is dropped without reaching any subscriber.
                if (message.value.is_discarded()) return S_OK;
                auto handlers = _messageHandlers;
                for (auto& [id, h] : handlers) h(message);
                return S_OK;
            }),
            [&](WebMessageReceived* h) { return _webview->add_WebMessageReceived(h, &_messageToken); });
        // The voice input needs the microphone, and only the engine page's own
        // origin gets it; every other kind and every other origin is denied.
        withHandler<PermissionRequested>(
            _runtime.bind([this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                if (!args) return S_OK;
                // Starts as unknown, so a failed query ends in a denial.
                COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
                args->get_PermissionKind(&kind);
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                const std::string origin = originOf(takeCoString(uri));
                const bool allow = kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE && microphoneAllowed(origin, _pageOrigin);
                // The state is set for both outcomes; left at its default, the runtime would ask
                // the user.
                args->put_State(allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
                if (!allow)
                    debugLog("[Browser] permission " + std::to_string(static_cast<int>(kind)) + " denied to " + origin);
                return S_OK;
            }),
            [&](PermissionRequested* h) { return _webview->add_PermissionRequested(h, &_permissionToken); });
        // A new window of the engine's own site opens in this view; one of
        // any other site (or an address without an origin) is refused, so it
        // never takes the engine page's place.
        withHandler<NewWindowRequested>(
            _runtime.bind([this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                // Until setPopupsInSameView() was called, the request stays unhandled and the
                // runtime opens its own window.
                if (!args || !_popupsInSameView) return S_OK;
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                const std::string target = takeCoString(uri);
                // Set before the decision, so that a refused address does not open a window of its
                // own either.
                args->put_Handled(TRUE);
                if (newWindowAction(target, _pageOrigin) != NewWindowAction::openInView) {
                    AppStorage::log(refusedWindowLogLine(target));
                    return S_OK;
                }
                if (_webview) _webview->Navigate(widen(target).c_str());
                return S_OK;
            }),
            [&](NewWindowRequested* h) { return _webview->add_NewWindowRequested(h, &_newWindowToken); });
        withHandler<ProcessFailed>(
            _runtime.bind([this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                if (!args) return S_OK;
                // The kind is read now and captured by value, since the posted function runs after
                // this event has ended. The post is bound to _runtime too, so it belongs to the
                // same set of runtime objects as the event.
                COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
                args->get_ProcessFailedKind(&kind);
                // Handled on the loop: the objects this event came from may
                // be released by the recovery.
                _loop.post(_runtime.bind(
                    [this, kind] { onProcessFailed(failureOf(kind), static_cast<int>(kind)); }));
                return S_OK;
            }),
            [&](ProcessFailed* h) { return _webview->add_ProcessFailed(h, &_processFailedToken); });
    }

    // The page (or the whole browser) is gone. A browser process that exited
    // takes every object made from it along, so those are let go of here;
    // the owner is told and starts the page again through initialize() and
    // a load, which make a new environment and view where needed.
    void onProcessFailed(EngineProcessFailure failure, int kind) {
        const RecoveryAction action = recoveryFor(failure);
        AppStorage::log("Browser: WebView2 process failed (kind " + std::to_string(kind) + ")");
        // The failure is logged even when nothing follows from it. After dispose() there is no
        // page to bring back, so the subscribers are not told.
        if (action == RecoveryAction::none || _disposed) return;
        // Must come before the subscribers are called: one of them may call initialize() right
        // away, which would return early if the old _webview were still set. In the other cases
        // the view is kept, so initialize() has nothing to do and a load is enough.
        if (action == RecoveryAction::recreate) releaseBrowser();
        const std::string why = action == RecoveryAction::recreate ? "the WebView2 browser process exited"
                                : failure == EngineProcessFailure::renderUnresponsive
                                    ? "the engine page stopped responding"
                                    : "the engine page's process exited";
        // Copied for the same reason as in the navigation event; here the handlers may also start
        // a whole recovery.
        auto lost = _lostHandlers;
        for (auto& [id, h] : lost) h(why);
    }

    // Drops the runtime's objects; the subscribers of this control stay.
    void releaseBrowser() {
        // First, so that callbacks bound for the old objects are cut off before those objects are
        // taken apart.
        _runtime.renew();
        // The callback that would have cleared the flag was bound to the old lifetime; left set,
        // the flag would block a new environment.
        _creatingEnvironment = false;
        // Emptied before any task is rejected, because a caller that reacts by running another
        // script would otherwise change the map during the loop. The clear() is needed since a
        // moved-from map is not guaranteed to be empty.
        auto pending = std::move(*_pendingScripts);
        _pendingScripts->clear();
        for (auto& [id, done] : pending)
            done.reject(std::make_exception_ptr(std::runtime_error("the WebView2 browser process exited")));
        // Taken apart in the reverse order of creation: handlers off the view, the view, the
        // controller, then the environment. The tokens are valid only for the view that issued
        // them. The null checks make a second call harmless, as when the destructor follows
        // dispose().
        if (_webview) {
            _webview->remove_NavigationCompleted(_navToken);
            _webview->remove_WebMessageReceived(_messageToken);
            _webview->remove_PermissionRequested(_permissionToken);
            _webview->remove_NewWindowRequested(_newWindowToken);
            _webview->remove_ProcessFailed(_processFailedToken);
            _webview.reset();
        }
        if (_controller) {
            _controller->Close();
            _controller.reset();
        }
        _environment.reset();
    }

    // The full teardown, used by dispose() and the destructor. Unlike releaseBrowser() alone it
    // also drops the subscribers, after renewing the lifetime their tokens are bound to.
    void release() {
        releaseBrowser();
        _subscriptions.renew();
        _navigationHandlers.clear();
        _messageHandlers.clear();
        _lostHandlers.clear();
    }

    Loop& _loop;
    HWND _parent;
    HWND _topLevel = nullptr;
    std::string _folder;
    // The address last given to loadUrl(), kept for the log line of a failed navigation.
    std::string _url;
    // The origin that microphone requests and new windows are judged against; empty until the
    // first loadUrl().
    std::string _pageOrigin;
    ComPtr<ICoreWebView2Environment> _environment;
    ComPtr<ICoreWebView2Controller> _controller;
    ComPtr<ICoreWebView2> _webview;
    bool _creatingEnvironment = false;
    bool _popupsInSameView = false;
    // True before the first navigation has completed, so it says nothing about whether a page was
    // loaded yet.
    bool _lastNavigationSucceeded = true;
    bool _disposed = false;
    BrowserBounds _bounds;
    bool _visible = false;
    bool _haveBounds = false;
    // One registration per event of the current view, overwritten by subscribe() when a new view
    // is made.
    EventRegistrationToken _navToken{}, _messageToken{}, _permissionToken{}, _newWindowToken{}, _processFailedToken{};
    std::map<std::uint64_t, std::function<void()>> _navigationHandlers;
    std::map<std::uint64_t, std::function<void(const WebMessage&)>> _messageHandlers;
    std::map<std::uint64_t, std::function<void(const std::string&)>> _lostHandlers;
    std::uint64_t _nextHandler = 1;
    // Scripts that have not been answered yet, by id. Shared with their callbacks, which may run
    // after this control is gone.
    std::shared_ptr<std::map<std::uint64_t, Completion<Json>>> _pendingScripts =
        std::make_shared<std::map<std::uint64_t, Completion<Json>>>();
    std::uint64_t _nextScript = 1;
    // The runtime's callbacks are bound to this; renewed when the runtime's objects go.
    Lifetime _runtime;
    // The subscriptions' unsubscribing is bound to this; renewed only at dispose.
    Lifetime _subscriptions;
};

}  // namespace

// Also null when the loader did not provide createEnvironment or no parent was given, so callers
// must test the result. The control is returned without a browser: initializeEnvironment() and
// initialize() have to follow before a page can load.
std::unique_ptr<BrowserControl> createWebView2Control(Loop& loop, void* parentWindow) {
    if (!webview2::loader().createEnvironment || !parentWindow) return nullptr;
    return std::make_unique<WebView2Control>(loop, static_cast<HWND>(parentWindow));
}

}  // namespace quelvar
