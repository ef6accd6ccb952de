#include "tray_icon.h"

#include <shellapi.h>

#include <cwchar>

#include "host_messages.h"
#include "resource.h"

namespace quelvar {

namespace {

constexpr const wchar_t kTrayTooltip[] = L"Quelvar - Voice Dictation for Windows";

static_assert(sizeof(NOTIFYICONDATAW) == 976, "the icon record is passed in its full current size");

NOTIFYICONDATAW IconRecord(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(NOTIFYICONDATAW);
    data.hWnd = window;
    data.uID = kTrayIconId;
    return data;
}

}  // namespace

bool AddTrayIcon(HWND window) {
    NOTIFYICONDATAW data = IconRecord(window);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAY_CALLBACK;
    data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON));
    wcsncpy(data.szTip, kTrayTooltip, sizeof(data.szTip) / sizeof(data.szTip[0]) - 1);
    if (Shell_NotifyIconW(NIM_ADD, &data)) return true;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != 0;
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
    InsertMenuW(menu, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(menu, 2, MF_BYPOSITION | MF_STRING, IDM_TRAY_EXIT, L"Exit Completely");
    // The menu closes when the user clicks elsewhere only if our window is
    // in the foreground while it tracks.
    SetForegroundWindow(window);
    UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, cursor.x, cursor.y, 0, window, nullptr));
    DestroyMenu(menu);
    return command;
}

}  // namespace quelvar
