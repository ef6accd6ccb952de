// Quelvar.exe: sets up the process, creates the main window with the UI
// engine's view inside and runs the message loop until the program quits.
#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>

#include "host_logic.h"
#include "runner_log.h"
#include "runner_project.h"
#include "utils.h"
#include "velaro_window.h"

using quelvar::RunnerLog;

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int) {
    // Relative paths (the trace, settings.json, the "data" folder) are taken
    // from the executable's folder, wherever the program was started from.
    wchar_t exe_path[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, exe_path, MAX_PATH) > 0) {
        PathRemoveFileSpecW(exe_path);
        SetCurrentDirectoryW(exe_path);
    }
    RunnerLog("1. Starting wWinMain");

    RunnerLog("1a. Before CoInitializeEx");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    RunnerLog("1b. After CoInitializeEx");

    RunnerLog("1c. Before TorvaProject");
    quelvar::RunnerProject project(L"data");
    RunnerLog("1d. After TorvaProject");

    // The engine takes no numeric options; the two trace lines stay, as
    // readers of the trace count its steps.
    RunnerLog("1e. Before set_sarvel_switch");
    RunnerLog("1f. After set_sarvel_switch");

    std::vector<std::string> arguments = quelvar::GetCommandLineArguments();
    const bool start_hidden = quelvar::host::HasStartHiddenArgument(arguments);
    project.set_entry_arguments(std::move(arguments));

    auto* window = new quelvar::VelaroWindow(project);
    RunnerLog("4. Calling window.Create");
    if (!window->Create(L"Quelvar", quelvar::Win32Window::Point(30, 20), quelvar::Win32Window::Size(1380, 850))) {
        RunnerLog("ERROR: window.Create failed!");
        delete window;
        return 1;
    }

    if (start_hidden) {
        RunnerLog("5. window.Create succeeded, running silently in tray (--startup)");
    } else {
        RunnerLog("5. window.Create succeeded, showing window");
        window->Show();
    }

    window->SetQuitOnClose(true);
    RunnerLog("6. Entering message loop");
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    RunnerLog("7. Message loop exited with WM_QUIT code: " + std::to_string(message.wParam));

    CoUninitialize();
    delete window;
    return 0;
}
