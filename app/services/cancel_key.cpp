/*
 * Ties the Esc hotkey to the controller's dictation state: each notification runs _follow, which
 * claims or releases the key, and a press reaches cancelByUser through the loop.
 */
#include "services/cancel_key.h"

#include <string>

#include "core/debug_log.h"
#include "core/loop.h"
#include "platform/user32.h"

namespace quelvar {

namespace {
constexpr const char* kPrefix = "[CancelKey] ";
}  // namespace

CancelKey::CancelKey(DictationController& controller) : _controller(&controller) {
    _listener = _controller->addListener([this] { _follow(); });
    // A dictation may already be running, and its next notification could come late.
    _follow();
}

CancelKey::~CancelKey() {
    _lifetime.end();
    _controller->removeListener(_listener);
    _claim.reset();
}

void CancelKey::_follow() {
    if (!_controller->inProgress()) {
        _claim.reset();
        _tried = false;
        return;
    }
    // A refused claim is not tried or logged again at the next phase change; only the end of the
    // dictation clears _tried.
    if (_claim || _tried) return;
    _tried = true;
    std::string why;
    DictationController* controller = _controller;
    // The press is handled on the loop, outside the claim's own message
    // handler: the cancel releases the claim.
    _claim = platform::RegisteredHotkey::claim(
        platform::kVkEscape,
        [press = _lifetime.bind([controller] {
             controller->cancelByUser().unawaited("CancelKey", "cancelling the dictation");
         })] { Loop::current().post(press); },
        why);
    if (!_claim) debugLog(std::string(kPrefix) + "Esc not claimed for this dictation: " + why);
}

}  // namespace quelvar
