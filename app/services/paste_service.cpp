#include "services/paste_service.h"

#include <cstdint>

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "core/unicode_text.h"
#include "platform/clipboard_offer.h"
#include "platform/foreground_integrity.h"
#include "platform/physical_keys.h"
#include "wide_text.h"

namespace quelvar {

namespace {
constexpr const char* kSource = "PasteService";
constexpr const char* kKeepInHistorySetting = settingKeys::keepDictationsInClipboardHistory;
constexpr const char* kRestoreClipboardSetting = settingKeys::restoreClipboardAfterPaste;
constexpr const char* kPasteMethodsSetting = settingKeys::pasteMethods;

// The first read of an offered text, and whether it came in time.
struct ReadWatch {
    std::optional<std::uint32_t> reader;
    Millis readAt = 0;
    Completion<bool> done;  // true: read; false: the wait ran out
};

// The user's content waiting to go back, and the paste it belongs to.
std::optional<platform::ClipboardContent> g_pendingRestore;
std::uint64_t g_restoreGeneration = 0;
}  // namespace

LazyValue<bool> PasteService::_keepInHistory{&PasteService::_loadKeepInHistory};
LazyValue<bool> PasteService::_restoreClipboard{&PasteService::_loadRestoreClipboard};
LazyValue<std::map<std::string, std::string>> PasteService::_pasteMethods{&PasteService::_loadPasteMethods};

bool PasteService::_loadKeepInHistory() { return AppSettings::read().keepDictationsInClipboardHistory; }
bool PasteService::_loadRestoreClipboard() { return AppSettings::read().restoreClipboardAfterPaste; }

void PasteService::_resetForTests() {
    _keepInHistory.unload();
    _restoreClipboard.unload();
    _pasteMethods.unload();
    g_pendingRestore.reset();
    ++g_restoreGeneration;
}

void PasteService::setKeepInClipboardHistory(bool value) {
    _keepInHistory = value;
    try {
        AppStorage::writeSetting(kKeepInHistorySetting, value);
    } catch (...) {
        // The preference then holds for this run only.
    }
}

std::map<std::string, std::string> PasteService::_loadPasteMethods() { return AppSettings::read().pasteMethods; }

void PasteService::setPasteMethod(const std::string& program, std::optional<PasteMethod> method) {
    std::map<std::string, std::string> methods = pasteMethods();
    if (method) methods[program] = std::string(pasteMethodId(*method));
    else methods.erase(program);
    _pasteMethods = methods;
    try {
        Json stored = Json::object();
        for (const auto& [name, id] : methods) stored[name] = id;
        AppStorage::writeSetting(kPasteMethodsSetting, stored);
    } catch (...) {
        // The choice then holds for this run only.
    }
}

void PasteService::setRestoreClipboardAfterPaste(bool value) {
    _restoreClipboard = value;
    try {
        AppStorage::writeSetting(kRestoreClipboardSetting, value);
    } catch (...) {
        // The preference then holds for this run only.
    }
}

bool PasteService::isBlank(std::string_view text) { return text::isBlank(text); }

Task<std::optional<platform::ClipboardContent>> PasteService::_saveClipboard(Loop& loop) {
    for (int attempt = 1;; ++attempt) {
        platform::ClipboardSave save;
        try {
            save = platform::saveClipboard();
        } catch (...) {
            save.whyNot = describeError(std::current_exception());
        }
        if (save.content) co_return std::move(save.content);
        if (!save.busy) {
            logInfo(kSource, "Your clipboard is left as the dictation leaves it: " + save.whyNot);
            co_return std::nullopt;
        }
        if (attempt >= platform::kClipboardAttempts) {
            logInfo(kSource, "Your clipboard is left as the dictation leaves it: another program held it open");
            co_return std::nullopt;
        }
        co_await delay(platform::kClipboardRetryMs, loop);
    }
}

void PasteService::_finishPendingRestore() {
    if (!g_pendingRestore) return;
    platform::ClipboardContent saved = std::move(*g_pendingRestore);
    g_pendingRestore.reset();
    ++g_restoreGeneration;
    if (!platform::clipboardOfferStands()) return;
    if (platform::tryRestoreClipboard(saved) != platform::ClipboardAttempt::done)
        logWarning(kSource, "The clipboard could not be put back before the next paste");
}

Task<void> PasteService::_restoreAfterSettle(platform::ClipboardContent saved, std::uint64_t generation, Loop& loop) {
    g_pendingRestore = std::move(saved);
    co_await delay(kClipboardSettleMs, loop);
    // A newer paste put it back already (or the test desktop was reset).
    if (generation != g_restoreGeneration || !g_pendingRestore) co_return;
    platform::ClipboardContent content = std::move(*g_pendingRestore);
    g_pendingRestore.reset();
    if (!platform::clipboardOfferStands()) {
        logDebug(kSource, "The clipboard changed after the paste; nothing put back");
        co_return;
    }
    std::function<platform::ClipboardAttempt()> restore = [&content] {
        // Another program may copy while we wait for the clipboard.
        if (!platform::clipboardOfferStands()) return platform::ClipboardAttempt::done;
        return platform::tryRestoreClipboard(content);
    };
    const bool restored = co_await platform::retryWhileClipboardBusy(std::move(restore), loop);
    if (!restored) logError(kSource, "Your clipboard could not be put back after the paste");
}

Task<PasteOutcome> PasteService::copyAndAutoPaste(std::string text, PasteRequest request) {
    if (isBlank(text)) co_return PasteOutcome::blank;
    Loop& loop = Loop::current();
    _finishPendingRestore();
    const std::optional<platform::ForegroundWindow> frontAtStart = platform::foregroundWindow();
    const PasteMethod method = frontAtStart ? pasteMethodFor(*frontAtStart, pasteMethods()) : PasteMethod::ctrlV;
    if (method == PasteMethod::typing) co_return co_await _typeWithClipboardFallback(std::move(text), request, loop);
    std::optional<platform::ClipboardContent> saved;
    if (restoreClipboardAfterPaste()) saved = co_await _saveClipboard(loop);
    const std::uint64_t generation = ++g_restoreGeneration;

    auto watch = std::make_shared<ReadWatch>();
    bool copied = false;
    try {
        // The text goes on the clipboard exactly as given, blanks included.
        const auto privacy = keepInClipboardHistory() ? platform::ClipboardPrivacy::shared
                                                      : platform::ClipboardPrivacy::keepOutOfHistory;
        // Named, not a temporary of the awaited call: the compiler would
        // destroy such a temporary twice.
        std::function<platform::ClipboardAttempt()> offer = [&text, privacy, watch, &loop] {
            return platform::tryOfferClipboardText(
                text, privacy,
                [watch](std::uint32_t reader) {
                    if (watch->reader) return;
                    watch->reader = reader;
                    watch->readAt = Loop::current().now();
                    watch->done.resolve(true);
                },
                loop);
        };
        copied = co_await platform::retryWhileClipboardBusy(std::move(offer), loop);
    } catch (...) {
        logError(kSource, "Clipboard error: " + describeError(std::current_exception()));
    }
    if (!copied) {
        logError(kSource, "The clipboard could not be set; no keys sent");
        co_return PasteOutcome::notCopied;
    }
    if (request.times) request.times->clipboardSet = loop.now();
    const std::optional<platform::ForegroundWindow> front = platform::foregroundWindow();
    PasteOutcome outcome = PasteOutcome::copiedOnly;
    try {
        outcome = co_await _sendShortcut(request, method);
    } catch (...) {
        logError(kSource, "Keys not sent: " + describeError(std::current_exception()));
    }
    if (outcome == PasteOutcome::pasted) {
        if (!watch->reader) {
            // Not a Timer object: the wait may end inside its own callback.
            const TimerId timeout = loop.startTimer(kReadReceiptMs, [watch] { watch->done.resolve(false); });
            const bool read = co_await watch->done.task();
            if (read) loop.cancelTimer(timeout);
        }
        const std::uint32_t expected = front ? front->processId : 0;
        const bool taken = watch->reader && (expected == 0 || *watch->reader == expected);
        if (taken && request.times) request.times->textRead = watch->readAt;
        if (!taken) {
            logDebug(kSource, std::string(watch->reader ? "Another program read the text first"
                                                           : "The program in front did not read the text") +
                     "; it waits on the clipboard");
            outcome = PasteOutcome::copiedOnly;
        }
    }
    if (outcome == PasteOutcome::pasted) {
        if (saved) _restoreAfterSettle(std::move(*saved), generation, loop).unawaited(kSource, "putting the clipboard back");
        co_return outcome;
    }
    // Nothing was typed: a cancelled dictation leaves the user's content as
    // it was; otherwise the text stays, in full, for the user to paste.
    if (outcome == PasteOutcome::cancelled && saved && platform::clipboardOfferStands() &&
        platform::tryRestoreClipboard(*saved) == platform::ClipboardAttempt::done)
        co_return outcome;
    platform::renderClipboardOfferInFull();
    co_return outcome;
}

Task<PasteOutcome> PasteService::_typeWithClipboardFallback(std::string text, PasteRequest request, Loop& loop) {
    // The user's clipboard is not touched while typing; only a typing that
    // could not finish leaves the text there, for the user to paste.
    PasteOutcome outcome = PasteOutcome::copiedOnly;
    try {
        outcome = co_await _type(text, request);
    } catch (...) {
        logError(kSource, "Keys not sent: " + describeError(std::current_exception()));
    }
    if (outcome != PasteOutcome::copiedOnly) co_return outcome;
    const auto privacy = keepInClipboardHistory() ? platform::ClipboardPrivacy::shared
                                                  : platform::ClipboardPrivacy::keepOutOfHistory;
    const bool copied = co_await platform::setClipboardText(text, loop, privacy);
    co_return copied ? PasteOutcome::copiedOnly : PasteOutcome::notCopied;
}

std::optional<PasteOutcome> PasteService::_holdKeysBack(const PasteRequest& request) {
    if (request.stillWanted && !request.stillWanted()) {
        logDebug(kSource, "The dictation ended before the keys; none sent");
        return PasteOutcome::cancelled;
    }
    // The lock screen and the secure desktop have no foreground window that
    // could take the keys.
    const std::optional<platform::ForegroundWindow> front = platform::foregroundWindow();
    if (!front) {
        logWarning(kSource, "No window in front; the text waits on the clipboard");
        return PasteOutcome::copiedOnly;
    }
    // The user went to another program while speaking: nothing is typed
    // there. A popup or dialog of the same program is the same target.
    if (request.target && !front->sameProgramAs(*request.target)) {
        logWarning(kSource, "Another program is in front than at the start; the text waits on the clipboard");
        return PasteOutcome::copiedOnly;
    }
    // Windows drops keys sent to a window above our integrity level without
    // telling anyone: the user pastes there themselves.
    const std::optional<bool> outranks = platform::foregroundOutranksUs();
    if (outranks.value_or(false)) {
        logWarning(kSource, "The window in front runs as administrator; the text waits on the clipboard");
        return PasteOutcome::copiedOnly;
    }
    if (!outranks) logWarning(kSource, "The window in front could not be checked; pasting anyway");
    return std::nullopt;
}

std::vector<int> PasteService::_heldModifiers() {
    std::vector<int> held;
    for (int vk : kModifiers)
        if ((platform::user32::getAsyncKeyState(vk) & platform::kKeyDownBit) != 0) held.push_back(vk);
    return held;
}

void PasteService::_releaseFirst(const std::vector<int>& held, std::vector<platform::KeyInput>& keys) {
    using namespace platform;
    // Releasing a held Alt or Windows key right after its press would read as
    // a lone tap, which opens the window's menu or the Start menu: a tap of an
    // unassigned key comes between.
    if (held.empty()) return;
    keys.push_back(user32::keyInput(kVkUnassigned, true));
    keys.push_back(user32::keyInput(kVkUnassigned, false));
    for (int vk : held) keys.push_back(user32::keyInput(vk, false));
}

Task<void> PasteService::_pressAgain(const std::vector<int>& held, const platform::PhysicalKeyWatch& watch) {
    using namespace platform;
    if (held.empty()) co_return;
    // The keyboard's own releases arrive while the loop runs meanwhile.
    co_await delay(kRestoreSettleMs);
    std::vector<KeyInput> again;
    for (int vk : held)
        if (watch.stillHeld(vk)) again.push_back(user32::keyInput(vk, true));
    if (!again.empty()) user32::sendInput(again.data(), static_cast<std::uint32_t>(again.size()));
}

Task<PasteOutcome> PasteService::_sendShortcut(const PasteRequest& request, PasteMethod method) {
    using namespace platform;
    PhysicalKeyWatch watch;
    const std::vector<int> held = _heldModifiers();
    std::vector<KeyInput> keys;
    _releaseFirst(held, keys);
    std::vector<int> chord;
    switch (method) {
        case PasteMethod::ctrlShiftV: chord = {kVkControl, kVkShift, kVkV}; break;
        case PasteMethod::shiftInsert: chord = {kVkShift, kVkInsert}; break;
        case PasteMethod::ctrlV:
        case PasteMethod::typing: chord = {kVkControl, kVkV}; break;
    }
    for (int vk : chord) keys.push_back(user32::keyInput(vk, true));
    for (auto vk = chord.rbegin(); vk != chord.rend(); ++vk) keys.push_back(user32::keyInput(*vk, false));
    // The last look, with nothing awaited between it and the keys.
    if (auto heldBack = _holdKeysBack(request)) co_return *heldBack;
    if (request.onKeysGoing) request.onKeysGoing();
    const bool sent = user32::sendInput(keys.data(), static_cast<std::uint32_t>(keys.size())) == keys.size();
    if (sent && request.times) request.times->keysSent = Loop::current().now();
    if (!sent) logError(kSource, "Windows did not take the keys; the text waits on the clipboard");
    const PasteOutcome outcome = sent ? PasteOutcome::pasted : PasteOutcome::copiedOnly;
    if (sent) co_await _pressAgain(held, watch);
    co_return outcome;
}

std::vector<std::vector<platform::KeyInput>> PasteService::_typingChunks(std::string_view text) {
    using namespace platform;
    std::u16string units;
    for (const wchar_t ch : platform::widen(text)) {
        const auto cp = static_cast<std::uint32_t>(ch);
        if (cp > 0xFFFF) {  // natively wide text holds whole code points
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    std::vector<std::vector<KeyInput>> chunks;
    std::vector<KeyInput> chunk;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit == u'\r' || unit == u'\n') {
            // A line break is the Return key, as typed; CR LF is one.
            if (unit == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') ++i;
            chunk.push_back(user32::keyInput(platform::kVkReturn, true));
            chunk.push_back(user32::keyInput(platform::kVkReturn, false));
        } else {
            chunk.push_back(user32::unicodeInput(unit, true));
            chunk.push_back(user32::unicodeInput(unit, false));
        }
        // A surrogate pair stays in one chunk.
        const bool highSurrogate = unit >= 0xD800 && unit <= 0xDBFF;
        if (chunk.size() >= 2 * kTypingChunkUnits && !highSurrogate) chunks.push_back(std::move(chunk)), chunk = {};
    }
    if (!chunk.empty()) chunks.push_back(std::move(chunk));
    return chunks;
}

Task<PasteOutcome> PasteService::_type(std::string text, const PasteRequest& request) {
    using namespace platform;
    PhysicalKeyWatch watch;
    const std::vector<int> held = _heldModifiers();
    std::vector<std::vector<KeyInput>> chunks = _typingChunks(text);
    std::optional<ForegroundWindow> typingInto;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0) co_await delay(kTypingChunkGapMs);
        if (auto heldBack = _holdKeysBack(request)) co_return *heldBack;
        if (i == 0 && request.onKeysGoing) request.onKeysGoing();
        // The window in front changed while typing: not a key more.
        const std::optional<ForegroundWindow> front = foregroundWindow();
        if (typingInto && (!front || front->window != typingInto->window)) {
            logError(kSource, "The window in front changed while typing; typing stopped");
            co_return PasteOutcome::copiedOnly;
        }
        typingInto = front;
        std::vector<KeyInput> keys;
        if (i == 0) _releaseFirst(held, keys);
        keys.insert(keys.end(), chunks[i].begin(), chunks[i].end());
        if (user32::sendInput(keys.data(), static_cast<std::uint32_t>(keys.size())) != keys.size()) {
            logError(kSource, "Windows did not take the typed keys; typing stopped");
            co_return PasteOutcome::copiedOnly;
        }
    }
    if (request.times) request.times->keysSent = Loop::current().now();
    co_await _pressAgain(held, watch);
    co_return PasteOutcome::pasted;
}

}  // namespace quelvar
