// A stand-in WebView2 runtime for the tests under Wine. Microsoft's
// WebView2Loader.dll, pointed at a runtime folder by
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, reads the version resource of
// <folder>\EBWebView\x64\EmbeddedBrowserWebView.dll and calls its export
// CreateWebViewEnvironmentWithOptionsInternal. This DLL is that file: it
// answers with an environment, a controller and a view that implement what
// the program uses of ICoreWebView2Environment, ICoreWebView2Controller and
// ICoreWebView2, and drives a real (Linux) chromium over the DevTools
// protocol, through the module's own DevTools client.
//
// Environment variables:
//   QUELVAR_BROWSER, QUELVAR_BROWSER_ARGS  the browser and its extra switches
//   QUELVAR_WEBVIEW2_STANDIN_FAIL          environment | controller | navigation:
//                                          that step fails
//   QUELVAR_WEBVIEW2_STANDIN_LOG           a file that gets one line per call
//                                          the tests look at
//
// The objects are COM objects in the C layout of Microsoft's header (a
// table of function pointers first); every method not listed answers
// E_NOTIMPL.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <map>
#include <memory>
#include <string>

#include "browser/devtools_browser_control.h"
#include "browser/devtools_port_library.h"
#include "core/debug_log.h"
#include "core/loop.h"
#include "platform/env.h"
#include "platform/processes.h"
#include "wide_text.h"

using namespace quelvar;

namespace {

// Set when the DLL is loaded and used as the owner of the loop's window class, which therefore
// belongs to this DLL and not to the program.
HMODULE g_module = nullptr;

// ---------------------------------------------------------------- log

void note(const std::string& line) {
    // Looked up once per process, so a later change of the variable has no effect on where lines
    // go.
    static const std::optional<std::string> path = platform::getEnv("QUELVAR_WEBVIEW2_STANDIN_LOG");
    if (!path || path->empty()) return;
    std::wstring w = platform::widen(*path);
    // Opened and closed for each line, so a test can read a line as soon as the call returns.
    // Binary append keeps the line ends a plain "\n"; if the file can't be opened the line is
    // dropped.
    if (FILE* f = _wfopen(w.c_str(), L"ab")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

// Read afresh at each call, unlike the log's path. With the variable unset, the result equals none
// of the step names and no step is made to fail.
std::string failStep() { return platform::getEnv("QUELVAR_WEBVIEW2_STANDIN_FAIL").value_or(""); }

// ---------------------------------------------------------------- loop

// Posts and timers on a message-only window of the calling (UI) thread,
// with a window class of this DLL's own.
class StandInLoop : public Loop {
public:
    // The window belongs to the thread that runs this constructor, and its posts and timers are
    // delivered only while that thread pumps messages.
    StandInLoop() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &StandInLoop::proc;
        wc.hInstance = g_module;
        wc.lpszClassName = L"QuelvarWebView2StandInLoop";
        RegisterClassExW(&wc);
        _hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, g_module, nullptr);
        // Set only after the window exists, so messages sent during its creation find a null
        // pointer in proc and take the default handling.
        SetWindowLongPtrW(_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        QueryPerformanceFrequency(&_frequency);
    }
    void post(std::function<void()> task) override {
        // A message carries only a pointer-sized value, so the task moves to the heap and is owned
        // by the message until proc takes it. If the message is refused nobody else would free it,
        // hence the delete.
        auto* heap = new std::function<void()>(std::move(task));
        if (!PostMessageW(_hwnd, kRun, 0, reinterpret_cast<LPARAM>(heap))) delete heap;
    }
    // Windows timers repeat until killed, so a one-shot timer is the same timer with its entry
    // marked; proc cancels it when it first fires. Ids count up from 1 and are not reused, so a
    // stale message can't match a newer timer.
    TimerId startTimer(Millis delayMs, std::function<void()> fn, bool periodic) override {
        const TimerId id = _next++;
        _timers[id] = {std::move(fn), periodic};
        // A delay of zero or less becomes 1 ms.
        SetTimer(_hwnd, static_cast<UINT_PTR>(id), static_cast<UINT>(delayMs < 1 ? 1 : delayMs), nullptr);
        return id;
    }
    // An id that is unknown or has already fired is no error: nothing is killed and nothing
    // erased. Killing a timer leaves its queued WM_TIMER messages in place, so the erased entry is
    // what stops the callback.
    void cancelTimer(TimerId id) override {
        KillTimer(_hwnd, static_cast<UINT_PTR>(id));
        _timers.erase(id);
    }
    Millis now() const override {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        // Multiplying first keeps the fraction of a second: at 10,000,000 counts per second,
        // 25,000,000 counts give 2500 ms, while dividing first would give 2000.
        return static_cast<Millis>(t.QuadPart * 1000 / _frequency.QuadPart);
    }

private:
    static constexpr UINT kRun = WM_APP + 1;
    struct TimerEntry {
        std::function<void()> fn;
        bool periodic;
    };

    // Runs posted tasks and due timers. Exceptions end here because they must not travel through
    // the Windows code that called the procedure; one failing callback therefore doesn't stop the
    // next.
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<StandInLoop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == kRun) {
            // Takes the task back from the message before running it, so it is freed even when it
            // throws.
            std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
            try {
                (*task)();
            } catch (...) {
            }
            return 0;
        }
        if (self && msg == WM_TIMER) {
            auto it = self->_timers.find(static_cast<TimerId>(wp));
            // A WM_TIMER that was already queued when its timer was cancelled ends up here and is
            // ignored.
            if (it == self->_timers.end()) {
                KillTimer(hwnd, wp);
                return 0;
            }
            // A copy, because the callback may cancel its own timer, and erasing the entry would
            // destroy the function while it runs.
            std::function<void()> fn = it->second.fn;
            // Removed before the call, so a callback that runs long or pumps messages itself can't
            // be fired a second time.
            if (!it->second.periodic) self->cancelTimer(it->first);
            try {
                fn();
            } catch (...) {
            }
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    HWND _hwnd = nullptr;
    LARGE_INTEGER _frequency{};
    TimerId _next = 1;
    std::map<TimerId, TimerEntry> _timers;
};

// The first call creates the loop on the calling thread, so it has to come from the UI thread;
// building a Browser does that. The loop is never deleted, and it becomes the current loop only if
// there is none yet.
StandInLoop& loop() {
    static StandInLoop* l = [] {
        auto* created = new StandInLoop();
        if (!Loop::hasCurrent()) Loop::setCurrent(created);
        return created;
    }();
    return *l;
}

// ---------------------------------------------------------------- COM helpers

HRESULT STDMETHODCALLTYPE notImplemented() { return E_NOTIMPL; }

// Every slot of a table answers E_NOTIMPL until it is given a function.
template <typename Vtbl>
void fillNotImplemented(Vtbl& v) {
    // Treats the table as an array of pointers: one of 56 bytes has 7 slots on x64. A single
    // function without parameters can fill them all because there the caller, not the callee,
    // clears the arguments.
    auto** slots = reinterpret_cast<void**>(&v);
    for (size_t i = 0; i < sizeof(Vtbl) / sizeof(void*); ++i)
        slots[i] = reinterpret_cast<void*>(&notImplemented);
}

// The cast is needed because the functions take the concrete struct where the header names the
// interface. It also turns off the compiler's check, so each signature must be matched to the
// header by hand.
#define SLOT(vtbl, name, fn) (vtbl).name = reinterpret_cast<decltype((vtbl).name)>(fn)

// The IUnknown of an object whose first member is its table.
template <typename Obj>
HRESULT STDMETHODCALLTYPE queryInterface(Obj* self, REFIID riid, void** out) {
    // Only IUnknown and the object's own interface are known. Success hands the caller a reference
    // of its own; a refusal leaves null in the output.
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Obj::iid())) {
        *out = self;
        ++self->refs;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
template <typename Obj>
ULONG STDMETHODCALLTYPE addRef(Obj* self) {
    // Counts start at 1, the creator's own reference, which the creator has to give up with
    // release.
    return ++self->refs;
}
template <typename Obj>
ULONG STDMETHODCALLTYPE release(Obj* self) {
    // The new count is kept in a local because the object may be gone by the time it is returned.
    const ULONG n = --self->refs;
    if (n == 0) delete self;
    return n;
}
template <typename Obj, typename Vtbl>
void setUnknown(Vtbl& v) {
    // Must come first: filling the table afterwards would overwrite the three functions set below.
    // For the same reason each table() calls this before its own slots.
    fillNotImplemented(v);
    SLOT(v, QueryInterface, &queryInterface<Obj>);
    SLOT(v, AddRef, &addRef<Obj>);
    SLOT(v, Release, &release<Obj>);
}

// The receiver frees the string with CoTaskMemFree, so it has to come from the matching allocator.
// The extra character is the terminator: "ab" takes 3 characters, 6 bytes. Null when the
// allocation fails.
LPWSTR coString(const std::string& s) {
    const std::wstring w = platform::widen(s);
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
    if (out) std::wmemcpy(out, w.c_str(), w.size() + 1);
    return out;
}

// Keeps a handler (any COM object) with one reference.
struct HandlerRef {
    IUnknown* p = nullptr;
    HandlerRef() = default;
    // Works for any COM object, since every COM table begins with the three functions of IUnknown.
    // A null handler is accepted and stays null, which lets callers pass an optional one on.
    explicit HandlerRef(void* handler) : p(static_cast<IUnknown*>(handler)) {
        if (p) p->lpVtbl->AddRef(p);
    }
    HandlerRef(const HandlerRef& o) : HandlerRef(o.p) {}
    HandlerRef& operator=(const HandlerRef& o) {
        if (this != &o) {
            // The new object is referenced before the old one is released, in case releasing the
            // old one would drop the last reference to the new.
            if (o.p) o.p->lpVtbl->AddRef(o.p);
            if (p) p->lpVtbl->Release(p);
            p = o.p;
        }
        return *this;
    }
    ~HandlerRef() {
        if (p) p->lpVtbl->Release(p);
    }
    template <typename T>
    T* as() const {
        // Adds no reference, so the pointer is good only as long as this HandlerRef or another
        // owner lives.
        return reinterpret_cast<T*>(p);
    }
};

// ---------------------------------------------------------------- event args

struct NavigationArgs {
    // Has to stay the first member: a COM caller finds the table through the first pointer of the
    // object. Being first also lets the creating code set it with a one-value initialiser, leaving
    // the count at 1.
    const ICoreWebView2NavigationCompletedEventArgsVtbl* lpVtbl;
    std::atomic<ULONG> refs{1};
    BOOL success = TRUE;
    UINT64 id = 0;
    static const IID& iid() { return IID_ICoreWebView2NavigationCompletedEventArgs; }
    static HRESULT STDMETHODCALLTYPE isSuccess(NavigationArgs* s, BOOL* v) { return *v = s->success, S_OK; }
    // A failure is reported as an aborted connection whatever its cause was.
    static HRESULT STDMETHODCALLTYPE status(NavigationArgs* s, COREWEBVIEW2_WEB_ERROR_STATUS* v) {
        *v = s->success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE navigationId(NavigationArgs* s, UINT64* v) { return *v = s->id, S_OK; }
    static const ICoreWebView2NavigationCompletedEventArgsVtbl* table() {
        // Built once, on first use, and shared by all objects of the type. It is static because
        // the objects keep only a pointer to it.
        static const ICoreWebView2NavigationCompletedEventArgsVtbl v = [] {
            ICoreWebView2NavigationCompletedEventArgsVtbl t;
            setUnknown<NavigationArgs>(t);
            SLOT(t, get_IsSuccess, &isSuccess);
            SLOT(t, get_WebErrorStatus, &status);
            SLOT(t, get_NavigationId, &navigationId);
            return t;
        }();
        return &v;
    }
};

struct MessageArgs {
    const ICoreWebView2WebMessageReceivedEventArgsVtbl* lpVtbl;
    std::atomic<ULONG> refs{1};
    std::string source, json;
    static const IID& iid() { return IID_ICoreWebView2WebMessageReceivedEventArgs; }
    // Each call returns a fresh copy that the handler must free, so the text stays valid after
    // these arguments are released.
    static HRESULT STDMETHODCALLTYPE getSource(MessageArgs* s, LPWSTR* v) { return *v = coString(s->source), S_OK; }
    static HRESULT STDMETHODCALLTYPE getJson(MessageArgs* s, LPWSTR* v) { return *v = coString(s->json), S_OK; }
    static const ICoreWebView2WebMessageReceivedEventArgsVtbl* table() {
        static const ICoreWebView2WebMessageReceivedEventArgsVtbl v = [] {
            ICoreWebView2WebMessageReceivedEventArgsVtbl t;
            setUnknown<MessageArgs>(t);
            SLOT(t, get_Source, &getSource);
            SLOT(t, get_WebMessageAsJson, &getJson);
            return t;
        }();
        return &v;
    }
};

struct ProcessFailedArgs {
    const ICoreWebView2ProcessFailedEventArgsVtbl* lpVtbl;
    std::atomic<ULONG> refs{1};
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    static const IID& iid() { return IID_ICoreWebView2ProcessFailedEventArgs; }
    static HRESULT STDMETHODCALLTYPE getKind(ProcessFailedArgs* s, COREWEBVIEW2_PROCESS_FAILED_KIND* v) {
        return *v = s->kind, S_OK;
    }
    static const ICoreWebView2ProcessFailedEventArgsVtbl* table() {
        static const ICoreWebView2ProcessFailedEventArgsVtbl v = [] {
            ICoreWebView2ProcessFailedEventArgsVtbl t;
            setUnknown<ProcessFailedArgs>(t);
            SLOT(t, get_ProcessFailedKind, &getKind);
            return t;
        }();
        return &v;
    }
};

// ---------------------------------------------------------------- the browser

struct WebView;

// One chromium, shared by the environment, the controller and the view.
struct Browser {
    // Installs the transport and builds the DevTools control, but doesn't initialise it;
    // Environment::start does that once a controller is asked for. Calling loop() here also fixes
    // the thread on which the events will run.
    explicit Browser(std::string profile) : profile(std::move(profile)) {
        installDevToolsPortTransport();
        DevToolsOptions options;
        options.browserPath = platform::getEnv("QUELVAR_BROWSER").value_or("");
        if (auto extra = platform::getEnv("QUELVAR_BROWSER_ARGS")) options.extraArgs = platform::splitWindowsArguments(*extra);
        devtools = std::make_unique<DevToolsBrowserControl>(loop(), std::move(options));
    }

    std::string profile;
    std::unique_ptr<DevToolsBrowserControl> devtools;
    // Null until the controller is ready; the fire functions do nothing before then. The reference
    // that keeps the view belongs to the controller.
    WebView* view = nullptr;  // not owned
    bool closed = false;
    bool failedReported = false;
    // One counter for all the event lists, so a token given for one event never matches a handler
    // of another.
    std::int64_t nextToken = 1;
    UINT64 nextNavigation = 1;
    // Ordered by token, and tokens only grow, so handlers are called in the order they were added.
    std::map<std::int64_t, HandlerRef> navigation, messages, permissions, newWindows, processFailed;
    BrowserSubscription navigationSub, messageSub;
    Timer health;
    // Shared with callbacks that hold a bare pointer to this object. They look at the flag first,
    // and Controller::close clears it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    void fireNavigation(bool success);
    void fireMessage(const WebMessage& m);
    void fireProcessFailed();
    void watchHealth();
};

struct WebView {
    const ICoreWebView2Vtbl* lpVtbl;
    std::atomic<ULONG> refs{1};
    std::shared_ptr<Browser> browser;
    static const IID& iid() { return IID_ICoreWebView2; }

    // Returns at once; the outcome arrives later as an event. The page is loaded from a post, so
    // no handler runs inside the host's own call.
    static HRESULT STDMETHODCALLTYPE navigate(WebView* s, LPCWSTR uri) {
        if (!uri) return E_INVALIDARG;
        const std::string url = platform::narrow(uri);
        note("navigate " + url);
        auto b = s->browser;
        if (failStep() == "navigation") {
            // The simulated failure is posted too, so the host sees it after Navigate has returned
            // success.
            loop().post([b] { b->fireNavigation(false); });
            return S_OK;
        }
        loop().post([b, url] {
            Task<void> t = b->devtools->loadUrl(url);
            // A load error is only logged here. The success event comes from the subscription made
            // when the controller was created.
            t.onDone([t, url] {
                if (t.failed()) note("navigate failed: " + describeError(t.error()));
            });
        });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE reload(WebView* s) {
        note("reload");
        (void)s->browser->devtools->reload();
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE executeScript(WebView* s, LPCWSTR script, void* handler) {
        if (!script) return E_INVALIDARG;
        // The host may release its handler as soon as this call returns, so a reference is held
        // until the script has answered.
        HandlerRef h(handler);
        Task<Json> t = s->browser->devtools->executeScript(platform::narrow(script));
        t.onDone([t, h]() mutable {
            auto* handler = h.as<ICoreWebView2ExecuteScriptCompletedHandler>();
            // Without a handler the script still runs and its result is dropped.
            if (!handler) return;
            if (t.failed()) {
                handler->lpVtbl->Invoke(handler, E_FAIL, L"null");
                return;
            }
            // The result goes back as JSON text, so a script that yields a string delivers it with
            // its quotes. The local keeps the buffer alive until Invoke returns.
            const std::wstring json = platform::widen(t.get().dump());
            handler->lpVtbl->Invoke(handler, S_OK, json.c_str());
        });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE callDevTools(WebView* s, LPCWSTR method, LPCWSTR, void* handler) {
        const std::string name = method ? platform::narrow(method) : "";
        note("devtools " + name);
        HandlerRef h(handler);
        // Only these two methods reach the browser. Any other name completes at once with success
        // and an empty object, and the parameters are not read in either case.
        Task<void> t = name == "Network.clearBrowserCookies" ? s->browser->devtools->clearCookies()
                       : name == "Network.clearBrowserCache" ? s->browser->devtools->clearCache()
                                                              : readyTask();
        t.onDone([t, h] {
            auto* handler = h.as<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>();
            if (handler) handler->lpVtbl->Invoke(handler, t.failed() ? E_FAIL : S_OK, L"{}");
        });
        return S_OK;
    }

    // Hands out the next token, starting at 1, and keeps a reference to the handler until the
    // token is removed.
    static HRESULT add(std::shared_ptr<Browser>& b, std::map<std::int64_t, HandlerRef>& list, void* handler,
                       EventRegistrationToken* token) {
        if (!handler || !token) return E_INVALIDARG;
        token->value = b->nextToken++;
        list[token->value] = HandlerRef(handler);
        return S_OK;
    }
// Makes the add and remove pair for one event list. Erasing an entry releases its handler; a token
// that isn't in the list changes nothing and still answers S_OK.
#define EVENT(name, list)                                                                                      \
    static HRESULT STDMETHODCALLTYPE add##name(WebView* s, void* h, EventRegistrationToken* t) {              \
        return add(s->browser, s->browser->list, h, t);                                                       \
    }                                                                                                         \
    static HRESULT STDMETHODCALLTYPE remove##name(WebView* s, EventRegistrationToken t) {                     \
        s->browser->list.erase(t.value);                                                                      \
        return S_OK;                                                                                          \
    }
    EVENT(Navigation, navigation)
    EVENT(Message, messages)
    EVENT(Permission, permissions)
    EVENT(NewWindow, newWindows)
    EVENT(ProcessFailed, processFailed)
#undef EVENT

    static const ICoreWebView2Vtbl* table() {
        static const ICoreWebView2Vtbl v = [] {
            ICoreWebView2Vtbl t;
            setUnknown<WebView>(t);
            SLOT(t, Navigate, &navigate);
            SLOT(t, Reload, &reload);
            SLOT(t, ExecuteScript, &executeScript);
            SLOT(t, CallDevToolsProtocolMethod, &callDevTools);
            SLOT(t, add_NavigationCompleted, &addNavigation);
            SLOT(t, remove_NavigationCompleted, &removeNavigation);
            SLOT(t, add_WebMessageReceived, &addMessage);
            SLOT(t, remove_WebMessageReceived, &removeMessage);
            SLOT(t, add_PermissionRequested, &addPermission);
            SLOT(t, remove_PermissionRequested, &removePermission);
            SLOT(t, add_NewWindowRequested, &addNewWindow);
            SLOT(t, remove_NewWindowRequested, &removeNewWindow);
            SLOT(t, add_ProcessFailed, &addProcessFailed);
            SLOT(t, remove_ProcessFailed, &removeProcessFailed);
            return t;
        }();
        return &v;
    }
};

// Numbers the completed navigations rather than the calls to Navigate, so the first event has id 1
// whichever call caused it.
void Browser::fireNavigation(bool success) {
    if (closed || !view) return;
    auto* args = new NavigationArgs{NavigationArgs::table()};
    args->success = success ? TRUE : FALSE;
    args->id = nextNavigation++;
    note(std::string("navigation completed ") + (success ? "ok" : "failed"));
    // Iterates over a copy, because a handler may add or remove handlers while it runs. The copy's
    // references also keep each handler alive until its turn is over.
    auto handlers = navigation;
    for (auto& [token, h] : handlers) {
        auto* handler = h.as<ICoreWebView2NavigationCompletedEventHandler>();
        handler->lpVtbl->Invoke(handler, reinterpret_cast<ICoreWebView2*>(view),
                                reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
    }
    // Gives up the creator's reference; a handler that kept the arguments holds one of its own.
    release(args);
}

void Browser::fireMessage(const WebMessage& m) {
    if (closed || !view) return;
    auto* args = new MessageArgs{MessageArgs::table()};
    // The program expects the address of a page here, not a bare origin, so the root path is
    // appended.
    args->source = m.origin + "/";
    args->json = m.value.dump();
    auto handlers = messages;
    for (auto& [token, h] : handlers) {
        auto* handler = h.as<ICoreWebView2WebMessageReceivedEventHandler>();
        handler->lpVtbl->Invoke(handler, reinterpret_cast<ICoreWebView2*>(view),
                                reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
    }
    release(args);
}

void Browser::fireProcessFailed() {
    // A browser that goes away because the host closed it is not a failure, and a real failure is
    // reported once only.
    if (closed || failedReported || !view) return;
    failedReported = true;
    // Stopped before the handlers run, so no further probe starts while the host reacts to the
    // news.
    health.cancel();
    note("browser process exited");
    auto* args = new ProcessFailedArgs{ProcessFailedArgs::table()};
    auto handlers = processFailed;
    for (auto& [token, h] : handlers) {
        auto* handler = h.as<ICoreWebView2ProcessFailedEventHandler>();
        handler->lpVtbl->Invoke(handler, reinterpret_cast<ICoreWebView2*>(view),
                                reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
    }
    release(args);
}

// The runtime tells its host when its browser process is gone; here the
// browser's connection closing is that sign.
void Browser::watchHealth() {
    auto a = alive;
    // Runs a trivial script every second, so a browser that has gone is noticed at the next tick,
    // up to about a second late.
    health = Timer::periodic(loop(), 1000, [this, a] {
        if (!*a || closed) return;
        Task<Json> t = devtools->executeScript("1");
        t.onDone([this, a, t] {
            // The flag is tested before anything of this object is used, since the answer may come
            // after the controller was closed.
            if (!*a || !t.failed()) return;
            const std::string why = describeError(t.error());
            // Only an error text that speaks of a closed connection or a browser not running
            // counts as an exit. Any other error is ignored and the next tick tries again.
            if (why.find("closed") != std::string::npos || why.find("not running") != std::string::npos)
                fireProcessFailed();
        });
    });
}

// ---------------------------------------------------------------- controller

struct Controller {
    const ICoreWebView2ControllerVtbl* lpVtbl;
    std::atomic<ULONG> refs{1};
    std::shared_ptr<Browser> browser;
    WebView* view = nullptr;
    static const IID& iid() { return IID_ICoreWebView2Controller; }

    // Gives up the reference received at creation. The view itself stays as long as the host holds
    // one from get_CoreWebView2.
    ~Controller() {
        if (view) release(view);
    }
    static HRESULT STDMETHODCALLTYPE ok() { return S_OK; }
    static HRESULT STDMETHODCALLTYPE putBounds(Controller*, RECT r) {
        // Logs the size, not the corners: left 10, top 20, right 810, bottom 620 gives "800x600".
        // The browser itself is not resized.
        note("bounds " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE putVisible(Controller*, BOOL visible) {
        note(std::string("visible ") + (visible ? "1" : "0"));
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE parentMoved(Controller*) {
        note("NotifyParentWindowPositionChanged");
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE close(Controller* s) {
        // A second close answers success without another log line or another shutdown.
        if (s->browser->closed) return S_OK;
        note("close");
        // The flags are set before the subscriptions and the browser are taken down, so a callback
        // that arrives during the shutdown finds the browser closed.
        s->browser->closed = true;
        s->browser->health.cancel();
        *s->browser->alive = false;
        s->browser->navigationSub.reset();
        s->browser->messageSub.reset();
        // The browser goes with its last controller, as the runtime's does.
        auto b = s->browser;
        Task<void> t = b->devtools->dispose();
        // The empty callback exists for what it captures: it holds the Browser until the shutdown
        // has finished, even if the host releases its last object right after Close.
        t.onDone([b] {});
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE coreWebView2(Controller* s, ICoreWebView2** out) {
        if (!out) return E_POINTER;
        if (!s->view) return E_FAIL;
        // The caller receives a reference of its own and must release it.
        ++s->view->refs;
        *out = reinterpret_cast<ICoreWebView2*>(s->view);
        return S_OK;
    }
    static const ICoreWebView2ControllerVtbl* table() {
        static const ICoreWebView2ControllerVtbl v = [] {
            ICoreWebView2ControllerVtbl t;
            setUnknown<Controller>(t);
            SLOT(t, put_Bounds, &putBounds);
            SLOT(t, put_IsVisible, &putVisible);
            SLOT(t, NotifyParentWindowPositionChanged, &parentMoved);
            SLOT(t, Close, &close);
            SLOT(t, get_CoreWebView2, &coreWebView2);
            return t;
        }();
        return &v;
    }
};

// ---------------------------------------------------------------- environment

struct Environment {
    const ICoreWebView2EnvironmentVtbl* lpVtbl;
    std::atomic<ULONG> refs{1};
    std::shared_ptr<Browser> browser;
    static const IID& iid() { return IID_ICoreWebView2Environment; }

    // Takes the pointer by value, so the coroutine itself keeps the browser alive across its
    // suspensions. The steps run strictly in turn; an error in one skips the rest and shows up as
    // a failed task.
    static Task<void> start(std::shared_ptr<Browser> b) {
        co_await b->devtools->initializeEnvironment(b->profile);
        co_await b->devtools->initialize();
        co_await b->devtools->setPopupsInSameView();
    }

    // The parent window is not used. S_OK here means only that the work has begun; the handler
    // later gets either the controller or E_FAIL with a null pointer.
    static HRESULT STDMETHODCALLTYPE createController(Environment* s, HWND, void* handler) {
        if (!handler) return E_INVALIDARG;
        note("create controller");
        HandlerRef h(handler);
        auto b = s->browser;
        if (failStep() == "controller") {
            loop().post([h] {
                auto* handler = h.as<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>();
                handler->lpVtbl->Invoke(handler, E_FAIL, nullptr);
            });
            return S_OK;
        }
        Task<void> t = start(b);
        t.onDone([t, h, b] {
            auto* handler = h.as<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>();
            if (t.failed()) {
                note("controller failed: " + describeError(t.error()));
                handler->lpVtbl->Invoke(handler, E_FAIL, nullptr);
                return;
            }
            // Starts with one reference, which passes to the controller below; the browser only
            // notes the address.
            auto* view = new WebView{WebView::table()};
            view->browser = b;
            b->view = view;
            auto* controller = new Controller{Controller::table()};
            controller->browser = b;
            controller->view = view;
            auto a = b->alive;
            // A bare pointer on purpose: the browser owns these subscriptions, and a shared
            // pointer inside them would form a cycle that keeps it alive for good.
            Browser* raw = b.get();
            // Subscribed before the handler learns of the controller, so a navigation started from
            // inside the handler is already reported.
            b->navigationSub = b->devtools->onNavigationCompleted([raw, a] {
                if (*a) raw->fireNavigation(true);
            });
            b->messageSub = b->devtools->onWebMessage([raw, a](const WebMessage& m) {
                if (*a) raw->fireMessage(m);
            });
            b->watchHealth();
            note("controller ready");
            handler->lpVtbl->Invoke(handler, S_OK, reinterpret_cast<ICoreWebView2Controller*>(controller));
            // From here on the controller lives only if the handler added a reference during
            // Invoke; otherwise it is deleted now, and its view with it.
            release(controller);
        });
        return S_OK;
    }
    static HRESULT STDMETHODCALLTYPE version(Environment*, LPWSTR* out) {
        if (!out) return E_POINTER;
        *out = coString("120.0.0.0");
        return S_OK;
    }
    static const ICoreWebView2EnvironmentVtbl* table() {
        static const ICoreWebView2EnvironmentVtbl v = [] {
            ICoreWebView2EnvironmentVtbl t;
            setUnknown<Environment>(t);
            SLOT(t, CreateCoreWebView2Controller, &createController);
            SLOT(t, get_BrowserVersionString, &version);
            return t;
        }();
        return &v;
    }
};

// The getter names a slot of the options table, so one function reads any text option. Missing
// options, a failed getter and a null value all give an empty text.
std::string optionText(ICoreWebView2EnvironmentOptions* options,
                       HRESULT(STDMETHODCALLTYPE* ICoreWebView2EnvironmentOptionsVtbl::*getter)(
                           ICoreWebView2EnvironmentOptions*, LPWSTR*)) {
    if (!options) return "";
    LPWSTR value = nullptr;
    if (FAILED((options->lpVtbl->*getter)(options, &value)) || !value) return "";
    std::string out = platform::narrow(value);
    // The getter's string belongs to the caller, so it is freed once it has been copied.
    CoTaskMemFree(value);
    return out;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = instance;
    return TRUE;
}

// What Microsoft's loader calls, with its own first two arguments.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    BOOL, int runtimeType, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    const std::string folder = userDataFolder ? platform::narrow(userDataFolder) : "";
    // Logged before any check, so a call that is refused below leaves its line as well.
    note("environment runtime-type=" + std::to_string(runtimeType) + " folder=" + folder + " arguments=" +
         optionText(options, &ICoreWebView2EnvironmentOptionsVtbl::get_AdditionalBrowserArguments) + " target=" +
         optionText(options, &ICoreWebView2EnvironmentOptionsVtbl::get_TargetCompatibleBrowserVersion));
    if (!handler) return E_POINTER;
    // This failure is the return value itself and the handler is never called, unlike a controller
    // failure, which arrives through the handler.
    if (failStep() == "environment") return E_FAIL;
    HandlerRef h(handler);
    auto* env = new Environment{Environment::table()};
    env->browser = std::make_shared<Browser>(folder);
    // Runs after this function has returned, on the thread that owns the loop. The environment's
    // first reference is held by the post and given up after Invoke, so the handler has to add its
    // own to keep it.
    loop().post([h, env] {
        auto* handler = h.as<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>();
        handler->lpVtbl->Invoke(handler, S_OK, reinterpret_cast<ICoreWebView2Environment*>(env));
        release(env);
    });
    return S_OK;
}
