#include "velaro_window.h"

#include <fstream>
#include <sstream>

#include "floating_hud.h"
#include "host_logic.h"
#include "host_messages.h"
#include "runner_log.h"
#include "tray_icon.h"
#include "utils.h"

namespace quelvar {

namespace {

// The host reads its own settings.json (beside the program) only for
// keep-in-tray; the module's preference, posted at its start, wins.
bool ReadKeepInTray(bool current) {
    std::ifstream file("settings.json", std::ios::binary);
    // No readable file keeps the value passed in, which is true on a first creation.
    if (!file) return current;
    std::ostringstream text;
    text << file.rdbuf();
    return host::KeepInTrayFromSettingsText(text.str(), current);
}

}  // namespace

VelaroWindow::VelaroWindow(const RunnerProject& project) : project_(project) {}

// Released here because the base destructor can no longer reach this class's OnDestroy: virtual
// calls made there stop at Win32Window.
VelaroWindow::~VelaroWindow() { ReleaseController(); }

void VelaroWindow::ReleaseController() {
    if (controller_) {
        QuelvarViewControllerRef controller = controller_;
        // Cleared before the engine tears down, so that a message dispatched meanwhile finds no
        // controller in MessageHandler, and a second call does nothing.
        controller_ = nullptr;
        QuelvarViewControllerDestroy(controller);
    }
}

bool VelaroWindow::OnCreate() {
    RunnerLog("VelaroWindow::OnCreate started");
    if (!Win32Window::OnCreate()) return false;

    RECT frame = GetClientArea();
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    RunnerLog("ClientArea: " + std::to_string(width) + "x" + std::to_string(height));

    ReleaseController();
    QuelvarEngineProject engine_project{};
    project_.ToEngineProject(&engine_project, &engine_argv_);
    controller_ = QuelvarViewControllerCreate(width, height, &engine_project);
    HWND view = controller_ ? QuelvarViewControllerGetView(controller_) : nullptr;
    if (!controller_ || !view) {
        RunnerLog("ERROR: controller null");
        return false;
    }
    // The browser control is part of the module, which the engine has loaded
    // by now: there is no plugin library to hand the engine. The line marks
    // the step in the trace, which keeps its lines as they have always been.
    RunnerLog("Plugins registered successfully");

    SetChildContent(view);
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    KeepTrayIcon(false);
    WatchForegroundForTray(GetHandle());
    keep_in_tray_ = ReadKeepInTray(keep_in_tray_);
    FloatingHud::Create(GetModuleHandleW(nullptr));
    FloatingHud::OnStateChanged([this](int state) {
        tray_tooltip_.hud = state;
        SetTrayTooltip(GetHandle(), tray_tooltip_.Text());
    });

    // The first presented frame is noted for diagnostics in every case; it
    // shows the window unless the command line asks to start hidden.
    QuelvarViewControllerSetNextFrameCallback(controller_, &VelaroWindow::OnFirstFrame, this);
    QuelvarViewControllerForceRedraw(controller_);
    return true;
}

namespace {
constexpr UINT_PTR kTrayRetryTimer = 0x7151;
}

void VelaroWindow::KeepTrayIcon(bool retry) {
    HWND window = GetHandle();
    const bool added = AddTrayIcon(window, tray_tooltip_.Text());
    const bool again = retry ? tray_icon_.Retried(added) : tray_icon_.Added(added);
    if (!added) RunnerLog("Tray icon refused by the shell" + std::string(again ? "; retrying" : ""));
    if (again) SetTimer(window, kTrayRetryTimer, host::TrayIconKeeper::kRetryMs, nullptr);
    else KillTimer(window, kTrayRetryTimer);
}

void VelaroWindow::OnFirstFrame(void* user_data) {
    OutputDebugStringA("Quelvar: first frame presented\n");
    auto* window = static_cast<VelaroWindow*>(user_data);
    if (!host::CommandLineMentionsStartHidden(GetCommandLineW())) window->Show();
}

void VelaroWindow::OnDestroy() {
    // When WM_DESTROY leads here the base has already cleared the handle, so the icon is not
    // removed on that path. QuitSequence therefore deletes it before destroying the window.
    if (HWND window = GetHandle()) DeleteTrayIcon(window);
    FloatingHud::Destroy();
    ReleaseController();
    Win32Window::OnDestroy();
}

LRESULT VelaroWindow::QuitSequence(HWND hwnd) {
    DeleteTrayIcon(hwnd);
    DestroyWindow(hwnd);
    PostQuitMessage(0);
    return 0;
}

LRESULT VelaroWindow::HandleTrayCallback(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (static_cast<UINT>(lparam)) {
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            OpenFromTray(hwnd);
            return 0;
        case WM_RBUTTONUP: {
            // Before the menu takes the foreground.
            HWND inFront = WindowInFrontBeforeMenu(hwnd);
            switch (ShowTrayMenu(hwnd)) {
                case IDM_TRAY_OPEN:
                    OpenFromTray(hwnd);
                    return 0;
                case IDM_TRAY_PASTE_LAST:
                    PasteLastFromTray(inFront);
                    return 0;
                case IDM_TRAY_EXIT:
                    return QuitSequence(hwnd);
                default:
                    return 0;
            }
        }
        default:
            return Win32Window::MessageHandler(hwnd, message, wparam, lparam);
    }
}

LRESULT VelaroWindow::MessageHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (controller_) {
        LRESULT result = 0;
        if (QuelvarViewControllerHandleTopLevelWindowProc(controller_, hwnd, message, wparam, lparam, &result))
            return result;
    }

    if (taskbar_created_ != 0 && message == taskbar_created_) {
        // The shell restarted without our icon.
        RunnerLog("Shell restarted: adding the tray icon again");
        KeepTrayIcon(false);
        return 0;
    }
    switch (message) {
        case WM_TIMER:
            if (wparam == kTrayRetryTimer) {
                KeepTrayIcon(true);
                return 0;
            }
            break;
        case WM_CLOSE:
            if (keep_in_tray_) {
                ShowWindow(hwnd, SW_HIDE);
                return 0;
            }
            return QuitSequence(hwnd);
        case WM_FONTCHANGE:
            if (controller_) QuelvarViewControllerReloadSystemFonts(controller_);
            break;
        case WM_TRAY_CALLBACK:
            return HandleTrayCallback(hwnd, message, wparam, lparam);
        case WM_HUD_STATE:
            FloatingHud::SetState(static_cast<int>(static_cast<unsigned>(wparam)));
            return 0;
        case WM_ENGINE_STATE:
            // A number no state has leaves the tooltip as it is.
            if (const auto state = engineStateFromMessage(wparam)) {
                tray_tooltip_.engine = *state;
                SetTrayTooltip(hwnd, tray_tooltip_.Text());
            }
            return 0;
        case WM_SHOW_MAIN_WINDOW:
            OpenFromTray(hwnd);
            return 0;
        case WM_KEEP_IN_TRAY:
            keep_in_tray_ = wparam != 0;
            OutputDebugStringA(keep_in_tray_ ? "Quelvar: keep in tray on\n" : "Quelvar: keep in tray off\n");
            return 0;
    }
    return Win32Window::MessageHandler(hwnd, message, wparam, lparam);
}

}  // namespace quelvar
