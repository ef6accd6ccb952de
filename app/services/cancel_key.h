#pragma once
// Esc cancels the dictation that records or transcribes, in any program.
// The key is claimed (RegisterHotKey) only while a dictation runs and
// released as soon as it has ended, so no program loses Esc otherwise. When
// another program holds Esc it is not claimed: the bar's button and the
// F8 / Caps Lock gestures still work.
#include <memory>

#include "core/lifetime.h"
#include "platform/registered_hotkey.h"
#include "services/dictation_controller.h"

namespace quelvar {

class CancelKey {
public:
    // Follows `controller`'s state from now on; the controller must outlive it.
    explicit CancelKey(DictationController& controller);
    ~CancelKey();
    CancelKey(const CancelKey&) = delete;
    CancelKey& operator=(const CancelKey&) = delete;

    // Whether Esc is ours now.
    bool claimed() const { return _claim != nullptr; }

private:
    void _follow();

    DictationController* _controller;
    DictationController::ListenerId _listener = 0;
    std::unique_ptr<platform::RegisteredHotkey> _claim;
    // The claim was tried for the dictation now running (it is tried once).
    bool _tried = false;
    Lifetime _lifetime;  // last: ends first
};

}  // namespace quelvar
