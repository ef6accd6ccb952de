#pragma once
// The settings page's options and texts, apart from drawing: the stored
// option texts, what the hotkey engine makes of them, toasts, export file
// names.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/json.h"
#include "core/loop.h"
#include "services/hotkey_service.h"
#include "services/paste_methods.h"

namespace quelvar::views::settings {

struct ShortcutOption {
    const char* stored;   // the text kept under primaryTrigger
    HotkeyTriggerMode mode;
    const char* segment;  // the segment's label
    const char* toast;
};
extern const std::array<ShortcutOption, 3> kShortcutOptions;

// The stored texts and their defaults are the settings model's
// (constants/app_settings.h).
extern const std::array<const char*, 3> kDoubleTapOptions;
// "Paste method for a program…": "Default" (the built-in table), then each method.
extern const std::array<const char*, 5> kPasteMethodOptions;
std::string pasteMethodOptionOf(PasteMethod method);
std::optional<PasteMethod> pasteMethodOfOption(const std::string& option);  // none: "Default"
extern const std::array<const char*, 4> kRetentionOptions;

// Whether a segment is the selected one for the stored text.
bool segmentSelected(const ShortcutOption& option, std::string_view trigger);
// "Activation shortcut" description by the stored text.
std::string shortcutDescription(std::string_view trigger);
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
