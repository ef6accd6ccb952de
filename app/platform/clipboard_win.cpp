#include <windows.h>

#include <cstring>

#include "platform/clipboard.h"
#include "platform/stand_in.h"
#include "wide_text.h"

namespace quelvar::platform {

namespace {

// The clipboard is opened for a message-only window of the UI thread: with
// no owner window, EmptyClipboard leaves the clipboard without an owner and
// SetClipboardData may then fail.
HWND clipboardOwner() {
    static HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    return owner;
}

struct ClipboardCloser {
    ~ClipboardCloser() { CloseClipboard(); }
};

// Adds a registered format holding one DWORD to the open clipboard.
void setDwordFormat(const char* name, DWORD value) {
    const UINT format = RegisterClipboardFormatW(widen(name).c_str());
    if (format == 0) return;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
    if (!memory) return;
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return;
    }
    std::memcpy(target, &value, sizeof(DWORD));
    GlobalUnlock(memory);
    if (!SetClipboardData(format, memory)) GlobalFree(memory);
}

}  // namespace

ClipboardAttempt trySetClipboardText(const std::string& utf8, ClipboardPrivacy privacy) {
    if (standin::active()) return standin::trySetClipboardText(utf8, privacy);
    if (!clipboardCanHold(utf8)) return ClipboardAttempt::failed;  // before the old content is emptied
    const std::wstring text = widen(utf8);
    if (!OpenClipboard(clipboardOwner())) return ClipboardAttempt::busy;
    ClipboardCloser closer;
    if (!EmptyClipboard()) return ClipboardAttempt::failed;
    // The whole text by its length, then the terminating NUL.
    const SIZE_T units = text.size();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (units + 1) * sizeof(wchar_t));
    if (!memory) return ClipboardAttempt::failed;
    wchar_t* target = static_cast<wchar_t*>(GlobalLock(memory));
    if (!target) {
        GlobalFree(memory);
        return ClipboardAttempt::failed;
    }
    std::memcpy(target, text.data(), units * sizeof(wchar_t));
    target[units] = L'\0';
    GlobalUnlock(memory);
    if (!SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);  // still ours when the call failed
        return ClipboardAttempt::failed;
    }
    // The marks are best effort: the text is placed whether or not they are.
    if (privacy == ClipboardPrivacy::keepOutOfHistory) {
        setDwordFormat(kClipboardHistoryFormat, 0);
        setDwordFormat(kCloudClipboardFormat, 0);
    }
    return ClipboardAttempt::done;
}

std::optional<std::string> readClipboardText() {
    if (standin::active()) return standin::readClipboardText();
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return std::nullopt;
    if (!OpenClipboard(clipboardOwner())) return std::nullopt;
    ClipboardCloser closer;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) return std::nullopt;
    const wchar_t* text = static_cast<const wchar_t*>(GlobalLock(data));
    if (!text) return std::nullopt;
    const SIZE_T capacity = GlobalSize(data) / sizeof(wchar_t);
    SIZE_T length = 0;
    while (length < capacity && text[length] != L'\0') ++length;
    std::string result = narrow(std::wstring_view(text, length));
    GlobalUnlock(data);
    return result;
}

}  // namespace quelvar::platform
