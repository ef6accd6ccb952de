/*
 * Wraps one native top-level window in a C++ object and supplies the behaviour its subclasses
 * build on. Create passes the object through CreateWindowExW; WndProc stores it with the window at
 * WM_NCCREATE and routes later messages to the virtual MessageHandler. Subclasses hook in through
 * OnCreate, OnDestroy and that handler, and give the window its content with SetChildContent. The
 * object must outlive its window, since the window keeps a plain pointer to it. A count of live
 * objects decides when the shared window class is unregistered.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "host_logic.h"
#include "quelvar_engine.h"
#include "resource.h"

namespace quelvar {

namespace {

constexpr const wchar_t kWindowClassName[] = L"VELARO_RUNNER_WIN32_WINDOW";

// DWMWA_USE_IMMERSIVE_DARK_MODE (Windows 10 20H1 and later).
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

constexpr const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Live Win32Window objects; the class is unregistered when none remain.
int g_active_window_count = 0;

using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);

// Non-client areas (title bar, borders) follow the DPI where the system
// offers it; older systems lack the export and are skipped.
void EnableFullDpiSupportIfAvailable(HWND window) {
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) return;
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(window);
    // Balances the LoadLibraryA above; the process itself keeps user32 loaded.
    FreeLibrary(user32);
}

}  // namespace

// Registers the window class on first use and unregisters it on request.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar* GetInstance() {
        static WindowClassRegistrar instance;
        return &instance;
    }

    const wchar_t* GetWindowClass() {
        if (!class_registered_) {
            WNDCLASSW window_class{};
            window_class.style = CS_HREDRAW | CS_VREDRAW;
            window_class.lpfnWndProc = Win32Window::WndProc;
            window_class.cbClsExtra = 0;
            window_class.cbWndExtra = 0;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            // No brush means the system does not erase the client area, which the child view is
            // sized to cover.
            window_class.hbrBackground = nullptr;
            window_class.lpszMenuName = nullptr;
            window_class.lpszClassName = kWindowClassName;
            RegisterClassW(&window_class);
            class_registered_ = true;
        }
        return kWindowClassName;
    }

    void UnregisterWindowClass() {
        UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr));
        class_registered_ = false;
    }

private:
    bool class_registered_ = false;
};

Win32Window::Win32Window() { ++g_active_window_count; }

Win32Window::~Win32Window() {
    // Lowered before Destroy, which compares it with zero; the last object thus unregisters the
    // class, after its window is gone.
    --g_active_window_count;
    Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size) {
    // Drops an earlier window, so Create may be called again. The virtual OnDestroy runs here even
    // on the first call, when there is nothing to release yet.
    Destroy();

    const wchar_t* window_class = WindowClassRegistrar::GetInstance()->GetWindowClass();

    const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
    UINT dpi = QuelvarDesktopGetDpiForMonitor(monitor);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // If the monitor cannot be queried, the fitting below receives an empty work area.
    if (!GetMonitorInfoW(monitor, &info)) info.rcWork = RECT{0, 0, 0, 0};
    // The logical size at the monitor's scale, kept inside its work area.
    const host::ScreenRect place =
        host::FitToWorkArea(static_cast<int>(origin.x), static_cast<int>(origin.y), static_cast<int>(size.width),
                            static_cast<int>(size.height), dpi, info.rcWork.left, info.rcWork.top, info.rcWork.right,
                            info.rcWork.bottom);

    HWND window = CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW, place.x, place.y, place.width,
                                  place.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;

    UpdateTheme(window);
    // By now WM_NCCREATE has set window_handle_, so OnCreate can use it. If it returns false the
    // native window still exists until Destroy or the destructor runs.
    return OnCreate();
}

// The result is ShowWindow's: whether the window was visible before, not whether showing it
// succeeded.
bool Win32Window::Show() { return ShowWindow(window_handle_, SW_SHOWNORMAL); }

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto* create_struct = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
        auto* that = static_cast<Win32Window*>(create_struct->lpCreateParams);
        // Non-client scaling has to be enabled while WM_NCCREATE is being handled. The message
        // then continues to DefWindowProcW, whose result lets creation go on.
        EnableFullDpiSupportIfAvailable(window);
        that->window_handle_ = window;
    } else if (Win32Window* that = GetThisFromHandle(window)) {
        return that->MessageHandler(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
        case WM_DESTROY:
            // Cleared first so that Destroy runs the cleanup hook without calling DestroyWindow
            // again on a window already being destroyed.
            window_handle_ = nullptr;
            Destroy();
            if (quit_on_close_) PostQuitMessage(0);
            return 0;

        case WM_DPICHANGED: {
            auto* suggested = reinterpret_cast<RECT*>(lparam);
            // The system's suggested rectangle holds edges, not a size: left 100 and right 1540
            // give a width of 1440. The resize leads to WM_SIZE, which refits the child.
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }

        case WM_GETMINMAXINFO: {
            // The screens' narrowest layout at the window's monitor scale, frame added.
            const UINT dpi = QuelvarDesktopGetDpiForMonitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
            RECT frame{0, 0, host::ScaleForDpi(host::kMinimumClientWidth, dpi),
                       host::ScaleForDpi(host::kMinimumClientHeight, dpi)};
            // Grows the client rectangle by the frame, which can make left and top negative: edges
            // of -8 and 1008 give a width of 1016, hence the subtractions below.
            AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                               static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            info->ptMinTrackSize.x = frame.right - frame.left;
            info->ptMinTrackSize.y = frame.bottom - frame.top;
            return 0;
        }

        case WM_SIZE: {
            RECT rect = GetClientArea();
            // Sizes can arrive during creation, before SetChildContent has supplied a view.
            if (child_content_ != nullptr)
                MoveWindow(child_content_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
            return 0;
        }

        case WM_ACTIVATE:
            // Passes keyboard focus to the embedded view, as the outer window handles no key input
            // itself.
            if (child_content_ != nullptr) SetFocus(child_content_);
            return 0;

        case WM_DWMCOLORIZATIONCOLORCHANGED:
            UpdateTheme(hwnd);
            return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Window::Destroy() {
    // Can run more than once for one window, since DestroyWindow below sends WM_DESTROY, which
    // calls Destroy again. Overrides must therefore tolerate repeated calls.
    OnDestroy();
    if (window_handle_) {
        DestroyWindow(window_handle_);
        window_handle_ = nullptr;
    }
    if (g_active_window_count == 0) WindowClassRegistrar::GetInstance()->UnregisterWindowClass();
}

Win32Window* Win32Window::GetThisFromHandle(HWND window) noexcept {
    return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Win32Window::SetChildContent(HWND content) {
    child_content_ = content;
    // Needs an existing window_handle_, so content is set from OnCreate or later.
    SetParent(content, window_handle_);
    RECT frame = GetClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(child_content_);
}

RECT Win32Window::GetClientArea() const {
    // Starts as zeros, so without a window the result is an empty rectangle.
    RECT frame{};
    GetClientRect(window_handle_, &frame);
    return frame;
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

void Win32Window::UpdateTheme(HWND window) {
    DWORD light_mode = 0;
    DWORD light_mode_size = sizeof(light_mode);
    LSTATUS result = RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                                  &light_mode, &light_mode_size);
    // A missing value, or one that is not a DWORD, leaves the title bar as it is.
    if (result != ERROR_SUCCESS) return;
    // The registry value says whether apps use the light theme, so it is inverted: 0 turns the
    // dark title bar on, 1 turns it off.
    BOOL enable_dark_mode = light_mode == 0;
    DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &enable_dark_mode, sizeof(enable_dark_mode));
}

}  // namespace quelvar
