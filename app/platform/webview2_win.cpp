/*
 * Drives an embedded WebView2 browser through the C-style COM tables. The loader gives access to
 * two entry points of WebView2Loader.dll, and small reference-counted handler objects carry the
 * asynchronous answers back into C++ lambdas, which settle the tasks given to the caller. The
 * environment must be created first, then the controller with its web view; page loads, scripts
 * and cookie clearing fail with an error until then. Callbacks that use the control share a flag
 * with it, and releasing the control clears that flag so that late answers touch nothing.
 */
#include "platform/webview2.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include "browser/devtools_browser_control.h"
#include "core/debug_log.h"
#include "models/speech_engine.h"
#include "platform/processes.h"
#include "platform/text.h"
#include "platform/webview2_com_win.h"

namespace quelvar::platform {

namespace {

using namespace wv2;

// ---------------------------------------------------------------- loader

struct Loader {
    // Is not freed here, because the two function pointers below point into the module.
    HMODULE module = nullptr;
    GetAvailableVersionFn getVersion = nullptr;
    CreateEnvironmentWithOptionsFn createEnvironment = nullptr;
};

// WebView2Loader.dll from the program's own folder, by its full path only:
// never through the DLL search path, so no copy planted elsewhere is used.
const Loader& loader() {
    // The lambda runs once, on the first call. A failed load is remembered too, so a DLL that
    // appears later is not picked up until the program restarts.
    static Loader l = [] {
        Loader result;
        std::filesystem::path dll = pathFromUtf8(executablePath()).parent_path() / L"WebView2Loader.dll";
        // Both ways of loading below take the DLL's own folder from the path, which Windows
        // supports for absolute paths only.
        if (!dll.is_absolute()) return result;
        HMODULE m = LoadLibraryExW(dll.c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Windows reports this error when it does not know the LOAD_LIBRARY_SEARCH flags. The
        // second attempt still names the full path, and looks for the DLL's dependencies from its
        // folder. Other errors, such as a missing file, get no second attempt.
        if (!m && GetLastError() == ERROR_INVALID_PARAMETER)
            m = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!m) {
            debugLog("[Browser] WebView2Loader.dll not loaded from " + pathToUtf8(dll) + ": error " +
                     std::to_string(GetLastError()));
            return result;
        }
        result.module = m;
        // A missing export leaves its pointer null while the module stays loaded, so users check
        // the pointer they need and not just the module.
        result.getVersion = reinterpret_cast<GetAvailableVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(m, "GetAvailableCoreWebView2BrowserVersionString")));
        result.createEnvironment = reinterpret_cast<CreateEnvironmentWithOptionsFn>(
            reinterpret_cast<void*>(GetProcAddress(m, "CreateCoreWebView2EnvironmentWithOptions")));
        return result;
    }();
    return l;
}

// Takes over a string that COM allocated: copies it to UTF-8 and frees it, so the pointer is dead
// afterwards. Null gives an empty string, which lets callers pass an output pointer that was never
// filled.
std::string takeCoString(LPWSTR s) {
    if (!s) return {};
    std::string out = narrow(s);
    CoTaskMemFree(s);
    return out;
}

// For example, "Navigate" with E_POINTER gives "Navigate failed (0x80004003)". The code takes 10
// characters and a terminator, which fits the 16-byte buffer.
std::string hresultText(const char* what, HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string(what) + " failed (" + buf + ")";
}

std::exception_ptr hresultError(const char* what, HRESULT hr) {
    return std::make_exception_ptr(std::runtime_error(hresultText(what, hr)));
}

// ---------------------------------------------------------------- handlers

// A COM handler object: IUnknown and Invoke(A, B), calling a std::function.
template <typename A, typename B>
struct Handler {
    using Vtbl = HandlerVtbl<Handler, A, B>;
    // Must stay the first member, and the struct must have no virtual functions: COM callers read
    // the table pointer at the very address of the object, and make() casts that address to
    // IUnknown.
    const Vtbl* lpVtbl;
    // Starts at 1 for the creator, who has to call Release once.
    std::atomic<ULONG> refs{1};
    // The one interface besides IUnknown that this object answers to; it differs for each event or
    // completion.
    GUID iid;
    std::function<HRESULT(A, B)> fn;

    static HRESULT STDMETHODCALLTYPE queryInterface(Handler* self, REFIID riid, void** out) {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, self->iid)) {
            *out = self;
            // By COM's rules a pointer handed out carries its own reference, which the receiver
            // releases.
            self->refs.fetch_add(1);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    static ULONG STDMETHODCALLTYPE addRef(Handler* self) { return self->refs.fetch_add(1) + 1; }
    static ULONG STDMETHODCALLTYPE release(Handler* self) {
        // fetch_sub returns the count before the subtraction, so the last holder sees 1 - 1 = 0
        // and deletes the object. That also destroys the lambda and what it captured.
        ULONG n = self->refs.fetch_sub(1) - 1;
        if (n == 0) delete self;
        return n;
    }
    static HRESULT STDMETHODCALLTYPE invoke(Handler* self, A a, B b) {
        // A C++ exception must not cross the COM boundary into the browser's code, so it ends here
        // as a failure code. This includes exceptions from subscribers that an event lambda calls.
        try {
            return self->fn ? self->fn(a, b) : S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    // The order is the binary contract: the three IUnknown methods first, then Invoke. One table
    // serves all handlers of the same argument types.
    static constexpr Vtbl vtbl = {&queryInterface, &addRef, &release, &invoke};

    // A new handler with one reference, owned by the caller.
    static IUnknown* make(const GUID& iid, std::function<HRESULT(A, B)> fn) {
        auto* h = new Handler();
        h->lpVtbl = &vtbl;
        h->iid = iid;
        h->fn = std::move(fn);
        return reinterpret_cast<IUnknown*>(h);
    }
};
using SampleHandlerVtbl = HandlerVtbl<Handler<HRESULT, void*>, HRESULT, void*>;
// Three pointers come before Invoke, so it sits at byte 24 in a 64-bit build and at byte 12 in a
// 32-bit one.
static_assert(offsetof(SampleHandlerVtbl, Invoke) == 3 * sizeof(void*), "Invoke is not slot 3");

// Hands a handler to a registration call and drops our own reference.
template <typename Call>
HRESULT withHandler(IUnknown* handler, Call call) {
    // The callee adds its own reference if it keeps the handler for later. If it refuses, the
    // Release below is the last one and destroys the handler at once, so callers report that
    // failure through their own copy of the completion.
    HRESULT hr = call(handler);
    handler->Release();
    return hr;
}

// ---------------------------------------------------------------- control

class WebView2Control : public BrowserControl {
public:
    // Only stores its arguments; the browser objects appear through initializeEnvironment() and
    // then initialize().
    WebView2Control(Loop& loop, HWND parent) : _loop(loop), _parent(parent) {}
    ~WebView2Control() override { release(); }

    BrowserBackend backend() const override { return BrowserBackend::webView2; }

    Task<std::optional<std::string>> runtimeVersion() override {
        return readyTask<std::optional<std::string>>(webView2RuntimeVersion());
    }

    Task<void> initializeEnvironment(const std::string& folder) override {
        // Refuses a second call both while the first is still under way and after it has
        // succeeded; after a failure the flag is clear again and a new attempt is allowed.
        if (_environment || _creatingEnvironment)
            return failedTask<void>(std::make_exception_ptr(std::runtime_error("the WebView2 environment already exists")));
        const Loader& l = loader();
        if (!l.createEnvironment)
            return failedTask<void>(std::make_exception_ptr(std::runtime_error("WebView2Loader.dll is missing")));
        _creatingEnvironment = true;
        Completion<void> done;
        std::wstring folderW = widen(folder);
        auto alive = _alive;
        // There are two ways to fail: the call itself returns an error and the handler brings no
        // answer, or the call is accepted and the handler later receives the error. Both reject
        // the same task.
        HRESULT hr = withHandler(
            Handler<HRESULT, ICoreWebView2Environment*>::make(
                kIidEnvironmentCompleted,
                [this, alive, done](HRESULT result, ICoreWebView2Environment* env) mutable -> HRESULT {
                    // Has to come before any use of a member: the control may have been destroyed
                    // while the answer was on its way, and then the captured this points to
                    // nothing.
                    if (!*alive) return S_OK;
                    _creatingEnvironment = false;
                    if (FAILED(result) || !env) {
                        // A success code with a null pointer is reported as E_POINTER, since the
                        // message would otherwise claim a failure with code 0x00000000.
                        done.reject(hresultError("CreateCoreWebView2EnvironmentWithOptions", FAILED(result) ? result : E_POINTER));
                        return S_OK;
                    }
                    // The pointer is only lent for the duration of the callback; this reference
                    // keeps it until release().
                    env->lpVtbl->AddRef(env);
                    _environment = env;
                    done.resolve();
                    return S_OK;
                }),
            [&](IUnknown* h) { return l.createEnvironment(nullptr, folderW.c_str(), nullptr, h); });
        if (FAILED(hr)) {
            _creatingEnvironment = false;
            done.reject(hresultError("CreateCoreWebView2EnvironmentWithOptions", hr));
        }
        return done.task();
    }

    Task<void> initialize() override {
        // Once the view exists, a repeated call succeeds without creating another.
        if (_webview) return readyTask();
        if (!_environment)
            return failedTask<void>(std::make_exception_ptr(std::runtime_error("the WebView2 environment was not created")));
        Completion<void> done;
        auto alive = _alive;
        HRESULT hr = withHandler(
            Handler<HRESULT, ICoreWebView2Controller*>::make(
                kIidControllerCompleted,
                [this, alive, done](HRESULT result, ICoreWebView2Controller* controller) mutable -> HRESULT {
                    if (!*alive) return S_OK;
                    if (FAILED(result) || !controller) {
                        done.reject(hresultError("CreateCoreWebView2Controller", FAILED(result) ? result : E_POINTER));
                        return S_OK;
                    }
                    controller->lpVtbl->AddRef(controller);
                    // Stored before the view is asked for, so that release() also closes the
                    // controller when the next step fails.
                    _controller = controller;
                    ICoreWebView2* webview = nullptr;
                    HRESULT h = controller->lpVtbl->get_CoreWebView2(controller, &webview);
                    if (FAILED(h) || !webview) {
                        done.reject(hresultError("get_CoreWebView2", FAILED(h) ? h : E_POINTER));
                        return S_OK;
                    }
                    // The getter already returned a reference of our own, so there is no AddRef
                    // here, unlike for the controller above.
                    _webview = webview;
                    // Comes before the task resolves, so the events of a page that the waiting
                    // caller loads next are not missed.
                    subscribe();
                    done.resolve();
                    return S_OK;
                }),
            [&](IUnknown* h) { return _environment->lpVtbl->CreateCoreWebView2Controller(_environment, _parent, h); });
        if (FAILED(hr)) done.reject(hresultError("CreateCoreWebView2Controller", hr));
        return done.task();
    }

    Task<void> setPopupsInSameView() override {
        // Read when a page asks for a new window, so it takes effect whether it is set before or
        // after initialize(), and release() leaves it set.
        _popupsInSameView = true;
        return readyTask();
    }

    Task<void> loadUrl(const std::string& url) override {
        if (!_webview) return notReady();
        // Success means only that the navigation was accepted. The end of loading is announced
        // through onNavigationCompleted().
        HRESULT hr = _webview->lpVtbl->Navigate(_webview, widen(url).c_str());
        return FAILED(hr) ? failedTask<void>(hresultError("Navigate", hr)) : readyTask();
    }

    Task<void> reload() override {
        if (!_webview) return notReady();
        HRESULT hr = _webview->lpVtbl->Reload(_webview);
        return FAILED(hr) ? failedTask<void>(hresultError("Reload", hr)) : readyTask();
    }

    Task<Json> executeScript(const std::string& script) override {
        if (!_webview) return failedTask<Json>(std::make_exception_ptr(std::runtime_error("the WebView2 control is not ready")));
        Completion<Json> done;
        auto alive = _alive;
        HRESULT hr = withHandler(
            Handler<HRESULT, LPCWSTR>::make(kIidExecuteScriptCompleted,
                                            [alive, done](HRESULT result, LPCWSTR json) mutable -> HRESULT {
                                                if (FAILED(result)) {
                                                    done.reject(hresultError("ExecuteScript", result));
                                                    return S_OK;
                                                }
                                                // WebView2 delivers the script's result as JSON
                                                // text: a script ending in 1 + 1 arrives as "2" and
                                                // becomes the number 2. The last argument makes the
                                                // parser return a discarded value instead of
                                                // throwing.
                                                Json value = Json::parse(json ? narrow(json) : std::string("null"),
                                                                         nullptr, false);
                                                // Text that cannot be parsed becomes a JSON null, so
                                                // the caller cannot tell it from a script that
                                                // returned null.
                                                done.resolve(value.is_discarded() ? Json() : value);
                                                return S_OK;
                                            }),
            [&](IUnknown* h) { return _webview->lpVtbl->ExecuteScript(_webview, widen(script).c_str(), h); });
        if (FAILED(hr)) done.reject(hresultError("ExecuteScript", hr));
        return done.task();
    }

    Task<void> clearCookies() override { return devToolsMethod(L"Network.clearBrowserCookies"); }
    Task<void> clearCache() override { return devToolsMethod(L"Network.clearBrowserCache"); }

    BrowserSubscription onNavigationCompleted(std::function<void()> handler) override {
        auto id = _nextHandler++;
        // Handlers are kept in the control, not in the web view, so they can be added before
        // initialize(). release() drops them, and they must be added again after dispose().
        _navigationHandlers[id] = std::move(handler);
        std::weak_ptr<bool> alive = _alive;
        // The pointer holds null, but its deleter still runs when the last copy goes away, and
        // that removes the handler. The caller must therefore keep the result for as long as it
        // wants the events, and must not take its null value for a failure.
        return std::shared_ptr<void>(nullptr, [this, alive, id](void*) {
            if (auto a = alive.lock(); a && *a) _navigationHandlers.erase(id);
        });
    }
    BrowserSubscription onWebMessage(std::function<void(const WebMessage&)> handler) override {
        auto id = _nextHandler++;
        _messageHandlers[id] = std::move(handler);
        std::weak_ptr<bool> alive = _alive;
        return std::shared_ptr<void>(nullptr, [this, alive, id](void*) {
            // A subscription may outlive the control or its release; the flag is then gone or
            // false, and the map is left alone.
            if (auto a = alive.lock(); a && *a) _messageHandlers.erase(id);
        });
    }

    void setBounds(BrowserBounds b, bool visible) override {
        // Bounds given before the controller exists are dropped, not remembered, so they have to
        // be set again after initialize().
        if (!_controller) return;
        // RECT wants edges, not sizes: x 10, y 20, width 300 and height 200 become left 10, top
        // 20, right 310 and bottom 220.
        RECT r{b.x, b.y, b.x + b.width, b.y + b.height};
        _controller->lpVtbl->put_Bounds(_controller, r);
        _controller->lpVtbl->put_IsVisible(_controller, visible ? TRUE : FALSE);
    }
    void bringToFront() override {
        if (_controller) _controller->lpVtbl->put_IsVisible(_controller, TRUE);
    }

    Task<void> dispose() override {
        // Can be repeated, as each browser pointer is nulled once released.
        release();
        return readyTask();
    }

private:
    Task<void> notReady() {
        return failedTask<void>(std::make_exception_ptr(std::runtime_error("the WebView2 control is not ready")));
    }

    // Sends a DevTools command with an empty parameter object and ignores the content of the
    // reply. The handler captures only the completion and not the control, so it needs no check of
    // the alive flag.
    Task<void> devToolsMethod(const wchar_t* method) {
        if (!_webview) return notReady();
        Completion<void> done;
        HRESULT hr = withHandler(
            Handler<HRESULT, LPCWSTR>::make(kIidDevToolsMethodCompleted,
                                            [done](HRESULT result, LPCWSTR) mutable -> HRESULT {
                                                if (FAILED(result)) done.reject(hresultError("CallDevToolsProtocolMethod", result));
                                                else done.resolve();
                                                return S_OK;
                                            }),
            [&](IUnknown* h) { return _webview->lpVtbl->CallDevToolsProtocolMethod(_webview, method, L"{}", h); });
        if (FAILED(hr)) done.reject(hresultError("CallDevToolsProtocolMethod", hr));
        return done.task();
    }

    // Registers the four browser events on a new view. Runs once for each view, from initialize();
    // the tokens stored here are what release() needs to unregister.
    void subscribe() {
        auto alive = _alive;
        withHandler(Handler<ICoreWebView2*, IUnknown*>::make(kIidNavigationCompleted,
                                                            [this, alive](ICoreWebView2*, IUnknown*) -> HRESULT {
                                                                if (!*alive) return S_OK;
                                                                // Iterates over a copy, because a handler may add or
                                                                // drop subscriptions and so change the map during
                                                                // the loop. A handler removed by an earlier one is
                                                                // therefore still called for this event.
                                                                auto handlers = _navigationHandlers;
                                                                // The event's arguments are not looked at, so
                                                                // handlers also run after a navigation that ended in
                                                                // an error.
                                                                for (auto& [id, h] : handlers) h();
                                                                return S_OK;
                                                            }),
                    [&](IUnknown* h) { return _webview->lpVtbl->add_NavigationCompleted(_webview, h, &_navToken); });
        withHandler(
            Handler<ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>::make(
                kIidWebMessageReceived,
                [this, alive](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
                    if (!*alive || !args) return S_OK;
                    LPWSTR source = nullptr, json = nullptr;
                    args->lpVtbl->get_Source(args, &source);
                    args->lpVtbl->get_WebMessageAsJson(args, &json);
                    WebMessage message;
                    // The origin is derived from the address the browser reports for the sender,
                    // not from the message itself, so subscribers can tell which site is speaking.
                    message.origin = originOf(takeCoString(source));
                    // Both strings have been taken and freed by this point, so the early return
                    // for unparsable text leaks neither.
                    message.value = Json::parse(takeCoString(json), nullptr, false);
                    if (message.value.is_discarded()) return S_OK;
                    auto handlers = _messageHandlers;
                    for (auto& [id, h] : handlers) h(message);
                    return S_OK;
                }),
            [&](IUnknown* h) { return _webview->lpVtbl->add_WebMessageReceived(_webview, h, &_messageToken); });
        // The voice input needs the microphone; every other kind is denied.
        withHandler(
            Handler<ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>::make(
                kIidPermissionRequested,
                [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
                    if (!args) return S_OK;
                    // Starts as unknown so that a getter that fails and writes nothing ends in a
                    // denial.
                    int kind = kPermissionUnknown;
                    args->lpVtbl->get_PermissionKind(args, &kind);
                    args->lpVtbl->put_State(args, kind == kPermissionMicrophone ? kPermissionAllow : kPermissionDeny);
                    return S_OK;
                }),
            [&](IUnknown* h) { return _webview->lpVtbl->add_PermissionRequested(_webview, h, &_permissionToken); });
        // A page's new window opens in this view.
        withHandler(
            Handler<ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>::make(
                kIidNewWindowRequested,
                [this, alive](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                    // Without setPopupsInSameView() the event is left untouched, and WebView2
                    // deals with the new window in its default way.
                    if (!*alive || !args || !_popupsInSameView) return S_OK;
                    LPWSTR uri = nullptr;
                    args->lpVtbl->get_Uri(args, &uri);
                    std::wstring target = uri ? std::wstring(uri) : std::wstring();
                    if (uri) CoTaskMemFree(uri);
                    // Marking the event as handled keeps WebView2 from opening a window of its
                    // own. With an empty address the request is thus swallowed and the current
                    // page stays.
                    args->lpVtbl->put_Handled(args, TRUE);
                    if (!target.empty() && _webview) _webview->lpVtbl->Navigate(_webview, target.c_str());
                    return S_OK;
                }),
            [&](IUnknown* h) { return _webview->lpVtbl->add_NewWindowRequested(_webview, h, &_newWindowToken); });
    }

    // Shared by dispose() and the destructor. The old flag goes false first, so callbacks that
    // arrive during or after the teardown return early.
    void release() {
        *_alive = false;
        // A fresh flag for the next use of this object. Handlers still held by the browser keep
        // the old one, which stays false.
        _alive = std::make_shared<bool>(true);
        _navigationHandlers.clear();
        _messageHandlers.clear();
        if (_webview) {
            // The events are unregistered while the view is still held, since the tokens mean
            // something only to that view.
            _webview->lpVtbl->remove_NavigationCompleted(_webview, _navToken);
            _webview->lpVtbl->remove_WebMessageReceived(_webview, _messageToken);
            _webview->lpVtbl->remove_PermissionRequested(_webview, _permissionToken);
            _webview->lpVtbl->remove_NewWindowRequested(_webview, _newWindowToken);
            _webview->lpVtbl->Release(_webview);
            _webview = nullptr;
        }
        if (_controller) {
            // Close shuts the browser view down explicitly; merely dropping our reference would
            // leave that to whoever else still holds one.
            _controller->lpVtbl->Close(_controller);
            _controller->lpVtbl->Release(_controller);
            _controller = nullptr;
        }
        if (_environment) {
            _environment->lpVtbl->Release(_environment);
            _environment = nullptr;
        }
    }

    Loop& _loop;
    HWND _parent;
    ICoreWebView2Environment* _environment = nullptr;
    ICoreWebView2Controller* _controller = nullptr;
    ICoreWebView2* _webview = nullptr;
    bool _creatingEnvironment = false;
    bool _popupsInSameView = false;
    EventRegistrationToken _navToken{}, _messageToken{}, _permissionToken{}, _newWindowToken{};
    // The maps have no lock: WebView2 calls back on the thread that created it, through that
    // thread's message loop, and the control must be used from the same thread.
    std::map<std::uint64_t, std::function<void()>> _navigationHandlers;
    std::map<std::uint64_t, std::function<void(const WebMessage&)>> _messageHandlers;
    // Serves both maps and is not reset by release(), so a late subscription cannot hit a newer
    // handler's entry.
    std::uint64_t _nextHandler = 1;
    // True while the callbacks may use this object. Browser callbacks hold it strongly, so they
    // can read it after the control is gone; subscriptions hold it weakly.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace

// Can be asked before any environment exists. Gives nothing when the loader or its export is
// missing, or when no runtime is found.
std::optional<std::string> webView2RuntimeVersion() {
    const Loader& l = loader();
    if (!l.getVersion) return std::nullopt;
    LPWSTR version = nullptr;
    // A null folder asks for the runtime installed on the machine rather than one shipped with a
    // program.
    HRESULT hr = l.getVersion(nullptr, &version);
    // Taken before the result is checked, so the string is freed on either path.
    std::string text = takeCoString(version);
    if (FAILED(hr) || text.empty()) return std::nullopt;
    return text;
}

// Stricter than createWebView2Control(), which does without the version export.
bool webView2LoaderLoaded() { return loader().module != nullptr && loader().getVersion && loader().createEnvironment; }

std::unique_ptr<BrowserControl> createWebView2Control(Loop& loop, void* parentWindow) {
    // Null tells the caller that this backend cannot be used here. It does not show whether a
    // runtime is installed; that comes out in runtimeVersion() or when the environment is created.
    if (!loader().createEnvironment || !parentWindow) return nullptr;
    return std::make_unique<WebView2Control>(loop, static_cast<HWND>(parentWindow));
}

}  // namespace quelvar::platform
