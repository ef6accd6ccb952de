#pragma once
// Microsoft's WebView2Loader.dll, loaded from the program's own folder by its
// full path only, and the environment it creates with our options. Windows
// only, for the backend's files.
#include <windows.h>

#include <WebView2.h>

#include <string>

namespace quelvar::webview2 {

using GetAvailableVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
using CreateEnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

struct Loader {
    HMODULE module = nullptr;
    GetAvailableVersionFn getVersion = nullptr;
    CreateEnvironmentWithOptionsFn createEnvironment = nullptr;
};

// The loaded library and its two functions (null where it is missing).
const Loader& loader();

// Starts creating the environment on the profile `folder` (the runtime's
// default when empty), with the switches against background throttling and
// the SDK version this program was built against; `handler` gets the result.
HRESULT createEnvironment(const std::wstring& folder, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace quelvar::webview2
