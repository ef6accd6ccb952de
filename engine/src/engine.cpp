// The view controller: the view window, its output (renderer.h), the ImGui
// context, frame scheduling and the application module.
//
// Frames are drawn on demand. A frame is requested by input to the view, a
// resize, an exposed region, a forced redraw or the module (request_frame);
// requests coalesce, and requested frames are at least one display interval
// apart, so a module that animates gets about 60 frames a second and an idle
// view gets none. Mouse button presses and releases are drawn at once, each
// in its own frame: ImGui only sees a click whose press and release fall in
// different frames.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine_internal.h"
#include "imgui.h"
#include "imgui_impl_win32.h"
#include "renderer.h"
#include "quelvar_engine.h"
#include "quelvar_engine_debug.h"
#include "quelvar_module_api.h"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace quelvar::engine {

void engineLog(const std::string& line) {
    std::string text = line + "\n";
    OutputDebugStringA(text.c_str());
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

namespace {

constexpr wchar_t kViewClass[] = L"QUELVAR_ENGINE_VIEW";
constexpr wchar_t kParkingClass[] = L"QUELVAR_ENGINE_PARKING";
constexpr UINT WM_ENGINE_RENDER = WM_APP + 0x351;
constexpr UINT_PTR kFrameTimer = 0x5156;
constexpr LONGLONG kFrameIntervalMs = 16;
// Frames drawn after an input frame, so that what the input changed (a page
// switch, a hover state, a window that sizes itself) settles on screen.
constexpr int kSettleFrames = 2;

#ifndef WM_DPICHANGED_AFTERPARENT
#define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

HINSTANCE thisModule() {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &m);
    return m;
}

// Monotonic microseconds from the performance counter.
LONGLONG nowUs() {
    static const LONGLONG freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return LONGLONG(c.QuadPart * 1000000.0 / double(freq));
}

LONGLONG nowMs() { return nowUs() / 1000; }

std::string narrowPath(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring fullPath(const wchar_t* path) {
    if (!path || !*path) return {};
    wchar_t buf[4096];
    DWORD n = GetFullPathNameW(path, 4096, buf, nullptr);
    if (n == 0 || n >= 4096) return path;
    return std::wstring(buf, n);
}

}  // namespace
}  // namespace quelvar::engine

using namespace quelvar::engine;

struct QuelvarViewController {
    HWND parking = nullptr;
    HWND view = nullptr;
    int width = 0, height = 0;

    ImGuiContext* imgui = nullptr;
    bool win32Backend = false;

    std::wstring assetsPath;
    std::vector<std::string> args;
    std::vector<const char*> argv;
    QuelvarEngineServices services{};
    HMODULE module = nullptr;
    bool hasApp = false;
    QuelvarModuleApp app{};
    std::vector<QuelvarFontRequest> fontRequests;
    FontSet* fonts = nullptr;
    bool fontsDirty = true;
    float scale = 1.0f;

    // Frame scheduling.
    bool frameRequested = false;  // a frame is wanted
    bool frameScheduled = false;  // a render message or the frame timer is on its way
    bool inFrame = false;
    bool ready = false;  // create() has finished
    bool shuttingDown = false;
    int settleFrames = 0;
    LONGLONG lastFrameMs = -1000;
    void (*nextFrameCallback)(void*) = nullptr;
    void* nextFrameData = nullptr;
    std::atomic<unsigned long long> frames{0};
    unsigned long long lastFrameUs = 0;

    // --- Output ---
    //
    // On Windows: Direct3D 11. Under Wine, whose Direct3D output does not
    // reach the screen in a child window of another program's window: the
    // CPU renderer. QUELVAR_ENGINE_RENDERER=d3d11 or cpu overrides the choice.
    std::unique_ptr<Renderer> renderer;
    bool outputFailed = false;
    std::uint32_t clearArgb = 0xFFFFFFFF;

    static bool runningOnWine() {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    }

    bool wantCpuRenderer() const {
        wchar_t mode[32] = {};
        DWORD n = GetEnvironmentVariableW(L"QUELVAR_ENGINE_RENDERER", mode, 32);
        if (n > 0 && n < 32) return std::wstring(mode) == L"cpu";
        return runningOnWine();
    }

    // A frame to save as a BMP file (diagnostics: QuelvarEngineDebugCaptureNextFrame).
    std::wstring capturePath;

    void saveCapture(const FrameCapture& capture) {
        const std::wstring path = std::move(capturePath);
        capturePath.clear();
        if (capture.pixels.empty()) return;
        BITMAPFILEHEADER file{};
        BITMAPINFOHEADER info{};
        info.biSize = sizeof(info);
        info.biWidth = capture.width;
        info.biHeight = -capture.height;  // top-down
        info.biPlanes = 1;
        info.biBitCount = 32;
        info.biCompression = BI_RGB;
        const DWORD bytes = DWORD(capture.pixels.size() * 4);
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof(file) + sizeof(info);
        file.bfSize = file.bfOffBits + bytes;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        WriteFile(f, &file, sizeof(file), &written, nullptr);
        WriteFile(f, &info, sizeof(info), &written, nullptr);
        WriteFile(f, capture.pixels.data(), bytes, &written, nullptr);
        CloseHandle(f);
    }

    void resize(int w, int h) {
        if (w == width && h == height) return;
        width = w;
        height = h;
        if (renderer && w > 0 && h > 0) renderer->resize(w, h);
    }

    // The output is made at the first frame, once the host has placed the
    // view in its window.
    bool ensureOutput() {
        if (renderer) return true;
        if (outputFailed) return false;
        ImGui::SetCurrentContext(imgui);
        const bool cpu = wantCpuRenderer();
        renderer = cpu ? makeCpuRenderer(view, width, height) : makeD3D11Renderer(view, width, height);
        if (!renderer->init()) {
            engineLog("[Engine] no Direct3D 11 device: the view stays empty");
            renderer.reset();
            outputFailed = true;
            return false;
        }
        if (cpu) engineLog("[Engine] drawing on the CPU (Wine)");
        return true;
    }

    // --- Frames ---

    void requestFrame() {
        if (shuttingDown || !view) return;
        frameRequested = true;
        if (!inFrame) schedule();
    }

    void schedule() {
        if (frameScheduled || !view) return;
        frameScheduled = true;
        LONGLONG wait = kFrameIntervalMs - (nowMs() - lastFrameMs);
        if (wait <= 0) PostMessageW(view, WM_ENGINE_RENDER, 0, 0);
        else SetTimer(view, kFrameTimer, UINT(wait), nullptr);
    }

    void onScheduled() {
        frameScheduled = false;
        KillTimer(view, kFrameTimer);
        if (frameRequested) render();
    }

    void inputFrame(bool now) {
        settleFrames = kSettleFrames;
        if (now && !inFrame) render();
        else requestFrame();
    }

    void updateScale() {
        float s = float(dpiForWindow(view)) / 96.0f;
        if (s <= 0) s = 1.0f;
        if (s != scale) scale = s;
        if (imgui) {
            ImGui::SetCurrentContext(imgui);
            ImGui::GetStyle().FontScaleDpi = scale;
        }
    }

    void render() {
        if (inFrame || shuttingDown || !ready) return;
        frameRequested = false;
        if (!ensureOutput()) return;
        if (width <= 0 || height <= 0) return;
        inFrame = true;
        const LONGLONG startUs = nowUs();
        ImGui::SetCurrentContext(imgui);
        updateScale();
        if (fontsDirty) {
            fontsDirty = false;
            fonts->build(fontRequests);
        }
        renderer->newFrame();
        ImGui_ImplWin32_NewFrame();
        ImGui::NewFrame();
        if (hasApp && app.draw) app.draw(app.user_data);
        ImGui::Render();
        if (!capturePath.empty()) {
            FrameCapture capture;
            renderer->present(ImGui::GetDrawData(), clearArgb, &capture);
            saveCapture(capture);
        } else {
            renderer->present(ImGui::GetDrawData(), clearArgb, nullptr);
        }
        lastFrameMs = nowMs();
        lastFrameUs = (unsigned long long)(nowUs() - startUs);
        frames.fetch_add(1);
        inFrame = false;

        if (settleFrames > 0) {
            --settleFrames;
            frameRequested = true;
        }
        if (frameRequested) schedule();
        if (auto cb = nextFrameCallback) {
            void* data = nextFrameData;
            nextFrameCallback = nullptr;
            nextFrameData = nullptr;
            cb(data);
        }
    }

    // --- Module ---

    void loadModule(const QuelvarEngineProject* project) {
        if (!project->module_path || !*project->module_path) return;
        std::wstring path = fullPath(project->module_path);
        module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!module) {
            engineLog("[Engine] cannot load the module " + narrowPath(path) + " (error " +
                      std::to_string(GetLastError()) + ")");
            return;
        }
        auto entry = reinterpret_cast<QuelvarModuleEntry>(
            reinterpret_cast<void*>(GetProcAddress(module, QUELVAR_MODULE_ENTRY_NAME)));
        if (!entry) {
            engineLog("[Engine] the module has no entry " QUELVAR_MODULE_ENTRY_NAME);
            return;
        }
        int rc = entry(&services);
        if (rc != 0) engineLog("[Engine] the module's entry returned " + std::to_string(rc));
    }

    void setApp(const QuelvarModuleApp* a) {
        if (!a || a->struct_size < offsetof(QuelvarModuleApp, fonts)) return;
        app = QuelvarModuleApp{};
        std::memcpy(&app, a, std::min(a->struct_size, sizeof(QuelvarModuleApp)));
        app.struct_size = sizeof(QuelvarModuleApp);
        fontRequests.clear();
        if (a->struct_size >= sizeof(QuelvarModuleApp) && app.fonts && app.font_count > 0)
            fontRequests.assign(app.fonts, app.fonts + app.font_count);
        app.fonts = nullptr;
        app.font_count = 0;
        hasApp = true;
        fontsDirty = true;
        requestFrame();
    }

    // --- Services handed to the module ---

    static QuelvarViewController* self(void* engine) { return static_cast<QuelvarViewController*>(engine); }
    static void svcSetApp(void* e, const QuelvarModuleApp* a) { self(e)->setApp(a); }
    static void svcRequestFrame(void* e) { self(e)->requestFrame(); }
    static float svcDpiScale(void* e) {
        auto* c = self(e);
        if (c->view) c->updateScale();
        return c->scale;
    }
    static void* svcFont(void* e, int weight, float) { return self(e)->fonts->nearest(weight); }
    static void svcSetClearColor(void* e, unsigned int argb) { self(e)->clearArgb = argb; }

    // --- The view window ---

    LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (win32Backend && !shuttingDown) {
            ImGui::SetCurrentContext(imgui);
            if (ImGui_ImplWin32_WndProcHandler(hwnd, msg, wp, lp)) return 1;
        }
        switch (msg) {
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_XBUTTONDOWN:
        case WM_LBUTTONDBLCLK: case WM_RBUTTONDBLCLK: case WM_MBUTTONDBLCLK: case WM_XBUTTONDBLCLK:
            if (GetFocus() != hwnd) SetFocus(hwnd);
            inputFrame(true);
            return 0;
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_XBUTTONUP:
            inputFrame(true);
            return 0;
        case WM_MOUSEMOVE: case WM_MOUSELEAVE: case WM_MOUSEWHEEL: case WM_MOUSEHWHEEL:
        case WM_CHAR: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_CAPTURECHANGED:
            inputFrame(false);
            return 0;
        case WM_KEYDOWN: case WM_KEYUP:
            inputFrame(false);
            return 0;
        case WM_SYSKEYDOWN: case WM_SYSKEYUP:
            inputFrame(false);
            break;  // Alt+F4 and the system menu still work
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        case WM_SIZE:
            resize(LOWORD(lp), HIWORD(lp));
            settleFrames = kSettleFrames;
            if (!inFrame) render();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            if (!inFrame) render();
            return 0;
        }
        case WM_DPICHANGED_AFTERPARENT:
            updateScale();
            requestFrame();
            return 0;
        case WM_TIMER:
            if (wp == kFrameTimer) {
                onScheduled();
                return 0;
            }
            break;
        case WM_ENGINE_RENDER:
            onScheduled();
            return 0;
        case WM_NCDESTROY:
            view = nullptr;
            break;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    static LRESULT CALLBACK viewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            static_cast<QuelvarViewController*>(cs->lpCreateParams)->view = hwnd;
            return DefWindowProcW(hwnd, msg, wp, lp);
        }
        auto* c = reinterpret_cast<QuelvarViewController*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!c) return DefWindowProcW(hwnd, msg, wp, lp);
        return c->handle(hwnd, msg, wp, lp);
    }

    static bool registerClasses() {
        static bool done = false;
        if (done) return true;
        HINSTANCE inst = thisModule();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = viewProc;
        wc.hInstance = inst;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kViewClass;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        WNDCLASSEXW pc{};
        pc.cbSize = sizeof(pc);
        pc.lpfnWndProc = DefWindowProcW;
        pc.hInstance = inst;
        pc.lpszClassName = kParkingClass;
        if (!RegisterClassExW(&pc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        done = true;
        return true;
    }

    bool create(int w, int h, const QuelvarEngineProject* project) {
        width = std::max(0, w);
        height = std::max(0, h);
        if (!registerClasses()) return false;
        HINSTANCE inst = thisModule();
        // The view is a child window from the start; until the host parents it
        // into its main window it lives in a hidden window of the engine.
        parking = CreateWindowExW(WS_EX_TOOLWINDOW, kParkingClass, L"", WS_POPUP, 0, 0, std::max(1, width),
                                  std::max(1, height), nullptr, nullptr, inst, nullptr);
        if (!parking) return false;
        view = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                               std::max(1, width), std::max(1, height), parking, nullptr, inst, this);
        if (!view) return false;
        RECT rc;
        GetClientRect(view, &rc);
        width = rc.right - rc.left;
        height = rc.bottom - rc.top;
        IMGUI_CHECKVERSION();
        imgui = ImGui::CreateContext();
        ImGui::SetCurrentContext(imgui);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;  // no imgui.ini beside the program
        io.LogFilename = nullptr;
        io.ConfigInputTextCursorBlink = false;  // a blinking caret would keep frames coming
        io.ConfigWindowsMoveFromTitleBarOnly = true;
        ImGui::GetStyle().FontSizeBase = kDefaultSize;
        win32Backend = ImGui_ImplWin32_Init(view);
        if (!win32Backend) return false;

        if (project->assets_path) assetsPath = fullPath(project->assets_path);
        fonts = new FontSet(assetsPath);
        updateScale();

        for (int i = 0; i < project->argc && project->argv; ++i) args.emplace_back(project->argv[i] ? project->argv[i] : "");
        for (auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);

        services.struct_size = sizeof(services);
        services.api_version = QUELVAR_MODULE_API_VERSION;
        services.engine = this;
        services.view = view;
        services.assets_path = assetsPath.c_str();
        services.argc = int(args.size());
        services.argv = argv.data();
        services.set_app = svcSetApp;
        services.request_frame = svcRequestFrame;
        services.dpi_scale = svcDpiScale;
        services.font = svcFont;
        services.set_clear_color = svcSetClearColor;

        ready = true;
        loadModule(project);
        requestFrame();
        return true;
    }

    void destroy() {
        if (view) SetWindowLongPtrW(view, GWLP_USERDATA, 0);
        shuttingDown = true;
        if (imgui) ImGui::SetCurrentContext(imgui);
        // The module goes first, while ImGui and the device still exist. The
        // module's library stays loaded: its threads and handlers may outlive
        // the view.
        if (hasApp && app.dispose) app.dispose(app.user_data);
        hasApp = false;
        if (renderer) renderer->shutdown();
        renderer.reset();
        if (win32Backend) ImGui_ImplWin32_Shutdown();
        win32Backend = false;
        if (imgui) ImGui::DestroyContext(imgui);
        imgui = nullptr;
        if (view && IsWindow(view)) {
            KillTimer(view, kFrameTimer);
            DestroyWindow(view);
        }
        view = nullptr;
        if (parking) DestroyWindow(parking);
        parking = nullptr;
        delete fonts;
        fonts = nullptr;
    }
};

extern "C" {

QUELVAR_ENGINE_API QuelvarViewControllerRef QuelvarViewControllerCreate(int width, int height,
                                                                        const QuelvarEngineProject* project) {
    if (!project || project->struct_size < sizeof(QuelvarEngineProject)) {
        engineLog("[Engine] no project or an unknown project layout");
        return nullptr;
    }
    auto* c = new QuelvarViewController();
    if (!c->create(width, height, project)) {
        engineLog("[Engine] the view could not be created");
        c->destroy();
        delete c;
        return nullptr;
    }
    return c;
}

QUELVAR_ENGINE_API void QuelvarViewControllerDestroy(QuelvarViewControllerRef controller) {
    if (!controller) return;
    controller->destroy();
    delete controller;
}

QUELVAR_ENGINE_API HWND QuelvarViewControllerGetView(QuelvarViewControllerRef controller) {
    return controller ? controller->view : nullptr;
}

QUELVAR_ENGINE_API bool QuelvarViewControllerHandleTopLevelWindowProc(QuelvarViewControllerRef controller, HWND hwnd,
                                                                      UINT message, WPARAM wparam, LPARAM lparam,
                                                                      LRESULT* result) {
    if (!controller || controller->shuttingDown) return false;
    switch (message) {
    case WM_DPICHANGED:
    case WM_DISPLAYCHANGE:
        // The host moves and sizes its window; the view follows at the new scale.
        controller->updateScale();
        controller->requestFrame();
        break;
    case WM_ACTIVATEAPP:
    case WM_SYSCOLORCHANGE:
        controller->requestFrame();
        break;
    }
    return false;
}

QUELVAR_ENGINE_API void QuelvarViewControllerSetNextFrameCallback(QuelvarViewControllerRef controller,
                                                                   void (*callback)(void* user_data),
                                                                   void* user_data) {
    if (!controller) return;
    controller->nextFrameCallback = callback;
    controller->nextFrameData = user_data;
    if (callback) controller->requestFrame();
}

QUELVAR_ENGINE_API void QuelvarViewControllerForceRedraw(QuelvarViewControllerRef controller) {
    if (controller) controller->requestFrame();
}

QUELVAR_ENGINE_API void QuelvarViewControllerReloadSystemFonts(QuelvarViewControllerRef controller) {
    if (!controller || !controller->fonts) return;
    controller->fonts->reloadFiles();
    controller->fontsDirty = true;
    controller->requestFrame();
}

QUELVAR_ENGINE_API unsigned long long QuelvarEngineDebugFrameCount(QuelvarViewControllerRef controller) {
    return controller ? controller->frames.load() : 0;
}

QUELVAR_ENGINE_API unsigned long long QuelvarEngineDebugLastFrameMicros(QuelvarViewControllerRef controller) {
    return controller ? controller->lastFrameUs : 0;
}

QUELVAR_ENGINE_API bool QuelvarEngineDebugHasApp(QuelvarViewControllerRef controller) {
    return controller && controller->hasApp;
}

QUELVAR_ENGINE_API void QuelvarEngineDebugCaptureNextFrame(QuelvarViewControllerRef controller, const wchar_t* bmp_path) {
    if (!controller || !bmp_path) return;
    controller->capturePath = bmp_path;
    controller->requestFrame();
}

QUELVAR_ENGINE_API unsigned long long QuelvarEngineDebugFallbackFontBytes(QuelvarViewControllerRef controller) {
    return controller && controller->fonts ? controller->fonts->fallbackBytes() : 0;
}

}  // extern "C"
