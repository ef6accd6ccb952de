#include "tray_icon.h"

#include <shellapi.h>

#include <cwchar>
#include <string>

#include "host_logic.h"
#include "host_messages.h"
#include "resource.h"

namespace quelvar {

namespace {

static_assert(sizeof(NOTIFYICONDATAW) == 976, "the icon record is passed in its full current size");

NOTIFYICONDATAW IconRecord(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(NOTIFYICONDATAW);
    data.hWnd = window;
    data.uID = kTrayIconId;
    return data;
}

// comctl32's LoadIconMetric (version 6, which the manifest asks for), bound
// by name so that a comctl32 without it costs only the sharp icon.
using LoadIconMetricFn = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, HICON*);
constexpr int kIconMetricSmall = 0;  // LIM_SMALL

HICON LoadSmallIconForDpi(int resource) {
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    if (!comctl) return nullptr;
    HICON icon = nullptr;
    auto load = reinterpret_cast<LoadIconMetricFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "LoadIconMetric")));
    if (!load || FAILED(load(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), kIconMetricSmall, &icon)))
        icon = nullptr;
    FreeLibrary(comctl);  // the icon is the caller's, independent of the module
    return icon;
}

}  // namespace

bool AddTrayIcon(HWND window, const std::wstring& tip) {
    NOTIFYICONDATAW data = IconRecord(window);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAY_CALLBACK;
    // The small icon at the system's metric for the current DPI, drawn from
    // the icon's own image of that size rather than stretched.
    HICON icon = LoadSmallIconForDpi(IDI_APP_ICON);
    data.hIcon = icon ? icon : LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON));
    wcsncpy(data.szTip, tip.c_str(), sizeof(data.szTip) / sizeof(data.szTip[0]) - 1);
    bool added = Shell_NotifyIconW(NIM_ADD, &data) || Shell_NotifyIconW(NIM_MODIFY, &data);
    if (icon) DestroyIcon(icon);  // the shell keeps its own copy (a shared icon is never destroyed)
    return added;
}

void SetTrayTooltip(HWND window, const std::wstring& tip) {
    NOTIFYICONDATAW data = IconRecord(window);
    data.uFlags = NIF_TIP;
    wcsncpy(data.szTip, tip.c_str(), sizeof(data.szTip) / sizeof(data.szTip[0]) - 1);
    Shell_NotifyIconW(NIM_MODIFY, &data);  // no icon (the shell refused it): nothing to name
}

void DeleteTrayIcon(HWND window) {
    NOTIFYICONDATAW data = IconRecord(window);
    Shell_NotifyIconW(NIM_DELETE, &data);
}

void OpenFromTray(HWND window) {
    ShowWindow(window, SW_SHOW);
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

UINT ShowTrayMenu(HWND window) {
    POINT cursor{};
    GetCursorPos(&cursor);
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, IDM_TRAY_OPEN, L"Open Quelvar");
    InsertMenuW(menu, 1, MF_BYPOSITION | MF_STRING, IDM_TRAY_PASTE_LAST, L"Paste Last Dictation");
    InsertMenuW(menu, 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(menu, 3, MF_BYPOSITION | MF_STRING, IDM_TRAY_EXIT, L"Exit Completely");
    // The menu closes when the user clicks elsewhere only if our window is
    // in the foreground while it tracks.
    SetForegroundWindow(window);
    UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, cursor.x, cursor.y, 0, window, nullptr));
    // A message to the window after the menu ends its loop, so that the menu
    // closes and opens again reliably the next time.
    PostMessageW(window, WM_NULL, 0, 0);
    DestroyMenu(menu);
    return command;
}

namespace {

HWND g_lastUserWindow = nullptr;

// The taskbar, its overflow area, and our own windows are not where the
// user works.
bool IsUserWindow(HWND window) {
    if (!window || !IsWindow(window)) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return false;
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    for (const wchar_t* shell : {L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"NotifyIconOverflowWindow",
                                 L"TopLevelWindowForOverflowXamlIsland", L"Progman", L"WorkerW"}) {
        if (wcscmp(cls, shell) == 0) return false;
    }
    return true;
}

void CALLBACK OnForeground(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
    if (object == OBJID_WINDOW && IsUserWindow(window)) g_lastUserWindow = window;
}

}  // namespace

void WatchForegroundForTray(HWND) {
    static HWINEVENTHOOK hook = nullptr;
    if (hook) return;
    if (IsUserWindow(GetForegroundWindow())) g_lastUserWindow = GetForegroundWindow();
    hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, OnForeground, 0, 0,
                           WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
}

HWND WindowInFrontBeforeMenu(HWND) {
    HWND front = GetForegroundWindow();
    if (IsUserWindow(front)) return front;
    return IsWindow(g_lastUserWindow) ? g_lastUserWindow : nullptr;
}

void PasteLastFromTray(HWND target) {
    // The menu made us the foreground process, so we may hand it back.
    if (target) SetForegroundWindow(target);
    HWND module = FindWindowExW(HWND_MESSAGE, nullptr, kModuleCommandWindowClass, nullptr);
    if (module) PostMessageW(module, WM_PASTE_LAST_DICTATION, 0, 0);
}

}  // namespace quelvar
