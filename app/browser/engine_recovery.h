#pragma once
// What the browser control does when a process of the embedded browser
// fails, and how often it starts the browser anew before it gives up. Pure
// logic, so the native tests drive it on a virtual clock.
#include <deque>

#include "core/loop.h"

namespace quelvar {

enum class EngineProcessFailure {
    browserExited,      // the browser process is gone: every object made from it is dead
    renderExited,       // the page's render process is gone
    renderUnresponsive, // the page's render process hangs
    other,              // a frame, GPU or utility process; the browser recovers it itself
};

enum class RecoveryAction { recreate, reload, none };

RecoveryAction recoveryFor(EngineProcessFailure failure);

// Counts the recoveries: at most `limit` in any `windowMs`. A browser that
// dies again at once each time it is started is left alone after that, so a
// broken installation does not spin the machine.
class RecoveryBudget {
public:
    explicit RecoveryBudget(int limit = 3, Millis windowMs = 60000) : _limit(limit), _windowMs(windowMs) {}
    // True (and counted) when another recovery may start at `now`.
    bool take(Millis now);

private:
    int _limit;
    Millis _windowMs;
    std::deque<Millis> _recent;
};

}  // namespace quelvar
