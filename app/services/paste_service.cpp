#include "services/paste_service.h"

#include <cstdint>

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "core/unicode_text.h"
#include "platform/foreground_integrity.h"
#include "platform/physical_keys.h"

namespace quelvar {

namespace {
constexpr const char* kPrefix = "[PasteService] ";
constexpr const char* kKeepInHistorySetting = "keepDictationsInClipboardHistory";
}  // namespace

LazyValue<bool> PasteService::_keepInHistory{&PasteService::_loadKeepInHistory};

bool PasteService::_loadKeepInHistory() { return AppSettings::read().keepDictationsInClipboardHistory; }

void PasteService::setKeepInClipboardHistory(bool value) {
    _keepInHistory = value;
    try {
        AppStorage::writeSetting(kKeepInHistorySetting, value);
    } catch (...) {
        // The preference then holds for this run only.
    }
}

bool PasteService::isBlank(std::string_view text) { return text::isBlank(text); }

Task<PasteOutcome> PasteService::copyAndAutoPaste(std::string text, PasteRequest request) {
    if (isBlank(text)) co_return PasteOutcome::blank;
    bool copied = false;
    try {
        // The text goes on the clipboard exactly as given, blanks included.
        const auto privacy = keepInClipboardHistory() ? platform::ClipboardPrivacy::shared
                                                      : platform::ClipboardPrivacy::keepOutOfHistory;
        copied = co_await platform::setClipboardText(text, privacy);
    } catch (...) {
        debugLog(std::string(kPrefix) + "Clipboard error: " + describeError(std::current_exception()));
    }
    if (!copied) {
        debugLog(std::string(kPrefix) + "The clipboard could not be set; no keys sent");
        co_return PasteOutcome::notCopied;
    }
    co_await delay(kPasteDelayMs);
    PasteOutcome outcome = PasteOutcome::copiedOnly;
    try {
        outcome = co_await _sendCtrlV(request);
    } catch (...) {
        debugLog(std::string(kPrefix) + "Keys not sent: " + describeError(std::current_exception()));
    }
    co_return outcome;
}

std::optional<PasteOutcome> PasteService::_holdKeysBack(const PasteRequest& request) {
    if (request.stillWanted && !request.stillWanted()) {
        debugLog(std::string(kPrefix) + "The dictation ended before the keys; none sent");
        return PasteOutcome::cancelled;
    }
    // The lock screen and the secure desktop have no foreground window that
    // could take the keys.
    if (!platform::foregroundWindow()) {
        debugLog(std::string(kPrefix) + "No window in front; the text waits on the clipboard");
        return PasteOutcome::copiedOnly;
    }
    // Windows drops keys sent to a window above our integrity level without
    // telling anyone: the user pastes there themselves.
    const std::optional<bool> outranks = platform::foregroundOutranksUs();
    if (outranks.value_or(false)) {
        debugLog(std::string(kPrefix) + "The window in front runs as administrator; the text waits on the clipboard");
        return PasteOutcome::copiedOnly;
    }
    if (!outranks) debugLog(std::string(kPrefix) + "The window in front could not be checked; pasting anyway");
    return std::nullopt;
}

Task<PasteOutcome> PasteService::_sendCtrlV(const PasteRequest& request) {
    using namespace platform;
    PhysicalKeyWatch watch;
    std::vector<int> held;
    for (int vk : kModifiers)
        if ((user32::getAsyncKeyState(vk) & kKeyDownBit) != 0) held.push_back(vk);

    // Releasing a held Alt or Windows key right after its press would read as
    // a lone tap, which opens the window's menu or the Start menu: a tap of an
    // unassigned key comes between.
    std::vector<KeyInput> keys;
    if (!held.empty()) {
        keys.push_back(user32::keyInput(kVkUnassigned, true));
        keys.push_back(user32::keyInput(kVkUnassigned, false));
    }
    for (int vk : held) keys.push_back(user32::keyInput(vk, false));
    keys.push_back(user32::keyInput(kVkControl, true));
    keys.push_back(user32::keyInput(kVkV, true));
    keys.push_back(user32::keyInput(kVkV, false));
    keys.push_back(user32::keyInput(kVkControl, false));
    // The last look, with nothing awaited between it and the keys.
    if (auto heldBack = _holdKeysBack(request)) co_return *heldBack;
    const bool sent = user32::sendInput(keys.data(), static_cast<std::uint32_t>(keys.size())) == keys.size();
    if (!sent) debugLog(std::string(kPrefix) + "Windows did not take the keys; the text waits on the clipboard");
    const PasteOutcome outcome = sent ? PasteOutcome::pasted : PasteOutcome::copiedOnly;
    if (held.empty() || !sent) co_return outcome;

    // The keyboard's own releases arrive while the loop runs meanwhile.
    co_await delay(kRestoreSettleMs);
    std::vector<KeyInput> again;
    for (int vk : held)
        if (watch.stillHeld(vk)) again.push_back(user32::keyInput(vk, true));
    if (!again.empty()) user32::sendInput(again.data(), static_cast<std::uint32_t>(again.size()));
    co_return outcome;
}

}  // namespace quelvar
