#pragma once
// Auto-paste: the transcript goes on the clipboard, offered for delayed
// rendering, and a simulated Ctrl+V lands it in the application in front.
// The first read of the text (its read receipt) tells which program took
// it: a paste is claimed only when the program in front read it. The
// user's own clipboard content is taken before and put back once the text
// has been read and the clipboard has been quiet a moment.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "constants/app_settings.h"
#include "core/task.h"
#include "platform/clipboard.h"
#include "platform/foreground_window.h"
#include "platform/physical_keys.h"
#include "platform/user32.h"
#include "services/delivery_times.h"
#include "services/lazy_value.h"
#include "services/paste_methods.h"

namespace quelvar {

enum class PasteOutcome {
    blank,      // nothing to paste; the clipboard was left alone
    notCopied,  // the clipboard could not be set; no keys were sent
    copiedOnly, // the text is on the clipboard, but the program in front did not take it
    pasted,     // the keys were sent and the program in front read the text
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
    // When given, the paste's own stages are noted here on the loop's clock
    // (clipboardSet, keysSent, textRead).
    DeliveryTimes* times = nullptr;
    // Told once, when the last look has passed and the first keys go out:
    // from then on there is nothing left to hold back.
    std::function<void()> onKeysGoing;
};

class PasteService {
public:
    // How long after Ctrl+V the keyboard is watched before the modifiers the
    // user still holds are pressed again.
    static constexpr Millis kRestoreSettleMs = 30;
    // How long the program in front has to read the text after the keys.
    static constexpr Millis kReadReceiptMs = 1000;
    // How long the clipboard stays quiet after the read before the user's
    // content goes back.
    static constexpr Millis kClipboardSettleMs = 150;
    // Typing goes in chunks of this many UTF-16 units, this far apart, and
    // stops at once when the window in front changes between two.
    static constexpr size_t kTypingChunkUnits = 32;
    static constexpr Millis kTypingChunkGapMs = 5;
    // Modifiers that would turn Ctrl+V into another shortcut (Ctrl+Alt+V is
    // Paste Special in Word, Win+Ctrl+V a system shortcut).
    static constexpr int kModifiers[] = {platform::kVkLeftAlt,   platform::kVkRightAlt, platform::kVkLeftShift,
                                         platform::kVkRightShift, platform::kVkLeftWin,  platform::kVkRightWin};

    // Takes the user's clipboard content (when "Restore my clipboard after
    // pasting" is on), offers `text` exactly as given and sends Ctrl+V,
    // at once, unless the request is no longer wanted (cancelled), there is no
    // window in front or it runs above our integrity level (copiedOnly).
    // Those checks come last, right before the keys. Then it waits up to
    // kReadReceiptMs for the program in front to read the text: pasted, and
    // the user's content goes back after kClipboardSettleMs; otherwise
    // copiedOnly, and the text stays on the clipboard in full.
    static Task<PasteOutcome> copyAndAutoPaste(std::string text, PasteRequest request = {});

    // Whether the keys may go out now; none when they may, else the outcome
    // that stands instead.
    static std::optional<PasteOutcome> _holdKeysBack(const PasteRequest& request);

    // Releases the modifiers the user holds, sends the method's shortcut,
    // and after kRestoreSettleMs presses again those still physically down.
    // pasted when Windows took the keys (the read is not yet known),
    // copiedOnly when it did not; cancelled or copiedOnly when _holdKeysBack
    // held them back. Throws when SendInput cannot be bound.
    static Task<PasteOutcome> _sendShortcut(const PasteRequest& request, PasteMethod method);
    // Types `text` as Unicode key events (line breaks as Return) in chunks,
    // each after _holdKeysBack; stops when the window in front changes.
    static Task<PasteOutcome> _type(std::string text, const PasteRequest& request);
    static std::vector<std::vector<platform::KeyInput>> _typingChunks(std::string_view text);

    // Whether `text` is empty once leading and trailing white space is
    // removed (text::isBlank).
    static bool isBlank(std::string_view text);

    // "Keep dictations in clipboard history" (off by default: each
    // transcript is marked to stay out of Win+V history and the cloud).
    static bool keepInClipboardHistory() { return _keepInHistory.get(); }
    static void setKeepInClipboardHistory(bool value);
    // The user's paste method per program (executable name): `pasteMethods`.
    static const std::map<std::string, std::string>& pasteMethods() { return _pasteMethods.get(); }
    // Sets (or, with none, removes) the method for `program`, and stores the list.
    static void setPasteMethod(const std::string& program, std::optional<PasteMethod> method);
    // "Restore my clipboard after pasting" (on by default).
    static bool restoreClipboardAfterPaste() { return _restoreClipboard.get(); }
    static void setRestoreClipboardAfterPaste(bool value);
    // The settings file changed (a write, the factory reset).
    static void onSettingsChanged(const AppSettings& settings) {
        _keepInHistory = settings.keepDictationsInClipboardHistory;
        _restoreClipboard = settings.restoreClipboardAfterPaste;
        _pasteMethods = settings.pasteMethods;
    }
    static bool _loadKeepInHistory();
    static bool _loadRestoreClipboard();
    static std::map<std::string, std::string> _loadPasteMethods();
    static void _resetForTests();
    static LazyValue<bool> _keepInHistory;
    static LazyValue<bool> _restoreClipboard;
    static LazyValue<std::map<std::string, std::string>> _pasteMethods;

private:
    static Task<PasteOutcome> _typeWithClipboardFallback(std::string text, PasteRequest request, Loop& loop);
    static std::vector<int> _heldModifiers();
    static void _releaseFirst(const std::vector<int>& held, std::vector<platform::KeyInput>& keys);
    static Task<void> _pressAgain(const std::vector<int>& held, const platform::PhysicalKeyWatch& watch);
    // The user's content, taken whole, or none (setting off, busy throughout,
    // content that cannot be taken; the last is logged).
    static Task<std::optional<platform::ClipboardContent>> _saveClipboard(Loop& loop);
    // Puts `saved` back after the settle time, unless the clipboard changed
    // without us or a newer paste came first.
    static Task<void> _restoreAfterSettle(platform::ClipboardContent saved, std::uint64_t generation, Loop& loop);
    // A restore still waiting from the paste before happens now.
    static void _finishPendingRestore();
};

}  // namespace quelvar
