// A stand-in for the UI engine with its C interface and an empty view: no
// ImGui, no fonts, no module. Quelvar.exe started with it in place of
// quelvar_engine.dll shows the host's own start-up, the baseline that
// tests/bench/host_bench.sh measures the engine's share of the first frame
// against. Its "frame" is the view's first paint.
#include <windows.h>

#include "quelvar_engine.h"

// Implements the controller as two windows: a hidden popup that serves as first parent, and a view
// that paints itself white. The view finds its controller through its window user data. Setting a
// callback invalidates the view, and the next WM_PAINT runs that callback once. Paints come only
// when the view sits in a visible window, so a host has to reparent it first.
struct QuelvarViewController {
    HWND parking = nullptr;
    HWND view = nullptr;
    void (*nextFrame)(void*) = nullptr;
    void* nextFrameData = nullptr;
};

namespace {

constexpr wchar_t kViewClass[] = L"QUELVAR_EMPTY_ENGINE_VIEW";

// Looks the module up by an address inside it, which gives the DLL holding this code, not the
// program that loaded it. The reference count is unchanged, so nothing needs freeing.
HINSTANCE thisModule() {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &m);
    return m;
}

LRESULT CALLBACK viewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    auto* c = reinterpret_cast<QuelvarViewController*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (c && msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(hwnd, &ps);
        // Cleared before the call, so the callback runs once and may set a new one that is not
        // wiped afterwards. Nothing reads c after the call.
        if (auto cb = c->nextFrame) {
            c->nextFrame = nullptr;
            cb(c->nextFrameData);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

extern "C" {

QUELVAR_ENGINE_API QuelvarViewControllerRef QuelvarViewControllerCreate(int width, int height,
                                                                        const QuelvarEngineProject*) {
    HINSTANCE inst = thisModule();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = viewProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kViewClass;
    RegisterClassExW(&wc);
    auto* c = new QuelvarViewController();
    // A WS_CHILD window cannot be created without a parent, so if this popup fails the view fails
    // too, and the one check below covers both.
    c->parking = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, inst,
                                 nullptr);
    c->view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width > 0 ? width : 1,
                              height > 0 ? height : 1, c->parking, nullptr, inst, c);
    if (!c->view) {
        if (c->parking) DestroyWindow(c->parking);
        delete c;
        return nullptr;
    }
    return c;
}

QUELVAR_ENGINE_API void QuelvarViewControllerDestroy(QuelvarViewControllerRef c) {
    if (!c) return;
    // Once reparented, the view is destroyed along with the host's window, so its handle may
    // already be dead here.
    if (IsWindow(c->view)) DestroyWindow(c->view);
    if (c->parking) DestroyWindow(c->parking);
    delete c;
}

QUELVAR_ENGINE_API HWND QuelvarViewControllerGetView(QuelvarViewControllerRef c) { return c ? c->view : nullptr; }

// False tells the host to handle the message itself; the result is left unwritten.
QUELVAR_ENGINE_API bool QuelvarViewControllerHandleTopLevelWindowProc(QuelvarViewControllerRef, HWND, UINT, WPARAM,
                                                                      LPARAM, LRESULT*) {
    return false;
}

// The invalidation makes the callback come even when the view has already been painted and nothing
// else would cause a paint.
QUELVAR_ENGINE_API void QuelvarViewControllerSetNextFrameCallback(QuelvarViewControllerRef c,
                                                                   void (*callback)(void*), void* data) {
    if (!c) return;
    c->nextFrame = callback;
    c->nextFrameData = data;
    InvalidateRect(c->view, nullptr, FALSE);
}

QUELVAR_ENGINE_API void QuelvarViewControllerForceRedraw(QuelvarViewControllerRef c) {
    if (c) InvalidateRect(c->view, nullptr, FALSE);
}

QUELVAR_ENGINE_API void QuelvarViewControllerReloadSystemFonts(QuelvarViewControllerRef) {}

}  // extern "C"
