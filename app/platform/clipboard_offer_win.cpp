#include <windows.h>

#include <cstring>
#include <string>

#include "platform/clipboard_marks.h"
#include "platform/clipboard_offer.h"
#include "platform/stand_in.h"
#include "wide_text.h"

namespace quelvar::platform {

namespace {

// The offer, on the UI thread: the window that owns it answers Windows'
// requests for the text.
struct Offer {
    bool active = false;    // the clipboard holds our offer (no WM_DESTROYCLIPBOARD since)
    bool rendered = false;  // the text has been given
    std::wstring text;
    ClipboardReadReceipt receipt;
    Loop* loop = nullptr;
    DWORD ownSequence = 0;  // the sequence number after our own last change
};
Offer g_offer;

HGLOBAL textMemory(const std::wstring& text) {
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return nullptr;
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(target, text.c_str(), bytes);
    GlobalUnlock(memory);
    return memory;
}

// Gives the text to the open clipboard (opened by the reader, or by us).
void render() {
    HGLOBAL memory = textMemory(g_offer.text);
    if (!memory) return;
    if (!SetClipboardData(CF_UNICODETEXT, memory)) {
        GlobalFree(memory);
        return;
    }
    g_offer.rendered = true;
    g_offer.ownSequence = GetClipboardSequenceNumber();
}

LRESULT CALLBACK offerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_RENDERFORMAT: {
            if (wParam != CF_UNICODETEXT || !g_offer.active) return 0;
            // The reader holds the clipboard open while it asks.
            DWORD reader = 0;
            if (HWND open = GetOpenClipboardWindow()) GetWindowThreadProcessId(open, &reader);
            render();
            if (g_offer.receipt && g_offer.loop) {
                ClipboardReadReceipt receipt = g_offer.receipt;
                g_offer.loop->post([receipt, reader] { receipt(reader); });
            }
            return 0;
        }
        case WM_RENDERALLFORMATS:
            // We are closing: the text stays on the clipboard, in full.
            if (g_offer.active && !g_offer.rendered && OpenClipboard(window)) {
                if (GetClipboardOwner() == window) render();
                CloseClipboard();
            }
            return 0;
        case WM_DESTROYCLIPBOARD:
            g_offer.active = false;
            g_offer.receipt = nullptr;
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND offerWindow() {
    static HWND window = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = offerWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QuelvarClipboardOffer";
        RegisterClassW(&windowClass);
        return CreateWindowExW(0, L"QuelvarClipboardOffer", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }();
    return window;
}

}  // namespace

ClipboardAttempt tryOfferClipboardText(const std::string& utf8, ClipboardPrivacy privacy, ClipboardReadReceipt onRead,
                                       Loop& loop) {
    if (standin::active()) return standin::tryOfferClipboardText(utf8, privacy, std::move(onRead), loop);
    HWND window = offerWindow();
    if (!window) return ClipboardAttempt::failed;
    if (!OpenClipboard(window)) return ClipboardAttempt::busy;
    // Emptying sends the previous owner (perhaps our own earlier offer)
    // WM_DESTROYCLIPBOARD before the new offer is noted.
    if (!EmptyClipboard()) {
        CloseClipboard();
        return ClipboardAttempt::failed;
    }
    g_offer = Offer{true, false, widen(utf8), std::move(onRead), &loop, 0};
    // A null handle names the format; the text is given when asked for.
    SetClipboardData(CF_UNICODETEXT, nullptr);
    markClipboardPrivacy(privacy);
    CloseClipboard();
    g_offer.ownSequence = GetClipboardSequenceNumber();
    return ClipboardAttempt::done;
}

bool clipboardOfferStands() {
    if (standin::active()) return standin::clipboardOfferStands();
    return g_offer.active && GetClipboardOwner() == offerWindow() &&
           GetClipboardSequenceNumber() == g_offer.ownSequence;
}

void renderClipboardOfferInFull() {
    if (standin::active()) return standin::renderClipboardOfferInFull();
    g_offer.receipt = nullptr;
    if (!clipboardOfferStands() || g_offer.rendered) return;
    if (!OpenClipboard(offerWindow())) return;
    if (GetClipboardOwner() == offerWindow()) render();
    CloseClipboard();
}

}  // namespace quelvar::platform
