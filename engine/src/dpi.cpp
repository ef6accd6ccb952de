// Monitor DPI through shcore's GetDpiForMonitor, bound by name so the engine
// also loads where shcore lacks it.
#include <windows.h>

#include "engine_internal.h"
#include "quelvar_engine.h"

namespace quelvar::engine {

namespace {
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

GetDpiForMonitorFn boundGetDpiForMonitor() {
    static bool looked = false;
    static GetDpiForMonitorFn fn = nullptr;
    if (!looked) {
        looked = true;
        if (HMODULE shcore = LoadLibraryW(L"shcore.dll"))  // kept loaded for the process
            fn = reinterpret_cast<GetDpiForMonitorFn>(
                reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    }
    return fn;
}
}  // namespace

UINT dpiForWindow(HWND hwnd) {
    return QuelvarDesktopGetDpiForMonitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
}

}  // namespace quelvar::engine

extern "C" QUELVAR_ENGINE_API UINT QuelvarDesktopGetDpiForMonitor(HMONITOR monitor) {
    if (!monitor) return 96;
    if (auto fn = quelvar::engine::boundGetDpiForMonitor()) {
        UINT x = 0, y = 0;
        if (SUCCEEDED(fn(monitor, quelvar::engine::kEffectiveDpi, &x, &y)) && x > 0) return x;
    }
    return 96;
}
