#include "services/sound_service.h"

#include "constants/app_settings.h"
#include "constants/app_storage.h"
#include "core/debug_log.h"
#include "platform/sounds.h"

namespace quelvar {

LazyValue<bool> SoundService::_enabled(&SoundService::_load);
bool SoundService::_away = false;

bool SoundService::_load() { return AppSettings::read().playSounds; }

void SoundService::setEnabled(bool value) {
    _enabled = value;
    AppStorage::writeSetting(settingKeys::playSounds, value);
}

void SoundService::onStatusChanged(DictationStatus before, DictationStatus now) {
    if (before == now || _away || !enabled()) return;
    std::optional<platform::Tone> tone;
    if (now == DictationStatus::recording) tone = platform::Tone::started;
    else if (now == DictationStatus::pasted) tone = platform::Tone::pasted;
    else if (now == DictationStatus::error && before != DictationStatus::idle) tone = platform::Tone::failed;
    // Back to idle from a recording (cancelled) or from transcribing without
    // a paste (nothing came, or it could not be delivered).
    else if (now == DictationStatus::idle &&
             (before == DictationStatus::recording || before == DictationStatus::transcribing))
        tone = platform::Tone::failed;
    if (!tone) return;
    if (!platform::playTone(*tone)) debugLog("[Sounds] Windows did not play the tone");
}

}  // namespace quelvar
