#pragma once
// The settings page: start at sign-in, tray, floating bar, speech engine,
// theme, shortcut and double-tap speed, history retention, export, import
// and the factory reset. Each change goes to the service that owns the
// setting; three option texts the page stores itself. Confirmations and
// errors are the shell's toasts, which outlive the page, so work a control
// started finishes and reports even after the page is left.
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "core/lifetime.h"
#include "core/task.h"
#include "models/hotkey_trigger.h"
#include "models/microphone_device.h"
#include "views/page.h"
#include "views/shortcut_recorder.h"

namespace quelvar {

class HistoryDatabaseService;
class SpeechEngine;

// The theme in use and the app root's setter, which switches (animated) and
// stores it.
struct ThemeChoice {
    bool isDark = false;
    std::function<void(bool)> onThemeChanged;
};

class SettingsViewState {
public:
    struct Options {
        // Wall clock in microseconds since the epoch (export file names).
        std::function<std::int64_t()> clock;
        // The window that owns the file dialogs (0: none).
        std::uintptr_t dialogOwner = 0;
    };

    static constexpr const char* kSections[] = {"General", "Appearance", "Shortcut", "Data & Backup"};

    // Reads the context's store, which it must have.
    SettingsViewState(PageContext context, ThemeChoice theme);
    SettingsViewState(PageContext context, ThemeChoice theme, Options options);

    // Draws the page (the page's drawing file).
    void draw(const AppColors& colors, const PageArea& area);

    // --- State ---
    bool startWithWindows() const { return _startWithWindows; }
    bool keepInTray() const { return _keepInTray; }
    bool showFloatingHud() const { return _showFloatingHUD; }
    bool keepInClipboardHistory() const { return _keepInClipboardHistory; }
    bool restoreClipboardAfterPaste() const { return _restoreClipboardAfterPaste; }
    // "Paste method for a program…": the program picked or typed, the
    // running ones to pick from, and its method's option text.
    const std::string& pasteProgram() const { return _pasteProgram; }
    const std::vector<std::string>& runningPrograms() const { return _runningPrograms; }
    std::string pasteMethodOption() const;
    // The field beside the picker: the name being typed, and the line
    // under it after "Add" refused one (empty otherwise).
    const std::string& typedProgram() const { return _typedProgram; }
    const std::string& typedProgramError() const { return _typedProgramError; }
    const std::string& primaryTrigger() const { return _primaryTrigger; }
    const std::string& doubleTapSpeed() const { return _doubleTapSpeed; }
    const std::string& historyRetention() const { return _historyRetention; }
    const std::string& selectedSection() const { return _selectedSection; }
    bool importing() const { return _importing; }
    bool exporting() const { return _exporting; }
    bool resetDialogOpen() const { return _resetDialogOpen; }
    // The stored microphone (none: "Windows default").
    const std::optional<MicrophoneDevice>& microphone() const { return _microphone; }

    // --- Controls ---
    Task<void> setStartWithWindows(bool value);
    void setKeepInTray(bool value);
    void setShowFloatingHud(bool value);
    void setKeepInClipboardHistory(bool value);
    void setRestoreClipboardAfterPaste(bool value);
    void pickPasteProgram(const std::string& executable);
    // The field's text changed: the old complaint goes.
    void typeProgramName(std::string text);
    // "Add": a good file name becomes the program whose method is chosen
    // next, and the field empties; a bad one stays, with the reason under
    // it. True when taken.
    bool addTypedProgram();
    // One of kPasteMethodOptions; "Default" removes the program's own choice.
    void selectPasteMethod(const std::string& option);
    Task<void> selectEngine(SpeechEngine engine);
    void selectTheme(bool dark);
    void selectShortcut(const std::string& stored);
    void selectDoubleTapSpeed(const std::string& option);
    void selectMicrophone(const std::optional<MicrophoneDevice>& device);
    Task<void> selectRetention(std::string option);  // by value: read after the prune
    void selectSection(const std::string& label);

    // --- Custom shortcut and Paste Last Dictation (settings_shortcuts.cpp) ---
    const std::optional<HotkeyTrigger>& customTrigger() const { return _customTrigger; }
    const std::optional<HotkeyTrigger>& pasteLastShortcut() const { return _pasteLastShortcut; }
    views::ShortcutRecorder& recorder() { return _recorder; }
    // "Custom shortcut…" and the Paste Last Dictation row's "Set…".
    void openRecorder(views::ShortcutRecorder::Purpose purpose);
    // The recorder's "Use shortcut": stores the choice and applies it.
    void useRecordedShortcut();
    void closeRecorder();
    void clearPasteLastShortcut();
    bool playSounds() const { return _playSounds; }
    void setPlaySounds(bool value);

    Task<void> _handleExport(std::string format);
    Task<void> _handleImport();
    // Opens the confirmation; the dialog's answer calls _answerReset.
    void _handleFactoryReset() { _resetDialogOpen = true; }
    Task<void> _answerReset(bool yes);

private:
    PageContext _context;
    ThemeChoice _theme;
    Options _options;
    HistoryDatabaseService* _history;

    bool _startWithWindows = false;
    bool _keepInTray = true;
    bool _showFloatingHUD = true;
    bool _keepInClipboardHistory = false;
    bool _restoreClipboardAfterPaste = true;
    std::string _pasteProgram;
    std::vector<std::string> _runningPrograms;
    std::string _typedProgram;
    std::string _typedProgramError;
    std::string _primaryTrigger;
    std::string _doubleTapSpeed;
    std::string _historyRetention;
    std::string _selectedSection = "General";
    bool _importing = false;
    bool _exporting = false;
    bool _resetDialogOpen = false;
    bool _resetRunning = false;
    std::optional<MicrophoneDevice> _microphone;

    // Sub-navigation scroll: 350 ms from `from` to the section's anchor.
    struct ScrollAnimation {
        int section = -1;
        float from = 0;
        Millis start = 0;
        bool landed = false;  // the final position was set
    } _scroll;
    float _anchors[4] = {0, 0, 0, 0};  // section tops in the column (logical px)
    int _openDropdown = -1;             // 0 engine, 1 double-tap, 2 retention

    std::optional<HotkeyTrigger> _customTrigger;
    std::optional<HotkeyTrigger> _pasteLastShortcut;
    bool _playSounds = false;
    views::ShortcutRecorder _recorder;
    void _loadShortcutSettings();
    float _drawCustomShortcutRows(const AppColors& c, float x, float y, float width);
    void _drawRecorderDialog(const AppColors& c);

    void _loadInitialSettingsSync();
    Task<void> _verifyStartupStatusInBackground();
    static void _persistSetting(const std::string& key, const std::string& value);
    Loop* _loop() const;

    // The page's blocks (the page's drawing file). Each takes its top-left
    // corner and width in screen pixels and returns the height it took (the
    // section list returns its width); the page stacks them.
    float _drawSectionNav(const AppColors& c, float x, float y, float pageWidth);
    void _animateSectionScroll();
    float _drawGeneralSection(const AppColors& c, float x, float y, float width);
    float _drawAppearanceSection(const AppColors& c, float x, float y, float width);
    float _drawShortcutSection(const AppColors& c, float x, float y, float width);
    float _drawShortcutSegments(const AppColors& c, float x, float y, float width);
    void _drawTypedProgramRow(const AppColors& c, float x, float y, float width, float controlWidth);
    float _drawDataSection(const AppColors& c, float x, float y, float width);
    void _drawResetDialog(const AppColors& c);

    Lifetime _lifetime;  // last: ends first
};

// The page the shell builds: the state above, drawn.
class SettingsView : public Page {
public:
    SettingsView(PageContext context, ThemeChoice theme) : _state(std::move(context), std::move(theme)) {}
    SettingsView(PageContext context, ThemeChoice theme, SettingsViewState::Options options)
        : _state(std::move(context), std::move(theme), std::move(options)) {}
    AppPage kind() const override { return AppPage::settings; }
    void draw(const AppColors& colors, const PageArea& area) override { _state.draw(colors, area); }
    SettingsViewState& state() { return _state; }

private:
    SettingsViewState _state;
};

}  // namespace quelvar
