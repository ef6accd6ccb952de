#include "browser/webview2_loader_win.h"

#include <filesystem>
#include <optional>
#include <string>

#include "browser/engine_recovery.h"
#include "browser/webview2_browser_control.h"
#include "browser/webview2_com_win.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "platform/processes.h"
#include "wide_text.h"

namespace quelvar {

namespace webview2 {

using platform::executablePath;
using platform::pathFromUtf8;
using platform::pathToUtf8;
using platform::widen;

// WebView2Loader.dll from the program's own folder, by its full path only:
// never through the DLL search path, so no copy planted elsewhere is used.
const Loader& loader() {
    static Loader l = [] {
        Loader result;
        std::filesystem::path dll = pathFromUtf8(executablePath()).parent_path() / L"WebView2Loader.dll";
        if (!dll.is_absolute()) return result;
        HMODULE m = LoadLibraryExW(dll.c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!m && GetLastError() == ERROR_INVALID_PARAMETER)
            m = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!m) {
            debugLog("[Browser] WebView2Loader.dll not loaded from " + pathToUtf8(dll) + ": error " +
                     std::to_string(GetLastError()));
            return result;
        }
        result.module = m;
        result.getVersion = reinterpret_cast<GetAvailableVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(m, "GetAvailableCoreWebView2BrowserVersionString")));
        result.createEnvironment = reinterpret_cast<CreateEnvironmentWithOptionsFn>(
            reinterpret_cast<void*>(GetProcAddress(m, "CreateCoreWebView2EnvironmentWithOptions")));
        return result;
    }();
    return l;
}

namespace {

// The environment options the loader and the runtime read: the extra
// browser switches, and the SDK version this program was built against.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, IID_ICoreWebView2EnvironmentOptions> {
public:
    explicit EnvironmentOptions(std::wstring arguments) : _arguments(std::move(arguments)) {}

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return give(_arguments, value); }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { return take(_arguments, value); }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return give(_language, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return take(_language, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return give(_target, value); }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override { return take(_target, value); }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }

private:
    static HRESULT give(const std::wstring& s, LPWSTR* value) {
        if (!value) return E_POINTER;
        *value = coString(s);
        return *value ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT take(std::wstring& s, LPCWSTR value) {
        s = value ? value : L"";
        return S_OK;
    }

    std::wstring _arguments;
    std::wstring _language;
    // The runtime version matching the SDK 1.0.3351.48 headers.
    std::wstring _target = L"138.0.3351.48";
};

std::wstring backgroundSwitches() {
    std::wstring out;
    for (const char* s : kNoBackgroundThrottlingSwitches) {
        if (!out.empty()) out += L' ';
        out += widen(s);
    }
    return out;
}

}  // namespace

HRESULT createEnvironment(const std::wstring& folder, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    const Loader& l = loader();
    if (!l.createEnvironment) return E_NOINTERFACE;
    auto* options = new EnvironmentOptions(backgroundSwitches());
    const HRESULT hr = l.createEnvironment(nullptr, folder.empty() ? nullptr : folder.c_str(), options, handler);
    options->Release();
    return hr;
}

}  // namespace webview2

std::optional<std::string> webView2RuntimeVersion() {
    const webview2::Loader& l = webview2::loader();
    if (!l.getVersion) return std::nullopt;
    LPWSTR version = nullptr;
    HRESULT hr = l.getVersion(nullptr, &version);
    std::string text = webview2::takeCoString(version);
    if (FAILED(hr) || text.empty()) {
        if (FAILED(hr)) AppStorage::log("Browser: no WebView2 runtime (" + webview2::hresultText("GetAvailableCoreWebView2BrowserVersionString", hr) + ")");
        return std::nullopt;
    }
    return text;
}

bool webView2LoaderLoaded() {
    const webview2::Loader& l = webview2::loader();
    return l.module != nullptr && l.getVersion && l.createEnvironment;
}

}  // namespace quelvar
