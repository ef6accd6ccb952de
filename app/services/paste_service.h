#pragma once
// Auto-paste: the transcript goes on the clipboard, and 60 ms later a
// simulated Ctrl+V lands it in whatever application has the keyboard focus.
// What happened is reported as it is: a paste is claimed only when the keys
// were sent to a window that can receive them.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "constants/app_settings.h"
#include "core/task.h"
#include "platform/clipboard.h"
#include "platform/foreground_window.h"
#include "platform/user32.h"
#include "services/lazy_value.h"

namespace quelvar {

enum class PasteOutcome {
    blank,      // nothing to paste; the clipboard was left alone
    notCopied,  // the clipboard could not be set; no keys were sent
    copiedOnly, // the text is on the clipboard, but the keys could not be delivered
    pasted,     // the text is on the clipboard and Ctrl+V was sent
    cancelled,  // the dictation ended before the keys (the user left the desktop, a cancel): no keys sent
};

// What a paste is for.
struct PasteRequest {
    // The window in front when the dictation began; none: not known.
    std::optional<platform::ForegroundWindow> target;
    // Asked last, right before the keys go out: false when the dictation
    // has ended meanwhile (the desktop ended, the user cancelled). Empty:
    // always wanted.
    std::function<bool()> stillWanted;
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

    // Puts `text` on the clipboard exactly as given and sends Ctrl+V,
    // unless the request is no longer wanted (cancelled), there is no window
    // in front or it runs above our integrity level (copiedOnly). Those
    // checks come last, right before the keys.
    static Task<PasteOutcome> copyAndAutoPaste(std::string text, PasteRequest request = {});

    // Whether the keys may go out now; none when they may, else the outcome
    // that stands instead.
    static std::optional<PasteOutcome> _holdKeysBack(const PasteRequest& request);

    // Releases the modifiers the user holds, sends Ctrl+V, and after
    // kRestoreSettleMs presses again those still physically down. False when
    // Windows did not take the keys; cancelled or copiedOnly when
    // _holdKeysBack held them back. Throws when SendInput cannot be bound.
    static Task<PasteOutcome> _sendCtrlV(const PasteRequest& request);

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
