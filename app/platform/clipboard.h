#pragma once
// The system clipboard: plain Unicode text (CF_UNICODETEXT on Windows),
// which crosses this interface as UTF-8, and the whole content taken and
// put back as bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One format of the clipboard's content, as bytes.
struct ClipboardFormatData {
    std::uint32_t format = 0;  // its number on this desktop
    std::string name;          // a registered format's name (it is registered again by name)
    std::string bytes;
    bool operator==(const ClipboardFormatData&) const = default;
};
using ClipboardContent = std::vector<ClipboardFormatData>;

// The clipboard's content taken whole, or why it could not be.
struct ClipboardSave {
    std::optional<ClipboardContent> content;
    bool busy = false;   // another program held the clipboard open; try again later
    std::string whyNot;  // when neither: why the content cannot be taken whole
};

// The most the clipboard's content may hold, in all, to be taken.
constexpr std::size_t kClipboardSaveLimit = std::size_t(64) << 20;

// Every format that can be copied, up to `limit` bytes in all. A format
// that cannot be read or copied, or more than `limit`, gives no content.
ClipboardSave saveClipboard(std::size_t limit = kClipboardSaveLimit);

// One attempt to replace the clipboard's content with `content`, exactly
// (no clipboard-history marks are added).
ClipboardAttempt tryRestoreClipboard(const ClipboardContent& content);

// The clipboard's sequence number: it moves with every change of its content.
std::uint32_t clipboardSequence();

// Retries `attempt` on the loop (without blocking it) while the clipboard
// is busy, kClipboardAttempts times, kClipboardRetryMs apart. True once done.
Task<bool> retryWhileClipboardBusy(std::function<ClipboardAttempt()> attempt, Loop& loop);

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
