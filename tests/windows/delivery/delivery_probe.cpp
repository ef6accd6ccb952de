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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/foreground_window.h"
#include "services/paste_service.h"
#include "windows/common/probe_support.h"

using namespace quelvar;
using namespace quelvar::probe;

namespace {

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
    return probeWindow(className, title, DefWindowProcW, WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 200, 200,
                       300, 150);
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
    if (!awaitTask(task)) return PasteOutcome::notCopied;
    return task.get();
}

int paste(const std::string& text, const std::vector<std::string>& options) {
    auto has = [&](const char* o) { return std::find(options.begin(), options.end(), o) != options.end(); };
    PasteService::_keepInHistory = false;
    PasteService::_restoreClipboard = !has("restore-off");
    PasteService::_pasteMethods = std::map<std::string, std::string>{};
    if (has("typing")) PasteService::_pasteMethods = std::map<std::string, std::string>{{"notepad.exe", "typing"}};
    HHOOK keyHook = watchKeys();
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
    HHOOK keyHook = watchKeys();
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
    HWND window = probeWindow(L"QuelvarEscTarget", L"Esc target", escTargetProc, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              300, 120, 320, 200);
    if (!window) return say("esc-target: no window"), 1;
    say("esc target open");
    pumpUntil([] { return false; }, static_cast<DWORD>(seconds) * 1000);
    return 0;
}

}  // namespace

int main() {
    return runOnWindowLoop([](const std::vector<std::string>& args) {
        const std::string command = args.size() > 1 ? args[1] : "";
        if (command == "copy-user-content") return copyUserContent();
        if (command == "dump") return dump();
        if (command == "paste" && args.size() > 2)
            return paste(args[2], std::vector<std::string>(args.begin() + 3, args.end()));
        if (command == "copy-on-offer" && args.size() > 2) return copyOnOffer(platform::widen(args[2]));
        if (command == "methods") return methods();
        if (command == "esc-target" && args.size() > 2) return escTarget(std::stoi(args[2]));
        if (command == "clipboard") return printClipboardText();
        if (command == "edit-text" && args.size() > 2) return printEditText(args[2]);
        say("unknown command");
        return 2;
    });
}
