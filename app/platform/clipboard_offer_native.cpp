// Natively the clipboard is the stand-in's.
#include "platform/clipboard_offer.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

ClipboardAttempt tryOfferClipboardText(const std::string& utf8, ClipboardPrivacy privacy, ClipboardReadReceipt onRead,
                                       Loop& loop) {
    return standin::tryOfferClipboardText(utf8, privacy, std::move(onRead), loop);
}

bool clipboardOfferStands() { return standin::clipboardOfferStands(); }

void renderClipboardOfferInFull() { standin::renderClipboardOfferInFull(); }

}  // namespace quelvar::platform
