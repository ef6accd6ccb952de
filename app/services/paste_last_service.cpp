#include "services/paste_last_service.h"

#include <exception>
#include <memory>

#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "core/loop.h"
#include "services/hud_service.h"

namespace quelvar {

namespace {
constexpr const char* kSource = "PasteLast";
// A paste of the last dictation on its way: a second press (a repeated
// hotkey, the tray while the shortcut's paste runs) would read the first
// one's offer off the clipboard and take its read receipt.
bool g_delivering = false;
}  // namespace

Task<std::optional<PasteOutcome>> PasteLastService::pasteNewest(Source source) {
    if (source.idle && !source.idle()) {
        logDebug(kSource, "A dictation is under way: nothing pasted again");
        co_return std::nullopt;
    }
    if (g_delivering) {
        logDebug(kSource, "The last dictation is being pasted already");
        co_return std::nullopt;
    }
    const std::optional<std::string> text = source.newestText ? source.newestText() : std::nullopt;
    if (!text || PasteService::isBlank(*text)) {
        logDebug(kSource, "No dictation to paste yet");
        co_return std::nullopt;
    }
    PasteOutcome outcome = PasteOutcome::notCopied;
    g_delivering = true;
    try {
        outcome = co_await PasteService::copyAndAutoPaste(*text);
    } catch (...) {
        g_delivering = false;
        logError(kSource, "Copy and paste failed: " + describeError(std::current_exception()));
        co_return PasteOutcome::notCopied;
    }
    g_delivering = false;
    Millis hold = 0;
    switch (outcome) {
        case PasteOutcome::pasted:
            HudService::show(HudState::pasted);
            hold = kPastedHoldMs;
            break;
        case PasteOutcome::copiedOnly:
            HudService::show(HudState::copied);
            hold = kCopiedHoldMs;
            break;
        case PasteOutcome::cancelled:
            // The desktop ended before the keys; the user's clipboard was
            // left as it was, so there is nothing to tell them to paste.
            logWarning(kSource, "The paste was called off before its keys");
            break;
        case PasteOutcome::blank:
        case PasteOutcome::notCopied:
            logError(kSource, "The last dictation could not be put on the clipboard");
            break;
    }
    if (hold > 0 && Loop::hasCurrent()) {
        // The bar goes unless a dictation took it over meanwhile.
        auto idle = source.idle;
        Loop::current().startTimer(hold, [idle] {
            if (!idle || idle()) HudService::hide();
        });
    }
    co_return outcome;
}

}  // namespace quelvar
