// host_probe.exe: talks to a running Quelvar.exe the way the module and the
// shell do, and reports what the test needs to check.
//   post MSG WPARAM [LPARAM]  PostMessageW to the main window (by class name)
//   send CLASS MSG WPARAM [LPARAM]  SendMessageTimeoutW to the first window of CLASS; "result=N"
//   close                     post WM_CLOSE to the main window
//   key VK                    post WM_KEYDOWN/WM_KEYUP of VK to the main window's thread
//   show CLASS                "visible=0|1 x y w h" of the first window of CLASS ("-": none)
//   size W H                  asks the main window for W x H (SetWindowPos, as a drag of its
//                             border would), then prints what it took, as "show" does
//   foreground                class name of the foreground window
//   menu                      "open" while a popup menu window is visible, else "none"
//   resources EXE             the program's icon group, version strings and manifest
//   tray                      "present" while the shell holds the main window's icon, else "absent"
//   tray-tip                  the text of every tooltip control of the other processes (the
//                             shell's notification-area tooltips among them), one UTF-8 line each
//   tray-forget               removes that icon from the shell, as a shell that restarts loses it
//   taskbar-created           broadcasts the shell's "TaskbarCreated" to every top-level window
//   watch MS STOPFILE         for MS ms (or until STOPFILE exists), every few ms: what the
//                             floating bar shows (read from the screen's pixels) and the
//                             text of notepad's edit control and the Caps Lock light;
//                             one line per change: "<epoch ms> bar <hidden|listening|
//                             transcribing|pasted|copied|starting|notRecorded|
//                             nothingRecognised|#RRGGBB>", "<epoch ms> text [<UTF-8 text>]"
//                             or "<epoch ms> caps <on|off>"
//   live MS STOPFILE          for MS ms (or until STOPFILE exists): one line per live-region
//                             change a window of the floating bar's class raises, as a screen
//                             reader hears of it: "<epoch ms> live <name as MSAA gives it>"
// Exit code 0 on success, 2 when the window was not found.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "host_messages.h"
#include "tray_icon.h"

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

// The shell's record of the main window's icon, changing nothing: a modify
// of no field succeeds only while the shell holds the icon.
NOTIFYICONDATAW TrayRecord(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = quelvar::kTrayIconId;
    return data;
}

// The icon group directory as stored in a program's resources.
#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes;
    WORD id;
};
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

int PrintResources(const wchar_t* exe) {
    HMODULE module = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return 2;
    if (HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14))) {  // RT_GROUP_ICON
        auto* header = static_cast<const IconGroupHeader*>(LockResource(LoadResource(module, group)));
        auto* entries = reinterpret_cast<const IconGroupEntry*>(header + 1);
        for (WORD i = 0; i < header->count; ++i)
            std::printf("icon %d %d\n", entries[i].width == 0 ? 256 : entries[i].width, entries[i].bit_count);
    }
    if (HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {  // RT_MANIFEST
        const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
        std::string xml(text, SizeofResource(module, manifest));
        for (char& c : xml)
            if (c == '\r' || c == '\n') c = ' ';
        std::printf("manifest %s\n", xml.c_str());
    }
    FreeLibrary(module);

    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
    std::string block(size, '\0');
    if (size && GetFileVersionInfoW(exe, 0, size, block.data())) {
        for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                    L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
            std::wstring key = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
            wchar_t* value = nullptr;
            UINT length = 0;
            if (VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
                std::printf("version %ls=%ls\n", name, value);
        }
    }
    return 0;
}

long long EpochMs() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    return static_cast<long long>((t.QuadPart - 116444736000000000ULL) / 10000ULL);
}

// The bar's state as the screen shows it: the colour of its border's top
// edge, in the middle of the pill.
std::string BarOnScreen(HDC screen) {
    HWND bar = FindWindowW(quelvar::kHudWindowClass, nullptr);
    if (!bar || !IsWindowVisible(bar)) return "hidden";
    RECT rect{};
    GetWindowRect(bar, &rect);
    COLORREF c = GetPixel(screen, (rect.left + rect.right) / 2, rect.top);
    if (c == CLR_INVALID) return "unreadable";
    const unsigned rgb = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    switch (rgb) {
        case 0xF97316: return "listening";
        case 0xF59E0B: return "transcribing";
        case 0x10B981: return "pasted";
        case 0x38BDF8: return "copied";
        case 0x6366F1: return "starting";
        case 0xDC2626: return "notRecorded";
        case 0xA855F7: return "nothingRecognised";
        case 0x94A3B8: return "cancelled";
        default: {
            char hex[16];
            std::snprintf(hex, sizeof hex, "#%06X", rgb);
            return hex;
        }
    }
}

std::string NotepadText() {
    HWND top = FindWindowW(L"Notepad", nullptr);
    HWND edit = top ? FindWindowExW(top, nullptr, L"Edit", nullptr) : nullptr;
    if (!edit) return "-";
    static wchar_t buffer[65536];
    DWORD_PTR n = 0;
    if (!SendMessageTimeoutW(edit, WM_GETTEXT, 65536, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 1000, &n))
        return "-";
    int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), text.data(), bytes, nullptr, nullptr);
    return "[" + text + "]";
}

std::string Utf8(const wchar_t* text, int length) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
    return out;
}

void CALLBACK OnLiveRegion(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    wchar_t cls[64] = L"";
    GetClassNameW(window, cls, 64);
    if (std::wcscmp(cls, quelvar::kHudWindowClass) != 0) return;
    std::string name = "?";
    IAccessible* accessible = nullptr;
    VARIANT item;
    VariantInit(&item);
    if (SUCCEEDED(AccessibleObjectFromEvent(window, object, child, &accessible, &item)) && accessible) {
        BSTR text = nullptr;
        if (SUCCEEDED(accessible->get_accName(item, &text)) && text) {
            name = Utf8(text, static_cast<int>(SysStringLen(text)));
            SysFreeString(text);
        }
        accessible->Release();
    }
    VariantClear(&item);
    std::printf("%lld live %s\n", EpochMs(), name.c_str());
    std::fflush(stdout);
}

int Live(unsigned long ms, const wchar_t* stop_file) {
    _setmode(_fileno(stdout), _O_BINARY);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                                         OnLiveRegion, 0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    std::printf("%lld %s\n", EpochMs(), hook ? "listening" : "no-hook");
    std::fflush(stdout);
    const ULONGLONG end = GetTickCount64() + ms;
    while (hook && GetTickCount64() < end && GetFileAttributesW(stop_file) == INVALID_FILE_ATTRIBUTES) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    if (hook) UnhookWinEvent(hook);
    CoUninitialize();
    return hook ? 0 : 3;
}

int Watch(unsigned long ms, const wchar_t* stop_file) {
    _setmode(_fileno(stdout), _O_BINARY);  // plain "\n" line ends, for the scripts that read the log
    HDC screen = GetDC(nullptr);
    const ULONGLONG end = GetTickCount64() + ms;
    std::string bar = "?", text = "?", caps = "?";
    std::printf("%lld watching\n", EpochMs());
    std::fflush(stdout);
    while (GetTickCount64() < end && GetFileAttributesW(stop_file) == INVALID_FILE_ATTRIBUTES) {
        std::string b = BarOnScreen(screen);
        if (b != bar) {
            bar = b;
            std::printf("%lld bar %s\n", EpochMs(), bar.c_str());
            std::fflush(stdout);
        }
        // Messages pumped, so this thread's key state follows the keyboard's
        // (Wine updates a thread's view of the Caps Lock toggle as it runs).
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        const std::string c = (GetKeyState(VK_CAPITAL) & 1) ? "on" : "off";
        if (c != caps) {
            caps = c;
            std::printf("%lld caps %s\n", EpochMs(), caps.c_str());
            std::fflush(stdout);
        }
        std::string t = NotepadText();
        if (t != text) {
            text = t;
            std::printf("%lld text %s\n", EpochMs(), text.c_str());
            std::fflush(stdout);
        }
        Sleep(4);
    }
    ReleaseDC(nullptr, screen);
    return 0;
}

}  // namespace

// The tooltips of the shell's icons are tooltip controls of the shell's
// process: the tool's record and its text buffer are placed in the process
// of the control (any process but this one), where the control writes the
// text. Steps that fail are told on stderr.
void PrintTooltipText(HWND tip) {
    DWORD owner = 0;
    GetWindowThreadProcessId(tip, &owner);
    if (owner == GetCurrentProcessId()) return;
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, owner);
    if (!process) {
        std::fprintf(stderr, "tooltip %p: OpenProcess %lu\n", static_cast<void*>(tip), GetLastError());
        return;
    }
    constexpr SIZE_T kChars = 128;
    char* remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, sizeof(TTTOOLINFOW) + kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    wchar_t text[kChars] = {};
    SIZE_T moved = 0;
    DWORD_PTR tools = 0;
    SendMessageTimeoutW(tip, TTM_GETTOOLCOUNT, 0, 0, SMTO_NORMAL, 5000, &tools);
    // The first tool's window and id, then its text.
    DWORD_PTR found = 0;
    if (remote && WriteProcessMemory(process, remote, &info, sizeof(info), &moved) &&
        SendMessageTimeoutW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, 5000, &found) &&
        found && ReadProcessMemory(process, remote, &info, sizeof(info), &moved) &&
        (info.lpszText = reinterpret_cast<wchar_t*>(remote + sizeof(TTTOOLINFOW)),
         WriteProcessMemory(process, remote, &info, sizeof(info), &moved)) &&
        WriteProcessMemory(process, info.lpszText, text, sizeof(text), &moved)) {
        DWORD_PTR ignored = 0;
        if (SendMessageTimeoutW(tip, TTM_GETTEXTW, kChars, reinterpret_cast<LPARAM>(remote), SMTO_NORMAL, 5000,
                                &ignored) &&
            ReadProcessMemory(process, info.lpszText, text, sizeof(text), &moved)) {
            text[kChars - 1] = 0;
            char utf8[kChars * 4] = {};
            WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr);
            if (utf8[0]) std::printf("%s\n", utf8);
            else std::fprintf(stderr, "tooltip %p: %lu tool(s), no text\n", static_cast<void*>(tip),
                              static_cast<unsigned long>(tools));
        }
    } else {
        std::fprintf(stderr, "tooltip %p: %lu tool(s), not read: %lu\n", static_cast<void*>(tip),
                     static_cast<unsigned long>(tools), GetLastError());
    }
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
}

void PrintShellTooltips() {
    for (HWND tip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); tip;
         tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr))
        PrintTooltipText(tip);
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 1;
    SetProcessDPIAware();  // window rectangles in physical pixels, as the host sees them
    std::wstring command = argv[1];
    if (command == L"post" && argc >= 4) {
        HWND window = MainWindow();
        if (!window) return 2;
        LPARAM lparam = argc >= 5 ? static_cast<LPARAM>(Number(argv[4])) : 0;
        return PostMessageW(window, static_cast<UINT>(Number(argv[2])), Number(argv[3]), lparam) ? 0 : 3;
    }
    if (command == L"send" && argc >= 5) {
        // send CLASS MESSAGE WPARAM [LPARAM]: sent (the caller waits for the
        // answer, up to 30 s), printed as "result=N".
        HWND window = FindWindowW(argv[2], nullptr);
        if (!window) return 2;
        LPARAM lparam = argc >= 6 ? static_cast<LPARAM>(Number(argv[5])) : 0;
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, static_cast<UINT>(Number(argv[3])), Number(argv[4]), lparam, SMTO_NORMAL,
                                 30000, &result))
            return 3;
        std::printf("result=%llu\n", static_cast<unsigned long long>(result));
        return 0;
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
    if (command == L"size" && argc >= 4) {
        HWND window = MainWindow();
        if (!window) return 2;
        SetWindowPos(window, nullptr, 0, 0, static_cast<int>(Number(argv[2])), static_cast<int>(Number(argv[3])),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        PrintWindow(window);
        return 0;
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
    if (command == L"resources" && argc >= 3) return PrintResources(argv[2]);
    if (command == L"tray-tip") {
        _setmode(_fileno(stdout), _O_BINARY);
        PrintShellTooltips();
        return 0;
    }
    if (command == L"tray" || command == L"tray-forget") {
        HWND window = MainWindow();
        if (!window) return 2;
        NOTIFYICONDATAW data = TrayRecord(window);
        if (command == L"tray-forget") return Shell_NotifyIconW(NIM_DELETE, &data) ? 0 : 3;
        std::printf("%s\n", Shell_NotifyIconW(NIM_MODIFY, &data) ? "present" : "absent");
        return 0;
    }
    if (command == L"taskbar-created") {
        const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
        return message != 0 && PostMessageW(HWND_BROADCAST, message, 0, 0) ? 0 : 3;
    }
    if (command == L"watch" && argc >= 4) return Watch(Number(argv[2]), argv[3]);
    if (command == L"live" && argc >= 4) return Live(Number(argv[2]), argv[3]);
    return 1;
}
