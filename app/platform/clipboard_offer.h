#pragma once
// A text offered on the clipboard with delayed rendering: the clipboard
// names the text, and Windows asks for it when a program first reads it
// (WM_RENDERFORMAT). That request, with the process of the window that holds
// the clipboard open (GetOpenClipboardWindow), is the read receipt: proof
// of which program took the text. One offer at a time, on the UI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "core/loop.h"
#include "platform/clipboard.h"

namespace quelvar::platform {

// Called on the loop with the process id of the program that first read the
// offered text (0: it could not be told).
using ClipboardReadReceipt = std::function<void(std::uint32_t readerProcess)>;

// One attempt to replace the clipboard's content with `utf8`, offered for
// delayed rendering, marked as `privacy` says. `onRead` is posted to `loop`
// at the first read.
ClipboardAttempt tryOfferClipboardText(const std::string& utf8, ClipboardPrivacy privacy, ClipboardReadReceipt onRead,
                                       Loop& loop);

// Whether the clipboard still holds the offer: nobody changed it since our
// own last change (its sequence number has not moved without us).
bool clipboardOfferStands();

// Puts the offered text on the clipboard in full, if it still holds the
// offer, so the text stays after the program exits; no further receipt.
void renderClipboardOfferInFull();

}  // namespace quelvar::platform
