#pragma once
// "Play sounds": a short tone when recording begins, one when the text is
// pasted, and a low one when a dictation fails or is cancelled. Off unless
// the user turns it on (playSounds); never while the user is away from the
// desktop (the session locked, another user, sleep).
#include "constants/app_settings.h"
#include "services/dictation_controller.h"
#include "services/lazy_value.h"

namespace quelvar {

class SoundService {
public:
    static bool enabled() { return _enabled.get(); }
    // Stores playSounds and applies it at once.
    static void setEnabled(bool value);
    static void onSettingsChanged(const AppSettings& settings) { _enabled = settings.playSounds; }
    // The user left the desktop (true) or came back (false).
    static void setAway(bool away) { _away = away; }

    // The dictation went from `before` to `now`: the tone for the change,
    // if any.
    static void onStatusChanged(DictationStatus before, DictationStatus now);

    static void _resetForTests() {
        _enabled.unload();
        _away = false;
    }

private:
    static bool _load();
    static LazyValue<bool> _enabled;
    static bool _away;
};

}  // namespace quelvar
