// The view controller: the view window and its ImGui context, wired to the
// output (renderer.h), the frame scheduler (frame_scheduler.h), the fonts
// (engine_internal.h) and the application module (module_host.h).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "engine_internal.h"
#include "frame_scheduler.h"
#include "imgui.h"
#include "imgui_impl_win32.h"
#include "imgui_internal.h"
#include "module_host.h"
#include "present_policy.h"
#include "quelvar_engine.h"
#include "quelvar_engine_debug.h"
#include "renderer.h"
#include "shaped_text.h"
#include "uia_provider.h"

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

#ifndef WM_DPICHANGED_AFTERPARENT
#define WM_DPICHANGED_AFTERPARENT 0x02E3
#endif

HINSTANCE thisModule() {
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &m);
    return m;
}

bool runningOnWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// On Windows: Direct3D 11. Under Wine, whose Direct3D output does not reach
// the screen in a child window of another program's window: the CPU
// renderer. QUELVAR_ENGINE_RENDERER=d3d11 or cpu overrides the choice.
bool wantCpuRenderer() {
    wchar_t mode[32] = {};
    DWORD n = GetEnvironmentVariableW(L"QUELVAR_ENGINE_RENDERER", mode, 32);
    if (n > 0 && n < 32) return std::wstring(mode) == L"cpu";
    return runningOnWine();
}

void saveBmp(const std::wstring& path, const FrameCapture& capture) {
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

// True when the frame just drawn left ImGui work that only a following frame
// completes: input events still queued (ImGui takes one press or release of a
// key per frame), a keyboard navigation move or a focus request (resolved at
// the next frame's start), a first item to focus in a window that appeared,
// an activation queued for the next frame, or a scroll to the focused item.
// Frames are drawn on demand, so without this a Tab would move the focus only
// at the next unrelated input. Each of these ends within a few frames, so an
// idle view still draws nothing.
bool imguiWantsAnotherFrame(const ImGuiContext& g) {
    if (g.InputEventsQueue.Size > 0) return true;
    if (g.NavMoveSubmitted || g.NavInitRequest || g.NavNextActivateId != 0 || g.NavCursorHideFrames > 0) return true;
    for (const ImGuiWindow* w : g.Windows)
        if (w->Active && (w->ScrollTarget.x != FLT_MAX || w->ScrollTarget.y != FLT_MAX)) return true;
    return false;
}

}  // namespace
}  // namespace quelvar::engine

using namespace quelvar::engine;

struct QuelvarViewController final : ModuleHost::Engine {
    HWND parking = nullptr;
    HWND view = nullptr;
    int width = 0, height = 0;

    ImGuiContext* imgui = nullptr;
    bool win32Backend = false;
    std::unique_ptr<FontSet> fonts;
    bool fontsDirty = true;
    float scale = 1.0f;
    UINT announcedDpi = 0;  // from the top-level window's WM_DPICHANGED, once one came
    std::unique_ptr<ModuleHost> module;
    std::unique_ptr<UiaProvider> access;  // the view's UI Automation tree

    std::unique_ptr<Renderer> renderer;
    bool outputFailed = false;
    std::uint32_t clearArgb = 0xFFFFFFFF;
    OcclusionGate occlusion;
    DeviceRetry deviceRetry;

    FrameScheduler scheduler{[this] { render(); }};
    bool ready = false;  // create() has finished
    bool shuttingDown = false;
    void (*nextFrameCallback)(void*) = nullptr;
    void* nextFrameData = nullptr;
    std::atomic<unsigned long long> frames{0};
    unsigned long long lastFrameUs = 0;
    std::wstring capturePath;  // the next frame is saved there (diagnostics)

    // --- Services of the module (ModuleHost::Engine) ---

    void requestFrame() override {
        if (!shuttingDown) scheduler.request();
    }
    float dpiScale() override {
        if (view) updateScale();
        return scale;
    }
    void* font(int weight, float) override { return fonts ? fonts->nearest(weight) : nullptr; }
    void setClearColor(unsigned int argb) override { clearArgb = argb; }
    float drawText(void* drawList, void* font, float sizePx, float x, float y, unsigned color, const char* begin,
                   const char* end, float boxWidth) override {
        if (!fonts) return 0.0f;
        return fonts->text().draw(static_cast<ImDrawList*>(drawList), static_cast<ImFont*>(font), sizePx, x, y,
                                  color, begin, end, boxWidth);
    }
    void measureText(void* font, float sizePx, const char* begin, const char* end, float* width,
                     float* height) override {
        if (fonts) fonts->text().measure(static_cast<ImFont*>(font), sizePx, begin, end, width, height);
    }
    const char* wrapText(void* font, float sizePx, const char* begin, const char* end, float width) override {
        if (!fonts) return end;
        return fonts->text().wrap(static_cast<ImFont*>(font), sizePx, begin, end, width);
    }
    void appChanged() override {
        fontsDirty = true;
        requestFrame();
    }
    bool accessListening() override { return access && !shuttingDown && access->listening(); }
    void accessPublish(const QuelvarAccessNode* nodes, int count) override {
        if (access && !shuttingDown) access->publish(nodes, count);
    }

    // What UI Automation clients asked for, handed to the module between
    // frames; each leads to a frame that shows (and publishes) its effect.
    void runAccessActions(bool focusView) {
        if (!access || shuttingDown) return;
        if (scheduler.inFrame()) {  // a message loop inside a frame: the module gets them after it
            PostMessageW(view, UiaProvider::kActionMessage, focusView ? 1 : 0, 0);
            return;
        }
        if (focusView && view && GetFocus() != view) SetFocus(view);
        for (const UiaProvider::Action& a : access->takeActions()) {
            if (a.action == QUELVAR_ACCESS_FOCUS && view && GetFocus() != view) SetFocus(view);
            if (!module->accessAction(a.id, a.action, a.action == QUELVAR_ACCESS_SET_VALUE ? a.text.c_str() : nullptr))
                engineLog("[Engine] the module did not take the action " + std::to_string(a.action) +
                          " on control " + std::to_string(a.id));
        }
        requestFrame();
    }

    // --- Output ---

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

    void resize(int w, int h) {
        if (w == width && h == height) return;
        width = w;
        height = h;
        if (renderer && w > 0 && h > 0) renderer->resize(w, h);
    }

    void updateScale() {
        const UINT dpi = announcedDpi ? announcedDpi : dpiForWindow(view);
        float s = float(dpi) / 96.0f;
        scale = s > 0 ? s : 1.0f;
        if (imgui) {
            ImGui::SetCurrentContext(imgui);
            ImGui::GetStyle().FontScaleDpi = scale;
        }
    }

    // --- One frame ---

    // True when the wanted frame waits, asked for again later: the window is
    // hidden (one cheap test of the output at most every half second, no
    // drawing), or a lost device is not due for its next attempt.
    bool outputWaits() {
        const long long now = nowMs();
        long long wait = renderer->lost() ? deviceRetry.waitMs(now) : 0;
        if (wait == 0 && occlusion.isHidden()) {
            wait = occlusion.waitMs(now);
            if (wait == 0) {
                if (renderer->stillOccluded()) {
                    occlusion.hidden(now);
                    wait = OcclusionGate::kRetestMs;
                } else {
                    occlusion.shown();
                }
            }
        }
        if (wait <= 0) return false;
        scheduler.defer(UINT(wait));
        return true;
    }

    // The host's window is hidden (closed to the tray) or minimised. After
    // the first frame (the host shows its window once that is drawn) such a
    // view draws nothing: a wanted frame stays wanted, with no timer, and is
    // drawn when the window shows again (its WM_PAINT, or the host's redraw
    // when it shows or restores the window).
    bool viewHidden() const {
        if (!view || !IsWindowVisible(view)) return true;
        HWND top = GetAncestor(view, GA_ROOT);
        return top && IsIconic(top);
    }

    void render() {
        if (!ready || shuttingDown || scheduler.inFrame()) return;
        if (frames.load() > 0 && viewHidden()) return;
        if (!ensureOutput() || width <= 0 || height <= 0) return;
        if (outputWaits()) return;
        if (!scheduler.beginFrame()) return;
        const LONGLONG startUs = nowUs();
        ImGui::SetCurrentContext(imgui);
        updateScale();
        if (fontsDirty) {
            fontsDirty = false;
            fonts->build(module->fontRequests());
        }
        renderer->newFrame();
        ImGui_ImplWin32_NewFrame();
        ImGui::NewFrame();
        module->draw();
        ImGui::Render();
        if (!capturePath.empty()) {
            FrameCapture capture;
            renderer->present(ImGui::GetDrawData(), clearArgb, &capture);
            saveBmp(std::exchange(capturePath, std::wstring()), capture);
        } else {
            renderer->present(ImGui::GetDrawData(), clearArgb, nullptr);
        }
        const LONGLONG endMs = nowMs();
        if (renderer->occluded()) occlusion.hidden(endMs);
        if (renderer->lost()) deviceRetry.failed(endMs);
        else deviceRetry.succeeded();
        lastFrameUs = (unsigned long long)(nowUs() - startUs);
        frames.fetch_add(1);
        if (imguiWantsAnotherFrame(*imgui)) scheduler.request();
        scheduler.endFrame();
        if (auto cb = nextFrameCallback) {
            void* data = nextFrameData;
            nextFrameCallback = nullptr;
            nextFrameData = nullptr;
            cb(data);
        }
    }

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
            scheduler.input(true);
            return 0;
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_XBUTTONUP:
            scheduler.input(true);
            return 0;
        case WM_MOUSEMOVE: case WM_MOUSELEAVE: case WM_MOUSEWHEEL: case WM_MOUSEHWHEEL:
        case WM_CHAR: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_CAPTURECHANGED:
        case WM_KEYDOWN: case WM_KEYUP:
            scheduler.input(false);
            return 0;
        case WM_SYSKEYDOWN: case WM_SYSKEYUP:
            scheduler.input(false);
            break;  // Alt+F4 and the system menu still work
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        case WM_GETOBJECT: {
            LRESULT result = 0;
            // A client that comes after the tree lapsed gets a frame (the
            // provider posts it), so the module publishes a fresh tree.
            if (access && !shuttingDown && access->onGetObject(hwnd, wp, lp, &result)) return result;
            break;
        }
        case UiaProvider::kActionMessage:
            runAccessActions(wp == 1);
            return 0;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        case WM_SIZE:
            occlusion.retestNow();
            resize(LOWORD(lp), HIWORD(lp));
            scheduler.input(true);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            occlusion.retestNow();
            render();
            return 0;
        }
        case WM_DPICHANGED_AFTERPARENT:
            updateScale();
            requestFrame();
            return 0;
        case WM_TIMER:
            if (wp == FrameScheduler::kTimerId) {
                scheduler.onScheduled();
                return 0;
            }
            break;
        case FrameScheduler::kRenderMessage:
            scheduler.onScheduled();
            return 0;
        case WM_NCDESTROY:
            if (access) access->disconnect();
            view = nullptr;
            scheduler.attach(nullptr);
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
        scheduler.attach(view);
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
        // Tab, the arrow keys, Space, Enter and Escape move through and use
        // the module's controls (it draws the focus ring).
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        // Ctrl+Tab would open ImGui's own list of its windows, which are no
        // windows to the user.
        imgui->ConfigNavWindowingKeyNext = imgui->ConfigNavWindowingKeyPrev = ImGuiKey_None;
        ImGui::GetStyle().FontSizeBase = kDefaultSize;
        win32Backend = ImGui_ImplWin32_Init(view);
        if (!win32Backend) return false;

        const std::wstring assets = fullPath(project->assets_path);
        fonts = std::make_unique<FontSet>(assets);
        updateScale();
        access = std::make_unique<UiaProvider>(view);
        module = std::make_unique<ModuleHost>(*this, view, assets, project->argc, project->argv);
        ready = true;
        module->load(project->module_path);
        requestFrame();
        return true;
    }

    void destroy() {
        // UI Automation first: clients are told the tree is gone while the
        // window still exists, and providers they hold answer "not available".
        if (access) access->disconnect();
        if (view) SetWindowLongPtrW(view, GWLP_USERDATA, 0);
        shuttingDown = true;
        scheduler.stop();
        if (imgui) ImGui::SetCurrentContext(imgui);
        // The module goes first, while ImGui and the output still exist.
        if (module) module->dispose();
        if (renderer) renderer->shutdown();
        renderer.reset();
        if (win32Backend) ImGui_ImplWin32_Shutdown();
        win32Backend = false;
        if (imgui) ImGui::DestroyContext(imgui);
        imgui = nullptr;
        if (view && IsWindow(view)) DestroyWindow(view);
        view = nullptr;
        if (parking) DestroyWindow(parking);
        parking = nullptr;
        fonts.reset();
        access.reset();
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
        // The window moved to a monitor of another scale, or the scale
        // changed: text and style sizes follow at once (the host takes the
        // suggested rectangle, and the view's resize follows).
        if (LOWORD(wparam) > 0) controller->announcedDpi = LOWORD(wparam);
        controller->updateScale();
        controller->requestFrame();
        break;
    case WM_DISPLAYCHANGE:
        // The host moves and sizes its window; the view follows at the new scale.
        controller->updateScale();
        controller->requestFrame();
        break;
    case WM_ACTIVATEAPP:
    case WM_SYSCOLORCHANGE:
        controller->occlusion.retestNow();
        controller->requestFrame();
        break;
    case WM_SHOWWINDOW:
    case WM_SIZE:
        // Shown again or restored: the frame wanted while hidden (drawn
        // once the window is on screen: the request is posted).
        if ((message == WM_SHOWWINDOW && wparam) || (message == WM_SIZE && wparam != SIZE_MINIMIZED)) {
            controller->occlusion.retestNow();
            controller->requestFrame();
        }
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
    return controller && controller->module && controller->module->hasApp();
}

QUELVAR_ENGINE_API void QuelvarEngineDebugCaptureNextFrame(QuelvarViewControllerRef controller, const wchar_t* bmp_path) {
    if (!controller || !bmp_path) return;
    controller->capturePath = bmp_path;
    controller->requestFrame();
}

QUELVAR_ENGINE_API void QuelvarEngineDebugFakePresentResults(QuelvarViewControllerRef controller, const int* results,
                                                             int count) {
    if (!controller || !results || count <= 0) return;
    std::vector<std::int32_t> list(results, results + count);
    if (controller->renderer) controller->renderer->fakePresentResults(list);
}

QUELVAR_ENGINE_API unsigned QuelvarEngineDebugDeviceResets(QuelvarViewControllerRef controller) {
    return controller && controller->renderer ? controller->renderer->deviceResets() : 0;
}

QUELVAR_ENGINE_API void QuelvarEngineDebugScale(QuelvarViewControllerRef controller, float* dpi_scale,
                                                float* scrollbar_size) {
    if (!controller || !controller->imgui) return;
    if (dpi_scale) *dpi_scale = controller->scale;
    ImGui::SetCurrentContext(controller->imgui);
    if (scrollbar_size) *scrollbar_size = ImGui::GetStyle().ScrollbarSize;
}

QUELVAR_ENGINE_API unsigned long long QuelvarEngineDebugFallbackFontBytes(QuelvarViewControllerRef controller) {
    return controller && controller->fonts ? controller->fonts->fallbackBytes() : 0;
}

QUELVAR_ENGINE_API IUnknown* QuelvarEngineDebugAccessRoot(QuelvarViewControllerRef controller) {
    if (!controller || !controller->access || controller->shuttingDown) return nullptr;
    IUnknown* root = controller->access->root();
    controller->requestFrame();
    return root;
}

QUELVAR_ENGINE_API unsigned long long QuelvarEngineDebugLinesShaped(QuelvarViewControllerRef controller) {
    return controller && controller->fonts ? controller->fonts->text().linesShaped() : 0;
}

}  // extern "C"
