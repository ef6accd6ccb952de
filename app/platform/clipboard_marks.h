#pragma once
// Inside the clipboard's Windows side: what both ways of placing a text
// (trySetClipboardText, tryOfferClipboardText) add to the open clipboard.
#include "platform/clipboard.h"

namespace quelvar::platform {

// Adds the marks `privacy` asks for to the clipboard this thread holds open
// (keepOutOfHistory: the two registered formats, each a DWORD 0). Best
// effort: a mark that cannot be added is left out.
void markClipboardPrivacy(ClipboardPrivacy privacy);

}  // namespace quelvar::platform
