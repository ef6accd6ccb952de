// Natively the clipboard is the stand-in's.
#include "platform/clipboard.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

ClipboardAttempt trySetClipboardText(const std::string& utf8) { return standin::trySetClipboardText(utf8); }

std::optional<std::string> readClipboardText() { return standin::readClipboardText(); }

}  // namespace quelvar::platform
