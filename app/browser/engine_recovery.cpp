/*
 * Maps each process failure to a recovery, and limits recoveries by keeping the times of the
 * recent ones.
 */
#include "browser/engine_recovery.h"

namespace quelvar {

RecoveryAction recoveryFor(EngineProcessFailure failure) {
    switch (failure) {
        case EngineProcessFailure::browserExited: return RecoveryAction::recreate;
        case EngineProcessFailure::renderExited:
        case EngineProcessFailure::renderUnresponsive: return RecoveryAction::reload;
        case EngineProcessFailure::other: return RecoveryAction::none;
    }
    return RecoveryAction::none;
}

// With limit 3 and window 60000, takes at 0, 10 and 20 pass, 59999 is refused and 60000 passes, as
// 0 has expired. Refusals are not counted.
bool RecoveryBudget::take(Millis now) {
    while (!_recent.empty() && now - _recent.front() >= _windowMs) _recent.pop_front();
    if (static_cast<int>(_recent.size()) >= _limit) return false;
    _recent.push_back(now);
    return true;
}

}  // namespace quelvar
