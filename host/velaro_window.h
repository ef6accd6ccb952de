#pragma once
// The main window: hosts the UI engine's view, the notification-area icon
// and the floating status window, and receives the module's messages.
#include <windows.h>

#include <string>
#include <vector>

#include "host_logic.h"
#include "quelvar_engine.h"
#include "runner_project.h"
#include "win32_window.h"

namespace quelvar {

class VelaroWindow : public Win32Window {
public:
    explicit VelaroWindow(const RunnerProject& project);
    ~VelaroWindow() override;

    bool keep_in_tray() const { return keep_in_tray_; }

protected:
    bool OnCreate() override;
    void OnDestroy() override;
    LRESULT MessageHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

private:
    // Deletes the icon, destroys the window and ends the message loop.
    LRESULT QuitSequence(HWND hwnd);
    LRESULT HandleTrayCallback(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void ReleaseController();
    static void OnFirstFrame(void* user_data);
    // Adds the tray icon and starts or stops its retry timer.
    void KeepTrayIcon(bool retry);

    RunnerProject project_;
    std::vector<const char*> engine_argv_;  // backs the arguments handed to the engine
    QuelvarViewControllerRef controller_ = nullptr;
    bool keep_in_tray_ = true;
    host::TrayIconKeeper tray_icon_;
    host::TrayTooltipState tray_tooltip_;  // what the icon's tooltip names
    UINT taskbar_created_ = 0;  // the shell's "TaskbarCreated" message
};

}  // namespace quelvar
