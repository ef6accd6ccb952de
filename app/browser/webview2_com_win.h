#pragma once
// What the WebView2 backend needs of COM: a holder of one reference, our own
// objects that the runtime holds (counted references), handler objects that
// call a std::function, and the runtime's strings and error codes as text.
// Windows only, for the backend's files.
#include <windows.h>

#include <WebView2.h>

#include <atomic>
#include <cwchar>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/debug_log.h"
#include "status_text.h"
#include "wide_text.h"

namespace quelvar::webview2 {

// A string the runtime allocated, as UTF-8; frees it.
inline std::string takeCoString(LPWSTR s) {
    if (!s) return {};
    std::string out = platform::narrow(s);
    CoTaskMemFree(s);
    return out;
}

// A copy of `s` for the runtime, which frees it.
inline LPWSTR coString(const std::wstring& s) {
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
    if (out) std::wmemcpy(out, s.c_str(), s.size() + 1);
    return out;
}

inline std::string hresultText(const char* what, HRESULT hr) {
    return std::string(what) + " failed (" + hresultHex(hr) + ")";
}

inline std::exception_ptr hresultError(const char* what, HRESULT hr) {
    return std::make_exception_ptr(std::runtime_error(hresultText(what, hr)));
}

// Holds one COM reference.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() { reset(); }
    T* get() const { return _p; }
    T* operator->() const { return _p; }
    explicit operator bool() const { return _p != nullptr; }
    // For out-parameters that hand over a reference.
    T** put() {
        reset();
        return &_p;
    }
    // Keeps `p` with a reference of its own.
    void assign(T* p) {
        if (p) p->AddRef();
        reset();
        _p = p;
    }
    void reset() {
        if (_p) _p->Release();
        _p = nullptr;
    }

private:
    T* _p = nullptr;
};

// ---------------------------------------------------------------- handlers

// IUnknown for an object of ours that the runtime holds: one interface,
// counted references, deleted with the last one.
template <typename I, const IID& Iid>
class ComObject : public I {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid)) {
            *out = static_cast<I*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return _refs.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG n = _refs.fetch_sub(1) - 1;
        if (n == 0) delete this;
        return n;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> _refs{1};
};

// A COM handler object for one of the SDK's handler interfaces (IUnknown plus
// Invoke(A, B)), calling a std::function.
template <typename I, const IID& Iid, typename A, typename B>
class Handler final : public ComObject<I, Iid> {
public:
    explicit Handler(std::function<HRESULT(A, B)> fn) : _fn(std::move(fn)) {}

    HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override {
        try {
            return _fn ? _fn(a, b) : S_OK;
        } catch (...) {
            debugLog("[Browser] WebView2 handler error: " + describeError(std::current_exception()));
            return S_OK;
        }
    }

private:
    std::function<HRESULT(A, B)> _fn;
};

using EnvironmentCompleted = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                     IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                     ICoreWebView2Environment*>;
using ControllerCompleted = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                    IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                    ICoreWebView2Controller*>;
using ScriptCompleted = Handler<ICoreWebView2ExecuteScriptCompletedHandler,
                                IID_ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using DevToolsMethodCompleted = Handler<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler,
                                        IID_ICoreWebView2CallDevToolsProtocolMethodCompletedHandler, HRESULT, LPCWSTR>;
using NavigationCompleted = Handler<ICoreWebView2NavigationCompletedEventHandler,
                                    IID_ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                    ICoreWebView2NavigationCompletedEventArgs*>;
using WebMessageReceived = Handler<ICoreWebView2WebMessageReceivedEventHandler,
                                   IID_ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                   ICoreWebView2WebMessageReceivedEventArgs*>;
using PermissionRequested = Handler<ICoreWebView2PermissionRequestedEventHandler,
                                    IID_ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                                    ICoreWebView2PermissionRequestedEventArgs*>;
using NewWindowRequested = Handler<ICoreWebView2NewWindowRequestedEventHandler,
                                   IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>;
using ProcessFailed = Handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                              ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;

// Hands a new handler to a registration call and drops our own reference.
template <typename H, typename Fn, typename Call>
HRESULT withHandler(Fn fn, Call call) {
    H* handler = new H(std::move(fn));
    HRESULT hr = call(handler);
    handler->Release();
    return hr;
}

}  // namespace quelvar::webview2
