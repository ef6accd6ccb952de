// The settings page's own shortcuts: the custom trigger and the Paste Last
// Dictation shortcut, chosen with the recorder.
#include "constants/app_settings.h"
#include "core/frame_request.h"
#include "services/hotkey_service.h"
#include "services/sound_service.h"
#include "views/settings_options.h"
#include "views/settings_view.h"

namespace quelvar {

using namespace views::settings;
using views::ShortcutRecorder;

// Runs as the last step of _loadInitialSettingsSync, so both when the page is made and after a
// factory reset. The sound switch comes from its service, the two shortcuts from the stored
// settings.
void SettingsViewState::_loadShortcutSettings() {
    const AppSettings settings = AppSettings::read();
    _customTrigger = settings.customTrigger;
    _pasteLastShortcut = settings.pasteLastShortcut;
    _playSounds = SoundService::enabled();
}

void SettingsViewState::setPlaySounds(bool value) {
    _playSounds = value;
    ui::requestFrame();
    SoundService::setEnabled(value);
    if (_context.onToast) _context.onToast(value ? "Sounds on" : "Sounds off");
}

// The callback lets the recorder ask for a frame when its state changes, since it works on its own
// timer and not from the drawing.
void SettingsViewState::openRecorder(ShortcutRecorder::Purpose purpose) {
    _recorder.open(purpose, _loop(), [] { ui::requestFrame(); });
    ui::requestFrame();
}

void SettingsViewState::closeRecorder() {
    _recorder.close();
    ui::requestFrame();
}

void SettingsViewState::useRecordedShortcut() {
    // Without an open recorder holding an accepted choice there is nothing to use, and the dialog
    // stays as it is.
    if (!_recorder.isOpen() || !_recorder.chosen()) return;
    // The choice and its purpose are copied before close(), because the rest of the method needs
    // them when the recorder is no longer open.
    const HotkeyTrigger chosen = *_recorder.chosen();
    const ShortcutRecorder::Purpose purpose = _recorder.purpose();
    _recorder.close();
    ui::requestFrame();
    if (purpose == ShortcutRecorder::Purpose::trigger) {
        _customTrigger = chosen;
        _primaryTrigger = kTriggerCustom;
        // The service first, as for the segments: the writes then tell the
        // observers, who find it applied.
        HotkeyService::applyCustomTrigger(chosen);
        // The mode follows the trigger, so that custom mode is switched on with the new keys
        // already handed over. Choosing a custom trigger thus also makes it the active mode.
        HotkeyService::applyTriggerMode(HotkeyTriggerMode::custom);
        // Written in the same order: whoever reacts to primaryTrigger changing to custom finds the
        // new keys stored already.
        _persistSetting(settingKeys::customTrigger, chosen.text());
        _persistSetting(settingKeys::primaryTrigger, kTriggerCustom);
        if (_context.onToast) _context.onToast(customShortcutToast(chosen));
        return;
    }
    _pasteLastShortcut = chosen;
    HotkeyService::applyPasteLastShortcut(chosen);
    _persistSetting(settingKeys::pasteLastShortcut, chosen.text());
    if (_context.onToast) _context.onToast(pasteLastToast(chosen));
}

void SettingsViewState::clearPasteLastShortcut() {
    _pasteLastShortcut.reset();
    ui::requestFrame();
    HotkeyService::applyPasteLastShortcut(std::nullopt);
    _persistSetting(settingKeys::pasteLastShortcut, "");  // unassigned, as when absent
    if (_context.onToast) _context.onToast(pasteLastToast(std::nullopt));
}

}  // namespace quelvar
