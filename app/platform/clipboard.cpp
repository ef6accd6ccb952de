#include "platform/clipboard.h"

namespace quelvar::platform {

Task<bool> setClipboardText(std::string utf8, Loop& loop) {
    for (int attempt = 1;; ++attempt) {
        switch (trySetClipboardText(utf8)) {
            case ClipboardAttempt::done:
                co_return true;
            case ClipboardAttempt::failed:
                co_return false;
            case ClipboardAttempt::busy:
                break;
        }
        if (attempt >= kClipboardAttempts) co_return false;
        co_await delay(kClipboardRetryMs, loop);
    }
}

Task<bool> setClipboardText(std::string utf8) { return setClipboardText(std::move(utf8), Loop::current()); }

}  // namespace quelvar::platform
