#pragma once
// The system clipboard, plain Unicode text only (CF_UNICODETEXT on
// Windows). Text crosses this interface as UTF-8.
#include <optional>
#include <string>
#include <string_view>

#include "core/loop.h"
#include "core/task.h"

namespace quelvar::platform {

enum class ClipboardAttempt {
    done,    // the clipboard now holds the text
    busy,    // another program holds the clipboard open; try again later
    failed,  // opened, but the text could not be placed
};

// Whether Windows may keep the text in the clipboard history (Win+V) and
// send it to the user's other devices.
enum class ClipboardPrivacy {
    shared,            // as any copied text
    keepOutOfHistory,  // marked with the two registered formats below, each a DWORD 0
};
constexpr const char* kClipboardHistoryFormat = "CanIncludeInClipboardHistory";
constexpr const char* kCloudClipboardFormat = "CanUploadToCloudClipboard";

// Clipboard text ends at its first NUL for every reader, so a text that
// holds one cannot be placed whole: the write refuses it (failed) instead
// of leaving a shortened text behind while the caller reports success.
bool clipboardCanHold(std::string_view utf8);

// One attempt to replace the clipboard's content with `utf8`, all of it.
ClipboardAttempt trySetClipboardText(const std::string& utf8, ClipboardPrivacy privacy = ClipboardPrivacy::shared);

// The clipboard's text; none when it holds no text or cannot be opened.
std::optional<std::string> readClipboardText();

// How long setClipboardText keeps trying while another program holds the
// clipboard open: kClipboardAttempts tries, kClipboardRetryMs apart.
constexpr int kClipboardAttempts = 25;
constexpr Millis kClipboardRetryMs = 20;

// Sets the clipboard to `utf8`, retrying on the loop (without blocking it)
// while the clipboard is busy. True once the text is on the clipboard;
// false when it stayed busy or the text could not be placed.
Task<bool> setClipboardText(std::string utf8, Loop& loop, ClipboardPrivacy privacy = ClipboardPrivacy::shared);
Task<bool> setClipboardText(std::string utf8, ClipboardPrivacy privacy = ClipboardPrivacy::shared);

}  // namespace quelvar::platform
