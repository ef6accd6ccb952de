// Drives the paste against the real Windows (Wine) clipboard and keyboard,
// one command per run; suite.sh supplies notepad and the checks.
//   copy-user-content        put a text, a DIB picture and a "PNG" on the clipboard, as a user's copy
//   dump                     print each of those formats with its size and a hash of its bytes
//   paste TEXT [OPTION...]   paste TEXT into the window in front and wait for the restore; options:
//                              restore-off   "Restore my clipboard after pasting" off
//                              typing        notepad.exe pastes by typing
//                              other-front   the probe's own window comes in front after the start
//   copy-on-offer TEXT       wait for a transcript on the clipboard, then copy TEXT over it (another program)
//   methods                  a window of each class that pastes differently comes in front and is
//                            pasted into; a low-level hook lists the keys each received
//   clipboard                print the clipboard's text
//   esc-target SECONDS       a window titled "Esc target" that prints "esc" for each Esc it receives
//   edit-text CLASS          print the text of CLASS's "Edit" child window
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/task.h"
#include "platform/clipboard.h"
#include "platform/foreground_window.h"
#include "platform/window_loop.h"
#include "services/paste_service.h"
#include "support/win_pump.h"
#include "wide_text.h"

using namespace quelvar;

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    return quelvar::testing::pumpUntil(done, timeoutMs, 5);
}

std::uint32_t fnv(const unsigned char* bytes, size_t size) {
    std::uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

HGLOBAL memoryOf(const void* bytes, size_t size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    void* target = memory ? GlobalLock(memory) : nullptr;
    if (!target) return nullptr;
    std::memcpy(target, bytes, size);
    GlobalUnlock(memory);
    return memory;
}

// A 4 x 4 picture, 24 bits, colours that depend on the position.
std::vector<unsigned char> dib() {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 4;
    header.biHeight = 4;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = 4 * 4 * 3;
    std::vector<unsigned char> bytes(sizeof header + header.biSizeImage);
    std::memcpy(bytes.data(), &header, sizeof header);
    for (size_t i = 0; i < header.biSizeImage; ++i) bytes[sizeof header + i] = static_cast<unsigned char>(i * 37 + 11);
    return bytes;
}

const wchar_t kUserText[] = L"the user's own text \u00FC \u6771\u4EAC";
const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 1, 2, 3};

HWND ownWindow(const wchar_t* className, const wchar_t* title, bool visible) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    return CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 200, 200, 300,
                           150, nullptr, nullptr, wc.hInstance, nullptr);
}

int copyUserContent() {
    HWND window = ownWindow(L"QuelvarProbeCopier", L"copier", false);
    if (!OpenClipboard(window)) return say("copy: cannot open"), 1;
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, memoryOf(kUserText, sizeof kUserText));
    const auto picture = dib();
    SetClipboardData(CF_DIB, memoryOf(picture.data(), picture.size()));
    SetClipboardData(RegisterClipboardFormatW(L"PNG"), memoryOf(kPng, sizeof kPng));
    CloseClipboard();
    say("copied");
    return 0;
}

int dump() {
    if (!OpenClipboard(nullptr)) return say("dump: cannot open"), 1;
    std::string out;
    const std::pair<const char*, UINT> formats[] = {
        {"text", CF_UNICODETEXT}, {"dib", CF_DIB}, {"png", RegisterClipboardFormatW(L"PNG")}};
    for (const auto& [name, format] : formats) {
        HANDLE data = GetClipboardData(format);
        const auto* bytes = data ? static_cast<const unsigned char*>(GlobalLock(data)) : nullptr;
        if (!bytes) {
            out += std::string(out.empty() ? "" : " ") + name + "=none";
            continue;
        }
        size_t size = GlobalSize(data);
        if (format == CF_UNICODETEXT) {  // up to the terminating NUL
            const auto* text = reinterpret_cast<const wchar_t*>(bytes);
            size_t n = 0;
            while (n < size / 2 && text[n]) ++n;
            size = n * 2;
        }
        char line[64];
        std::snprintf(line, sizeof line, "%s=%zu:%08x", name, size, fnv(bytes, size));
        out += std::string(out.empty() ? "" : " ") + line;
        GlobalUnlock(data);
    }
    CloseClipboard();
    say(out);
    return 0;
}

std::vector<std::string> g_hooked;

LRESULT CALLBACK hook(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
        char line[48];
        std::snprintf(line, sizeof line, "%02lx:%04lx:%s", static_cast<unsigned long>(key->vkCode),
                      static_cast<unsigned long>(key->scanCode),
                      (message == WM_KEYUP || message == WM_SYSKEYUP) ? "up" : "down");
        g_hooked.push_back(line);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

std::string keysSeen() {
    std::string keys;
    for (const auto& k : g_hooked) keys += (keys.empty() ? "" : ",") + k;
    g_hooked.clear();
    return keys;
}

const char* describe(PasteOutcome outcome) {
    switch (outcome) {
        case PasteOutcome::pasted: return "pasted";
        case PasteOutcome::copiedOnly: return "copied";
        case PasteOutcome::cancelled: return "cancelled";
        case PasteOutcome::notCopied: return "not copied";
        case PasteOutcome::blank: return "blank";
    }
    return "?";
}

PasteOutcome pasteNow(const std::string& text, PasteRequest request) {
    auto task = PasteService::copyAndAutoPaste(text, std::move(request));
    if (!pumpUntil([&] { return task.isReady(); }, 20000)) return PasteOutcome::notCopied;
    return task.get();
}

int paste(const std::string& text, const std::vector<std::string>& options) {
    auto has = [&](const char* o) { return std::find(options.begin(), options.end(), o) != options.end(); };
    PasteService::_keepInHistory = false;
    PasteService::_restoreClipboard = !has("restore-off");
    PasteService::_pasteMethods = std::map<std::string, std::string>{};
    if (has("typing")) PasteService::_pasteMethods = std::map<std::string, std::string>{{"notepad.exe", "typing"}};
    HHOOK keyHook = SetWindowsHookExW(WH_KEYBOARD_LL, hook, GetModuleHandleW(nullptr), 0);
    PasteRequest request;
    request.target = platform::foregroundWindow();
    say("target=" + (request.target ? request.target->executable + " " + request.target->className : "none"));
    if (has("other-front")) {
        HWND other = ownWindow(L"QuelvarProbeOther", L"another program", true);
        SetForegroundWindow(other);
        pumpUntil([&] { return GetForegroundWindow() == other; }, 5000);
    }
    const PasteOutcome outcome = pasteNow(text, request);
    say(std::string("paste: ") + describe(outcome));
    // The restore follows the read after a settle.
    pumpUntil([] { return false; }, 800);
    if (keyHook) UnhookWindowsHookEx(keyHook);
    say("keys=" + keysSeen());
    return outcome == PasteOutcome::pasted ? 0 : 1;
}

int copyOnOffer(const std::wstring& text) {
    HWND window = ownWindow(L"QuelvarProbeCopyOver", L"copier", false);
    say("waiting");
    const bool offered = pumpUntil(
        [] {
            wchar_t name[64] = {};
            HWND owner = GetClipboardOwner();
            return owner && GetClassNameW(owner, name, 64) && std::wstring(name) == L"QuelvarClipboardOffer";
        },
        60000);
    if (!offered) return say("copy-on-offer: no offer seen"), 1;
    // The keys and the read come at once; the restore waits for its settle.
    pumpUntil([] { return false; }, 40);
    if (!OpenClipboard(window)) return say("copy-on-offer: cannot open"), 1;
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, memoryOf(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
    CloseClipboard();
    say("copied over");
    return 0;
}

int methods() {
    PasteService::_restoreClipboard = false;
    PasteService::_pasteMethods = std::map<std::string, std::string>{};
    HHOOK keyHook = SetWindowsHookExW(WH_KEYBOARD_LL, hook, GetModuleHandleW(nullptr), 0);
    if (!keyHook) say("methods: no hook");
    const wchar_t* classes[] = {L"CASCADIA_HOSTING_WINDOW_CLASS", L"ConsoleWindowClass", L"mintty", L"PuTTY",
                                L"TscShellContainerClass"};
    for (const wchar_t* className : classes) {
        HWND window = ownWindow(className, className, true);
        SetForegroundWindow(window);
        pumpUntil([&] { return GetForegroundWindow() == window; }, 5000);
        pumpUntil([] { return false; }, 100);
        keysSeen();
        const PasteOutcome outcome = pasteNow("ok", {});
        pumpUntil([] { return false; }, 200);
        say(platform::narrow(className) + " " + describe(outcome) + " keys=" + keysSeen());
        DestroyWindow(window);
    }
    if (keyHook) UnhookWindowsHookEx(keyHook);
    return 0;
}

LRESULT CALLBACK escTargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) say("esc");
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int escTarget(int seconds) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = escTargetProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuelvarEscTarget";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Esc target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 120, 320,
                                  200, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) return say("esc-target: no window"), 1;
    say("esc target open");
    pumpUntil([] { return false; }, static_cast<DWORD>(seconds) * 1000);
    return 0;
}

int editText(const std::string& className) {
    HWND top = FindWindowW(platform::widen(className).c_str(), nullptr);
    HWND edit = top ? FindWindowExW(top, nullptr, L"Edit", nullptr) : nullptr;
    if (!edit) return say("edit-text: no edit window"), 1;
    std::wstring buffer(65536, L'\0');
    LRESULT n = SendMessageW(edit, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    say("text=[" + platform::narrow(std::wstring_view(buffer.data(), static_cast<size_t>(n))) + "]");
    return 0;
}

}  // namespace

int main() {
    platform::WindowLoop loop;
    if (!loop.valid()) return say("no window loop"), 2;
    Loop::setCurrent(&loop);
    // The arguments as UTF-16, so any script survives.
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> wide(args, args + count);
    LocalFree(args);
    const std::string command = count > 1 ? platform::narrow(wide[1]) : "";
    int rc = 2;
    if (command == "copy-user-content") rc = copyUserContent();
    else if (command == "dump") rc = dump();
    else if (command == "paste" && count > 2) {
        std::vector<std::string> options;
        for (int i = 3; i < count; ++i) options.push_back(platform::narrow(wide[i]));
        rc = paste(platform::narrow(wide[2]), options);
    } else if (command == "copy-on-offer" && count > 2) rc = copyOnOffer(wide[2]);
    else if (command == "methods") rc = methods();
    else if (command == "esc-target" && count > 2) rc = escTarget(std::stoi(platform::narrow(wide[2])));
    else if (command == "clipboard") {
        const auto text = platform::readClipboardText();
        say(text ? "clipboard=[" + *text + "]" : "clipboard: no text");
        rc = 0;
    } else if (command == "edit-text" && count > 2) rc = editText(platform::narrow(wide[2]));
    else say("unknown command");
    Loop::setCurrent(nullptr);
    return rc;
}
