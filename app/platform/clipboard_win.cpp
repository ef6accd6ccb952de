#include <windows.h>

#include <cstring>
#include <string>

#include "platform/clipboard.h"
#include "platform/clipboard_marks.h"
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

void markClipboardPrivacy(ClipboardPrivacy privacy) {
    if (privacy != ClipboardPrivacy::keepOutOfHistory) return;
    setDwordFormat(kClipboardHistoryFormat, 0);
    setDwordFormat(kCloudClipboardFormat, 0);
}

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
    markClipboardPrivacy(privacy);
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

namespace quelvar::platform {

namespace {

// Formats whose data is not memory that can be copied: GDI objects (a
// bitmap and its palette come again from the DIB that Windows makes of
// them), a picture drawn by its owner, handles private to the owner.
enum class FormatKind { memory, enhancedMetafile, synthesizedAgain, notCopyable };

FormatKind kindOf(UINT format) {
    switch (format) {
        case CF_BITMAP:
        case CF_DSPBITMAP:
        case CF_PALETTE:
        case CF_METAFILEPICT:      // made again from CF_ENHMETAFILE
        case CF_DSPMETAFILEPICT:
            return FormatKind::synthesizedAgain;
        case CF_ENHMETAFILE:
        case CF_DSPENHMETAFILE:
            return FormatKind::enhancedMetafile;
        case CF_OWNERDISPLAY:
            return FormatKind::notCopyable;
        default:
            break;
    }
    if (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) return FormatKind::notCopyable;
    if (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST) return FormatKind::notCopyable;
    return FormatKind::memory;
}

std::string formatName(UINT format) {
    if (format < 0xC000) return {};
    wchar_t name[256] = {};
    const int length = GetClipboardFormatNameW(format, name, 256);
    return length > 0 ? narrow(std::wstring_view(name, static_cast<size_t>(length))) : std::string();
}

}  // namespace

ClipboardSave saveClipboard(std::size_t limit) {
    if (standin::active()) return standin::saveClipboard(limit);
    if (!OpenClipboard(clipboardOwner())) return ClipboardSave{std::nullopt, true, {}};
    ClipboardCloser closer;
    ClipboardContent content;
    std::size_t total = 0;
    bool metafileThere = false;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format))
        metafileThere |= format == CF_ENHMETAFILE;
    for (UINT format = EnumClipboardFormats(0); format != 0; format = EnumClipboardFormats(format)) {
        const FormatKind kind = kindOf(format);
        if (kind == FormatKind::synthesizedAgain) {
            if (format == CF_METAFILEPICT && !metafileThere)
                return ClipboardSave{std::nullopt, false, "it holds an old-style metafile"};
            continue;
        }
        if (kind == FormatKind::notCopyable)
            return ClipboardSave{std::nullopt, false, "format " + std::to_string(format) + " cannot be copied"};
        HANDLE data = GetClipboardData(format);
        if (!data) return ClipboardSave{std::nullopt, false, "format " + std::to_string(format) + " could not be read"};
        ClipboardFormatData saved{format, formatName(format), {}};
        if (kind == FormatKind::enhancedMetafile) {
            const UINT size = GetEnhMetaFileBits(static_cast<HENHMETAFILE>(data), 0, nullptr);
            if (size == 0) return ClipboardSave{std::nullopt, false, "a metafile could not be read"};
            if (total + size > limit) {
                total += size;
                break;
            }
            saved.bytes.resize(size);
            GetEnhMetaFileBits(static_cast<HENHMETAFILE>(data), size, reinterpret_cast<BYTE*>(saved.bytes.data()));
        } else {
            const SIZE_T size = GlobalSize(data);
            if (total + size > limit) {
                total += size;
                break;
            }
            const void* bytes = size ? GlobalLock(data) : nullptr;
            if (size && !bytes)
                return ClipboardSave{std::nullopt, false, "format " + std::to_string(format) + " could not be read"};
            saved.bytes.assign(static_cast<const char*>(bytes), size);
            if (bytes) GlobalUnlock(data);
        }
        total += saved.bytes.size();
        content.push_back(std::move(saved));
    }
    if (total > limit)
        return ClipboardSave{std::nullopt, false, "it holds more than " + std::to_string(limit >> 20) + " MiB"};
    return ClipboardSave{std::move(content), false, {}};
}

ClipboardAttempt tryRestoreClipboard(const ClipboardContent& content) {
    if (standin::active()) return standin::tryRestoreClipboard(content);
    if (!OpenClipboard(clipboardOwner())) return ClipboardAttempt::busy;
    ClipboardCloser closer;
    if (!EmptyClipboard()) return ClipboardAttempt::failed;
    bool all = true;
    for (const auto& saved : content) {
        const UINT format = saved.name.empty() ? saved.format : RegisterClipboardFormatW(widen(saved.name).c_str());
        if (format == 0) {
            all = false;
            continue;
        }
        if (kindOf(format) == FormatKind::enhancedMetafile) {
            HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(saved.bytes.size()),
                                                       reinterpret_cast<const BYTE*>(saved.bytes.data()));
            if (!metafile || !SetClipboardData(format, metafile)) {
                if (metafile) DeleteEnhMetaFile(metafile);
                all = false;
            }
            continue;
        }
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, saved.bytes.empty() ? 1 : saved.bytes.size());
        void* target = memory ? GlobalLock(memory) : nullptr;
        if (!target) {
            if (memory) GlobalFree(memory);
            all = false;
            continue;
        }
        if (!saved.bytes.empty()) std::memcpy(target, saved.bytes.data(), saved.bytes.size());
        GlobalUnlock(memory);
        if (!SetClipboardData(format, memory)) {
            GlobalFree(memory);
            all = false;
        }
    }
    return all ? ClipboardAttempt::done : ClipboardAttempt::failed;
}

std::uint32_t clipboardSequence() {
    if (standin::active()) return standin::desktop().clipboardSequence;
    return GetClipboardSequenceNumber();
}

}  // namespace quelvar::platform
