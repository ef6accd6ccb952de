#include "services/paste_last_service.h"

#include <exception>
#include <memory>

#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "core/loop.h"
#include "services/hud_service.h"

namespace quelvar {

namespace {
constexpr const char* kPrefix = "[PasteLast] ";
}

Task<std::optional<PasteOutcome>> PasteLastService::pasteNewest(Source source) {
    if (source.idle && !source.idle()) {
        debugLog(std::string(kPrefix) + "A dictation is under way: nothing pasted again");
        co_return std::nullopt;
    }
    const std::optional<std::string> text = source.newestText ? source.newestText() : std::nullopt;
    if (!text || PasteService::isBlank(*text)) {
        debugLog(std::string(kPrefix) + "No dictation to paste yet");
        co_return std::nullopt;
    }
    PasteOutcome outcome = PasteOutcome::notCopied;
    try {
        outcome = co_await PasteService::copyAndAutoPaste(*text);
    } catch (...) {
        AppStorage::log(std::string(kPrefix) + "Copy and paste failed: " + describeError(std::current_exception()));
        co_return PasteOutcome::notCopied;
    }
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
        case PasteOutcome::blank:
        case PasteOutcome::notCopied:
            AppStorage::log(std::string(kPrefix) + "The last dictation could not be put on the clipboard");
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
