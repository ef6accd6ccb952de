// Drives the desktop services against the real Windows (Wine) desktop, one
// command per run; suite.sh supplies the other side (notepad, xdotool, reg).
//   paste TEXT            paste TEXT into the focused window; exit 0 when sent
//   paste-hooked TEXT     the same, printing the key events a low-level keyboard hook saw
//   paste-shared TEXT     paste with "Keep dictations in clipboard history" on
//                         (these two with "Restore my clipboard after pasting" off)
//   clipboard-formats     print the registered formats on the clipboard with their DWORD values
//   edit-text CLASS       print the text of CLASS's "Edit" child window
//   caps-state            print "caps on" or "caps off" (GetKeyState toggle bit)
//   caps-off              run the Caps Lock correction once, then print the state
//   caps-watch            wait for Caps Lock to light, correct it, print the state
//   keys MS               print key state changes for MS ms (diagnostics)
//   hotkeys MS            run the hotkey engine for MS ms with a window of ours in front,
//                         printing the callbacks and each F8 that window receives
//   hold-f8 MS            hold F8 as another program's hotkey for MS ms
//   clipboard             print the clipboard's text
//   hold-clipboard MS     keep the clipboard open for MS ms
//   windows               find test windows by class and by title; post to them
//   reg-codes             reg add/query/delete/query/delete on the Run key: exit codes
//   startup               the sign-in service's round trip
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host_messages.h"
#include "platform/processes.h"
#include "platform/user32.h"
#include "services/hotkey_service.h"
#include "services/hud_service.h"
#include "services/paste_service.h"
#include "services/startup_service.h"
#include "services/tray_service.h"
#include "services/window_helper.h"
#include "windows/common/probe_support.h"

using namespace quelvar;
using namespace quelvar::probe;

namespace {

bool capsOn() { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

int paste(const std::string& text, bool hooked = false) {
    HHOOK hook = hooked ? watchKeys() : nullptr;
    if (hooked && !hook) say("paste: no hook");
    auto task = PasteService::copyAndAutoPaste(text);
    if (!awaitTask(task)) {
        say("paste: timed out");
        return 1;
    }
    const PasteOutcome outcome = task.get();
    say(outcome == PasteOutcome::pasted       ? "paste: sent"
        : outcome == PasteOutcome::copiedOnly ? "paste: copied"
                                              : "paste: failed");
    // Give the target a moment to take the keys before the process ends.
    pumpUntil([] { return false; }, 300);
    if (hook) {
        UnhookWindowsHookEx(hook);
        say("keys=" + keysSeen());
    }
    return outcome == PasteOutcome::pasted ? 0 : 1;
}

int clipboardFormats() {
    if (!OpenClipboard(nullptr)) {
        say("clipboard-formats: cannot open");
        return 1;
    }
    std::vector<std::string> found;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        wchar_t name[128] = {};
        if (GetClipboardFormatNameW(format, name, 127) <= 0) continue;
        std::string entry = platform::narrow(name);
        if (entry.rfind("Can", 0) != 0) continue;
        HANDLE data = GetClipboardData(format);
        const DWORD* value = data ? static_cast<const DWORD*>(GlobalLock(data)) : nullptr;
        entry += value ? ":" + std::to_string(*value) : ":?";
        if (value) GlobalUnlock(data);
        found.push_back(entry);
    }
    CloseClipboard();
    std::sort(found.begin(), found.end());
    std::string out;
    for (const auto& f : found) out += (out.empty() ? "" : ",") + f;
    say("formats=[" + out + "]");
    return 0;
}

// The window in front during "hotkeys": it reports each F8 it receives, as
// an application there would see it.
LRESULT CALLBACK hotkeyTargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && wParam == VK_F8) say("target keydown F8");
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int hotkeys(int ms) {
    HWND target = probeWindow(L"QuelvarHotkeyTarget", L"Quelvar hotkey target", hotkeyTargetProc,
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320, 200);
    SetForegroundWindow(target);
    HotkeyService::init([&] { say("callback start"); }, [&] { say("callback stop"); },
                        [&] { say("callback toggle"); }, [](const std::string& text) { say("notice " + text); });
    say(std::string("hotkeys: F8 ") + (HotkeyService::f8Claimed() ? "claimed" : "not claimed"));
    say(HotkeyService::running() ? "hotkeys: running" : "hotkeys: not running");
    pumpUntil([] { return false; }, static_cast<DWORD>(ms));
    HotkeyService::stop();
    say(std::string("hotkeys: done, caps ") + (capsOn() ? "on" : "off"));
    DestroyWindow(target);
    return 0;
}

// Another program that holds F8 for MS ms.
int holdF8(int ms) {
    if (!RegisterHotKey(nullptr, 1, MOD_NOREPEAT, VK_F8)) {
        say("hold-f8: refused");
        return 1;
    }
    say("hold-f8: holding");
    pumpUntil([] { return false; }, static_cast<DWORD>(ms));
    UnregisterHotKey(nullptr, 1);
    return 0;
}

// --- windows ---

std::vector<std::string> g_received;

LRESULT CALLBACK probeWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_HUD_STATE || msg == WM_KEEP_IN_TRAY) {
        g_received.push_back(std::to_string(msg) + ":" + std::to_string(wParam) + ":" + std::to_string(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND makeWindow(const wchar_t* className, const wchar_t* title) {
    return probeWindow(className, title, probeWindowProc, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100);
}

std::string received() {
    std::string out;
    for (const auto& r : g_received) out += (out.empty() ? "" : ",") + r;
    g_received.clear();
    return out;
}

int windows() {
    int failures = 0;
    auto check = [&](const std::string& what, bool ok) {
        say(std::string(ok ? "ok   " : "FAIL ") + what);
        if (!ok) ++failures;
    };

    // 1. Found by its class (title differs).
    HWND byClass = makeWindow(kMainWindowClass, L"Not the title");
    check("FindWindowW by class", FindWindowW(kMainWindowClass, nullptr) == byClass);
    HudService::show(HudState::listening);
    HudService::show(HudState::transcribing);
    HudService::hide();
    pumpUntil([] { return g_received.size() >= 3; }, 3000);
    check("status bar states reach the window found by class: " + std::to_string(reinterpret_cast<uintptr_t>(byClass)),
          HudService::_hwnd == reinterpret_cast<platform::WindowHandle>(byClass) && received() == "1225:1:0,1225:2:0,1225:0:0");
    DestroyWindow(byClass);

    // 2. Found by its title (class differs), after a lookup that found nothing.
    HudService::_resetForTests();
    HudService::show(HudState::pasted);
    check("nothing found, nothing cached", HudService::_hwnd == 0);
    HWND byTitle = makeWindow(L"QuelvarDesktopProbeOther", kMainWindowTitle);
    check("FindWindowW by title", FindWindowW(nullptr, kMainWindowTitle) == byTitle);
    HudService::show(HudState::pasted);
    pumpUntil([] { return !g_received.empty(); }, 3000);
    check("status bar state reaches the window found by title",
          HudService::_hwnd == reinterpret_cast<platform::WindowHandle>(byTitle) && received() == "1225:3:0");

    // 3. The keep-in-tray message goes to this thread's active window.
    ShowWindow(byTitle, SW_SHOW);
    SetForegroundWindow(byTitle);
    SetActiveWindow(byTitle);
    pumpUntil([] { return false; }, 200);
    check("active window", WindowHelper::getActiveHwnd() == reinterpret_cast<platform::WindowHandle>(byTitle));
    TrayService::setKeepInTray(false);
    TrayService::setKeepInTray(true);
    pumpUntil([] { return g_received.size() >= 2; }, 3000);
    check("keep-in-tray messages", received() == "1226:0:0,1226:1:0");
    DestroyWindow(byTitle);
    return failures == 0 ? 0 : 1;
}

// --- reg ---

const std::string kRun = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

int regCode(const std::vector<std::string>& args) {
    auto task = platform::runProcess(platform::systemProgramPath("reg"), args, 20000);
    if (!awaitTask(task, 30000)) return -100;
    try {
        return task.get();
    } catch (const std::exception& e) {
        say(std::string("reg error: ") + e.what());
        return -1;
    }
}

int regCodes() {
    const std::string data = StartupService::runValueData(platform::executablePath());
    say("value data: " + data);
    std::string codes;
    codes += std::to_string(regCode(StartupService::addArguments(data)));
    codes += "/" + std::to_string(regCode(StartupService::queryArguments()));
    codes += "/" + std::to_string(regCode(StartupService::deleteArguments("Quelvar")));
    codes += "/" + std::to_string(regCode(StartupService::queryArguments()));
    codes += "/" + std::to_string(regCode(StartupService::deleteArguments("Quelvar")));
    say("reg codes " + codes);
    return codes == "0/0/0/1/1" ? 0 : 1;
}

int startup(const std::string& step) {
    if (step == "ensure") {
        auto task = StartupService::ensureInitialized();
        if (!awaitTask(task, 60000)) return 1;
        say("ensureInitialized done");
        return 0;
    }
    if (step == "enable" || step == "disable") {
        auto task = StartupService::setEnabled(step == "enable");
        if (!awaitTask(task, 30000)) return 1;
        say(std::string("setEnabled -> ") + (task.get() ? "true" : "false"));
        return 0;
    }
    auto task = StartupService::isEnabled();
    if (!awaitTask(task, 30000)) return 1;
    say(std::string("isEnabled -> ") + (task.get() ? "true" : "false"));
    return 0;
}

int runCommand(const std::vector<std::string>& args) {
    const std::string command = args.size() > 1 ? args[1] : "";
    const size_t argc = args.size();
    int rc = 2;
    if ((command == "paste" || command == "paste-hooked" || command == "paste-shared") && argc > 2) {
        if (command == "paste-shared") PasteService::_keepInHistory = true;
        // The marks are the transcript's: it stays on the clipboard to be seen.
        if (command == "paste-hooked" || command == "paste-shared") PasteService::_restoreClipboard = false;
        rc = paste(args[2], command == "paste-hooked");
    } else if (command == "clipboard-formats") rc = clipboardFormats();
    else if (command == "edit-text" && argc > 2) rc = printEditText(args[2]);
    else if (command == "caps-state") {
        say(capsOn() ? "caps on" : "caps off");
        rc = 0;
    } else if (command == "caps-off") {
        HotkeyService::ensureCapsLockOff();
        pumpUntil([] { return false; }, 200);
        say(capsOn() ? "caps on" : "caps off");
        rc = 0;
    } else if (command == "caps-watch") {
        // Waits for the light to come on (the suite presses Caps Lock), then
        // corrects it and reports what this thread sees afterwards.
        say("caps-watch: ready");
        if (!pumpUntil([] { return capsOn(); }, 15000)) {
            say("caps never seen on");
            return 1;
        }
        say("caps on");
        // Let Wine finish with the key's own events first: it re-reads the X
        // server's lock state at each real key event, which would undo a
        // correction made in between (Windows has no such second state).
        pumpUntil([] { return false; }, 800);
        HotkeyService::ensureCapsLockOff();
        pumpUntil([] { return !capsOn(); }, 2000);
        say(capsOn() ? "caps on" : "caps off");
        rc = 0;
    } else if (command == "hotkeys" && argc > 2) rc = hotkeys(std::stoi(args[2]));
    else if (command == "hold-f8" && argc > 2) rc = holdF8(std::stoi(args[2]));
    else if (command == "windows") rc = windows();
    else if (command == "sleep" && argc > 2) {
        Sleep(static_cast<DWORD>(std::stoul(args[2])));
        rc = 0;
    } else if (command == "exit-code" && argc > 2) {
        rc = std::stoi(args[2]);
    } else if (command == "process-checks") {
        // A child's exit code, an argument with spaces and quotes, and a
        // child that outlives its bound.
        const std::string self = platform::executablePath();
        auto code = platform::runProcess(self, {"exit-code", "7"}, 20000);
        awaitTask(code, 30000);
        say("exit code " + std::to_string(code.isReady() && !code.failed() ? code.get() : -1));
        const ULONGLONG start = GetTickCount64();
        auto hung = platform::runProcess(self, {"sleep", "20000"}, 1000);
        awaitTask(hung, 30000);
        const ULONGLONG took = GetTickCount64() - start;
        std::string outcome = "resolved";
        if (hung.failed()) {
            try {
                hung.get();
            } catch (const platform::ProcessError& e) {
                outcome = e.what();
            }
        }
        say(std::string("bounded: ") + (outcome.find("did not exit within 1000 ms") != std::string::npos && took < 5000
                                            ? "timed out"
                                            : outcome + " after " + std::to_string(took) + " ms"));
        auto missing = platform::runProcess("C:\\no such folder\\nothing.exe", {}, 1000);
        say(std::string("missing program: ") + (missing.failed() ? "failed" : "started?"));
        // A loop that goes away while its child still runs (the module
        // released during a command): nothing reaches the loop afterwards.
        {
            auto gone = std::make_unique<platform::WindowLoop>();
            auto orphan = platform::runProcess(self, {"sleep", "300"}, 20000, *gone);
            gone.reset();
            pumpUntil([] { return false; }, 1500);
            say(std::string("loop gone first: ") + (orphan.isReady() ? "completed" : "no result, no fault"));
        }
        rc = 0;
    } else if (command == "clipboard") rc = printClipboardText();
    else if (command == "hold-clipboard" && argc > 2) {
        // Another program holding the clipboard open.
        if (!OpenClipboard(nullptr)) {
            say("hold-clipboard: cannot open");
            return 1;
        }
        say("hold-clipboard: holding");
        Sleep(static_cast<DWORD>(std::stoul(args[2])));
        CloseClipboard();
        say("hold-clipboard: released");
        rc = 0;
    } else if (command == "send-caps") {
        keybd_event(VK_CAPITAL, 0, 0, 0);
        keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP, 0);
        pumpUntil([] { return false; }, 300);
        rc = 0;
    } else if (command == "keys" && argc > 2) {
        // Key states every 50 ms, for diagnosing the desktop.
        const ULONGLONG end = GetTickCount64() + std::stoul(args[2]);
        std::string last;
        while (GetTickCount64() < end) {
            std::string now = "F8=" + std::to_string(GetAsyncKeyState(VK_F8) & 0xffff) +
                              " CAPS=" + std::to_string(GetAsyncKeyState(VK_CAPITAL) & 0xffff) +
                              " toggle=" + std::to_string(GetKeyState(VK_CAPITAL) & 0xffff);
            if (now != last) say(std::to_string(GetTickCount64() % 100000) + " " + now);
            last = now;
            pumpUntil([] { return false; }, 50);
        }
        rc = 0;
    }
    else if (command == "reg-codes") rc = regCodes();
    else if (command == "startup" && argc > 2) rc = startup(args[2]);
    else say("unknown command");
    return rc;
}

}  // namespace

int main() { return runOnWindowLoop(runCommand); }
