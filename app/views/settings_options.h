#pragma once
// The settings page's options and texts, apart from drawing: the stored
// option texts, what the hotkey engine makes of them, toasts, export file
// names.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"
#include "core/json.h"
#include "core/loop.h"
#include "models/microphone_device.h"
#include "services/hotkey_service.h"
#include "services/paste_methods.h"

namespace quelvar::views::settings {

// The page's segment for each of the settings model's trigger options.
struct ShortcutOption {
    const TriggerOption& option;  // the text kept under primaryTrigger, and its mode
    const char* segment;          // the segment's label
    const char* toast;
};
extern const std::array<ShortcutOption, 3> kShortcutOptions;

// The texts of a list of the settings model's options (constants/
// app_settings.h holds the texts, the values they stand for and the
// defaults), in its order, for a dropdown.
template <typename Options>
std::vector<std::string> optionTexts(const Options& options) {
    std::vector<std::string> texts;
    for (const auto& option : options) texts.emplace_back(option.text);
    return texts;
}
// "Paste method for a program…": "Default" (no method of the user's: the
// built-in table), then each method, in the menu's order.
struct PasteMethodOption {
    const char* text;
    std::optional<PasteMethod> method;
};
extern const std::array<PasteMethodOption, 5> kPasteMethodOptions;
// The option that shows `method`; "Default" for none.
const PasteMethodOption& pasteMethodOptionOf(std::optional<PasteMethod> method);
// The option shown as `text`; null when no option is.
const PasteMethodOption* pasteMethodOptionNamed(std::string_view text);
// The line under the program name field when a typed name cannot be used
// (empty for a good one).
std::string typedProgramMessage(ProgramNameProblem problem);

// "Microphone": "Windows default", then the devices the engine page sees by
// their names; a chosen device that is not there stays listed (marked) so
// that the box shows the choice that is kept for it.
constexpr const char* kMicrophoneDefault = "Windows default";
struct MicrophoneMenu {
    std::vector<std::string> items;                      // the list's texts
    std::vector<std::optional<MicrophoneDevice>> devices;  // what each stores (none: the default)
    int current = 0;                                     // the entry of the stored choice
    std::string description;
};
MicrophoneMenu microphoneMenu(const std::optional<MicrophoneDevice>& stored, const std::optional<MicrophoneList>& seen);
// "Microphone set to: Headset".
std::string microphoneToast(const std::optional<MicrophoneDevice>& device);

// Whether a segment is the selected one for the stored text.
bool segmentSelected(const ShortcutOption& option, std::string_view trigger);
// "Activation shortcut" description by the stored text.
std::string shortcutDescription(std::string_view trigger);
// The "Custom shortcut" row's description: the recorded trigger and what
// it does, `inUse` when it is the live mode.
std::string customShortcutDescription(const std::optional<HotkeyTrigger>& trigger, bool inUse);
// The "Paste Last Dictation" row's description.
std::string pasteLastDescription(const std::optional<HotkeyTrigger>& shortcut);
// "Shortcut set to: Right Ctrl".
std::string customShortcutToast(const HotkeyTrigger& trigger);
// "Paste Last Dictation shortcut set to: Ctrl+Alt+V", or its removal.
std::string pasteLastToast(const std::optional<HotkeyTrigger>& shortcut);
// The double-tap row is shown except in "F8 only".
bool showsDoubleTapRow(std::string_view trigger);

// The column's scroll in a frame drawn `elapsed` ms after a section was
// chosen: eased in and out over 350 ms from `from` to `target`, and exactly
// `target` from then on (a frame that comes late lands, never skips).
float sectionScrollAt(float from, float target, Millis elapsed);
constexpr Millis kSectionScrollMs = 350;

// The toast after a retention change that pruned `removed` records.
std::string retentionToast(std::string_view option, std::int64_t removed);

// "Quelvar_History_2025_03_07.csv".
std::string exportFileName(const CivilTime& localDate, std::string_view format);
// "Save exported JSON file".
std::string exportDialogTitle(std::string_view format);
// "Exported successfully to <file name without its folder>".
std::string exportedToast(std::string_view path);
// The toast after an import of n dictations.
std::string importToast(std::int64_t imported);

constexpr const char* kImportDialogTitle = "Select Quelvar or Mirelund JSON backup file";

// Switch toasts.
std::string startupToast(bool enabled, bool succeeded);
std::string trayToast(bool enabled);
std::string floatingBarToast(bool enabled);
std::string clipboardHistoryToast(bool keep);

}  // namespace quelvar::views::settings
