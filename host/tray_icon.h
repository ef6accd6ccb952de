#pragma once
// The notification-area icon of the main window and its menu.
#include <windows.h>

#include <string>

namespace quelvar {

constexpr UINT kTrayIconId = 1;
constexpr UINT IDM_TRAY_OPEN = 2001;
constexpr UINT IDM_TRAY_EXIT = 2002;
constexpr UINT IDM_TRAY_PASTE_LAST = 2003;

// Adds the icon (the tooltip, callback message WM_TRAY_CALLBACK), or updates
// it when the shell still has it. False when the shell refused it (not ready
// yet); without an icon the program runs on.
bool AddTrayIcon(HWND window, const std::wstring& tooltip);

// The icon's tooltip (host::TrayTooltipFor); nothing without an icon.
void SetTrayTooltip(HWND window, const std::wstring& tooltip);

// Removes the icon; harmless when there is none.
void DeleteTrayIcon(HWND window);

// Shows, restores and brings the window to the front.
void OpenFromTray(HWND window);

// Shows the icon's menu at the pointer and returns the chosen command
// (IDM_TRAY_OPEN, IDM_TRAY_PASTE_LAST, IDM_TRAY_EXIT) or 0.
UINT ShowTrayMenu(HWND window);

// Remembers, from now on, the last window the user worked in: a click on
// the tray icon makes the taskbar the foreground window, so the window in
// front "before the menu" is the last one that was not the shell's or ours.
void WatchForegroundForTray(HWND window);
// That window (or the foreground window when it is neither), 0 when none.
HWND WindowInFrontBeforeMenu(HWND window);
// "Paste Last Dictation": `target` back in front, then the module is asked
// to paste its newest dictation there.
void PasteLastFromTray(HWND target);

}  // namespace quelvar
