#pragma once
// What the Windows test probes (one command per run, read by their suite.sh)
// share: their output lines, their arguments, the message pump they wait
// on, a keyboard hook that notes the keys the desktop sees, the windows of
// their own, and what they read of the clipboard and of other programs'
// windows.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/loop.h"
#include "core/task.h"
#include "platform/clipboard.h"
#include "platform/window_loop.h"
#include "support/win_pump.h"
#include "wide_text.h"

namespace quelvar::probe {

// One line of output, at once (the suite may be reading while we run).
inline void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

inline bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    return quelvar::testing::pumpUntil(done, timeoutMs, 5);
}

template <typename T>
bool awaitTask(Task<T>& task, DWORD timeoutMs = 20000) {
    return pumpUntil([&] { return task.isReady(); }, timeoutMs);
}

// The command line as UTF-8, read as UTF-16 so any script survives; the
// program's own name first.
inline std::vector<std::string> arguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; wide && i < count; ++i) args.push_back(platform::narrow(wide[i]));
    if (wide) LocalFree(wide);
    return args;
}

// Runs `command` with the arguments on a window loop of this thread (the
// services post to it); its result is the exit code.
inline int runOnWindowLoop(const std::function<int(const std::vector<std::string>&)>& command) {
    platform::WindowLoop loop;
    if (!loop.valid()) {
        say("no window loop");
        return 2;
    }
    Loop::setCurrent(&loop);
    const int rc = command(arguments());
    Loop::setCurrent(nullptr);
    return rc;
}

// --- the keys the desktop sees: a low-level keyboard hook ---

// Each key event as "vk:scan:down|up", ":user" after one that no program
// injected (the scan code of a VK_PACKET event is the character).
inline std::vector<std::string> g_keysSeen;

inline LRESULT CALLBACK keyWatchProc(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        char line[48];
        std::snprintf(line, sizeof line, "%02lx:%04lx:%s%s", static_cast<unsigned long>(key->vkCode),
                      static_cast<unsigned long>(key->scanCode),
                      (message == WM_KEYUP || message == WM_SYSKEYUP) ? "up" : "down",
                      (key->flags & LLKHF_INJECTED) ? "" : ":user");
        g_keysSeen.push_back(line);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

// Starts noting the keys; null when the hook cannot be set
// (UnhookWindowsHookEx ends it).
inline HHOOK watchKeys() { return SetWindowsHookExW(WH_KEYBOARD_LL, keyWatchProc, GetModuleHandleW(nullptr), 0); }

// The keys noted since the last call, comma separated.
inline std::string keysSeen() {
    std::string keys;
    for (const auto& k : g_keysSeen) keys += (keys.empty() ? "" : ",") + k;
    g_keysSeen.clear();
    return keys;
}

// --- windows ---

// A top-level window of class `className` (registered at its first use,
// its messages to `proc`), at x, y with that size.
inline HWND probeWindow(const wchar_t* className, const wchar_t* title, WNDPROC proc, DWORD style, int x, int y,
                        int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    return CreateWindowExW(0, className, title, style, x, y, width, height, nullptr, nullptr, wc.hInstance, nullptr);
}

// Prints the text of the "Edit" child of the window of class `className`
// ("text=[...]"); 1 when there is none.
inline int printEditText(const std::string& className) {
    HWND top = FindWindowW(platform::widen(className).c_str(), nullptr);
    HWND edit = top ? FindWindowExW(top, nullptr, L"Edit", nullptr) : nullptr;
    if (!edit) {
        say("edit-text: no edit window");
        return 1;
    }
    std::wstring buffer(65536, L'\0');
    LRESULT n = SendMessageW(edit, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    say("text=[" + platform::narrow(std::wstring_view(buffer.data(), static_cast<size_t>(n))) + "]");
    return 0;
}

// Prints the clipboard's text ("clipboard=[...]", or "clipboard: no text").
inline int printClipboardText() {
    const auto text = platform::readClipboardText();
    say(text ? "clipboard=[" + *text + "]" : "clipboard: no text");
    return 0;
}

}  // namespace quelvar::probe
