#pragma once
// Auto-paste: the transcript goes on the clipboard, and 60 ms later a
// simulated Ctrl+V lands it in whatever application has the keyboard focus.
// What happened is reported as it is: a paste is claimed only when the keys
// were sent to a window that can receive them.
#include <string>
#include <string_view>
#include <vector>

#include "constants/app_settings.h"
#include "core/task.h"
#include "platform/clipboard.h"
#include "platform/user32.h"
#include "services/lazy_value.h"

namespace quelvar {

enum class PasteOutcome {
    blank,      // nothing to paste; the clipboard was left alone
    notCopied,  // the clipboard could not be set; no keys were sent
    copiedOnly, // the text is on the clipboard, but the keys could not be delivered
    pasted,     // the text is on the clipboard and Ctrl+V was sent
};

class PasteService {
public:
    static constexpr Millis kPasteDelayMs = 60;
    // How long after Ctrl+V the keyboard is watched before the modifiers the
    // user still holds are pressed again.
    static constexpr Millis kRestoreSettleMs = 30;
    // Modifiers that would turn Ctrl+V into another shortcut (Ctrl+Alt+V is
    // Paste Special in Word, Win+Ctrl+V a system shortcut).
    static constexpr int kModifiers[] = {platform::kVkLeftAlt,   platform::kVkRightAlt, platform::kVkLeftShift,
                                         platform::kVkRightShift, platform::kVkLeftWin,  platform::kVkRightWin};

    // Puts `text` on the clipboard exactly as given and, unless the window
    // in front runs above our integrity level, sends Ctrl+V.
    static Task<PasteOutcome> copyAndAutoPaste(std::string text);

    // Releases the modifiers the user holds, sends Ctrl+V, and after
    // kRestoreSettleMs presses again those still physically down. False when
    // Windows did not take the keys. Throws when SendInput cannot be bound.
    static Task<bool> _sendCtrlV();

    // Whether `text` is empty once leading and trailing white space is
    // removed (text::isBlank).
    static bool isBlank(std::string_view text);

    // "Keep dictations in clipboard history" (off by default: each
    // transcript is marked to stay out of Win+V history and the cloud).
    static bool keepInClipboardHistory() { return _keepInHistory.get(); }
    static void setKeepInClipboardHistory(bool value);
    // The settings file changed (a write, the factory reset).
    static void onSettingsChanged(const AppSettings& settings) {
        _keepInHistory = settings.keepDictationsInClipboardHistory;
    }
    static bool _loadKeepInHistory();
    static void _resetForTests() { _keepInHistory.unload(); }
    static LazyValue<bool> _keepInHistory;
};

}  // namespace quelvar
