// Natively the clipboard is the stand-in's.
#include "platform/clipboard.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

ClipboardAttempt trySetClipboardText(const std::string& utf8, ClipboardPrivacy privacy) {
    return standin::trySetClipboardText(utf8, privacy);
}

std::optional<std::string> readClipboardText() { return standin::readClipboardText(); }

ClipboardSave saveClipboard(std::size_t limit) { return standin::saveClipboard(limit); }

ClipboardAttempt tryRestoreClipboard(const ClipboardContent& content) { return standin::tryRestoreClipboard(content); }

std::uint32_t clipboardSequence() { return standin::desktop().clipboardSequence; }

}  // namespace quelvar::platform
