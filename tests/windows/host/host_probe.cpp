// host_probe.exe: talks to a running Quelvar.exe the way the module and the
// shell do, and reports what the test needs to check.
//   post MSG WPARAM [LPARAM]  PostMessageW to the main window (by class name)
//   close                     post WM_CLOSE to the main window
//   key VK                    post WM_KEYDOWN/WM_KEYUP of VK to the main window's thread
//   show CLASS                "visible=0|1 x y w h" of the first window of CLASS ("-": none)
//   foreground                class name of the foreground window
//   menu                      "open" while a popup menu window is visible, else "none"
// Exit code 0 on success, 2 when the window was not found.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "host_messages.h"

namespace {

HWND MainWindow() { return FindWindowW(quelvar::kMainWindowClass, nullptr); }

void PrintWindow(HWND window) {
    if (!window) {
        std::printf("-\n");
        return;
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    std::printf("visible=%d %ld %ld %ld %ld\n", IsWindowVisible(window) ? 1 : 0, rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top);
}

unsigned long Number(const wchar_t* text) { return std::wcstoul(text, nullptr, 0); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 1;
    std::wstring command = argv[1];
    if (command == L"post" && argc >= 4) {
        HWND window = MainWindow();
        if (!window) return 2;
        LPARAM lparam = argc >= 5 ? static_cast<LPARAM>(Number(argv[4])) : 0;
        return PostMessageW(window, static_cast<UINT>(Number(argv[2])), Number(argv[3]), lparam) ? 0 : 3;
    }
    if (command == L"close") {
        HWND window = MainWindow();
        if (!window) return 2;
        return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 3;
    }
    if (command == L"key" && argc >= 3) {
        HWND window = MainWindow();
        if (!window) return 2;
        WPARAM vk = Number(argv[2]);
        PostMessageW(window, WM_KEYDOWN, vk, 1);
        PostMessageW(window, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
        return 0;
    }
    if (command == L"show" && argc >= 3) {
        HWND window = FindWindowW(argv[2], nullptr);
        PrintWindow(window);
        return window ? 0 : 2;
    }
    if (command == L"foreground") {
        wchar_t name[256] = L"-";
        if (HWND window = GetForegroundWindow()) GetClassNameW(window, name, 256);
        std::printf("%ls\n", name);
        return 0;
    }
    if (command == L"menu") {
        HWND menu = FindWindowW(L"#32768", nullptr);
        std::printf("%s\n", menu && IsWindowVisible(menu) ? "open" : "none");
        return 0;
    }
    return 1;
}
