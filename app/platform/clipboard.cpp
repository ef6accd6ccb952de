#include "platform/clipboard.h"

namespace quelvar::platform {

bool clipboardCanHold(std::string_view utf8) { return utf8.find('\0') == std::string_view::npos; }

Task<bool> retryWhileClipboardBusy(std::function<ClipboardAttempt()> attempt, Loop& loop) {
    for (int tries = 1;; ++tries) {
        switch (attempt()) {
            case ClipboardAttempt::done:
                co_return true;
            case ClipboardAttempt::failed:
                co_return false;
            case ClipboardAttempt::busy:
                break;
        }
        if (tries >= kClipboardAttempts) co_return false;
        co_await delay(kClipboardRetryMs, loop);
    }
}

Task<bool> setClipboardText(std::string utf8, Loop& loop, ClipboardPrivacy privacy) {
    return retryWhileClipboardBusy([utf8 = std::move(utf8), privacy] { return trySetClipboardText(utf8, privacy); },
                                   loop);
}

Task<bool> setClipboardText(std::string utf8, ClipboardPrivacy privacy) {
    return setClipboardText(std::move(utf8), Loop::current(), privacy);
}

}  // namespace quelvar::platform
