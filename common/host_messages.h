#pragma once
// The contract between the application module and the host program: the
// host's window names and the private messages the module posts to the main
// window. Included by both sides; needs no Windows header.

namespace quelvar {

constexpr unsigned kWmUser = 0x0400;  // WM_USER

// Module -> main window. wParam: a HudState value; lParam: 0.
constexpr unsigned WM_HUD_STATE = kWmUser + 201;     // 1225
// Module -> main window. wParam: non-zero keeps running in the tray on close.
constexpr unsigned WM_KEEP_IN_TRAY = kWmUser + 202;  // 1226
// Module -> main window: show and raise the window (as the tray's Open), for
// a notice the user must see. wParam, lParam: 0.
constexpr unsigned WM_SHOW_MAIN_WINDOW = kWmUser + 203;  // 1227
// Host -> the module's command window (a message-only window of class
// kModuleCommandWindowClass): the tray's "Paste Last Dictation". The host has
// put the window that was in front before its menu opened back in front;
// the module pastes its newest dictation there. wParam, lParam: 0.
constexpr unsigned WM_PASTE_LAST_DICTATION = kWmUser + 204;  // 1228
constexpr const wchar_t* kModuleCommandWindowClass = L"Quelvar_ModuleCommands";
// Module -> main window, at every change of the speech engine's state.
// wParam: an EngineState value; lParam: 0. The tray icon's tooltip names it.
constexpr unsigned WM_ENGINE_STATE = kWmUser + 205;  // 1229
// Shell -> main window: the notification-area icon's callback message.
constexpr unsigned WM_TRAY_CALLBACK = kWmUser + 100; // 1124

enum class HudState : int {
    hidden = 0,
    listening = 1,
    transcribing = 2,
    pasted = 3,
    copied = 4,  // on the clipboard, not pasted: "Copied – press Ctrl+V"
    starting = 5,           // asked the page to record, not live yet: "Starting..."
    notRecorded = 6,        // the page could not record: "Not recorded – see Quelvar"
    nothingRecognised = 7,  // recorded, no text came: "Nothing recognised"
    cancelled = 8,  // the user cancelled the dictation (Esc): "Cancelled", for 1 s
};

// The speech engine's page as every place shows it: starting (or started
// again); ready; the page asks to sign in; the page has no voice input; the
// page is lost (it stopped, or did not load); no browser for it at all.
enum class EngineState : int {
    starting = 0,
    ready = 1,
    signInNeeded = 2,
    voiceInputMissing = 3,
    lost = 4,
    unavailable = 5,
};

constexpr const wchar_t* kMainWindowClass = L"VELARO_RUNNER_WIN32_WINDOW";
constexpr const wchar_t* kMainWindowTitle = L"Quelvar";
constexpr const wchar_t* kHudWindowClass = L"Quelvar_FloatingHud";
constexpr const wchar_t* kHudWindowTitle = L"Quelvar_HUD";

static_assert(WM_PASTE_LAST_DICTATION == 1228 && WM_ENGINE_STATE == 1229);
static_assert(WM_HUD_STATE == 1225 && WM_KEEP_IN_TRAY == 1226 && WM_SHOW_MAIN_WINDOW == 1227 &&
              WM_TRAY_CALLBACK == 1124);

}  // namespace quelvar
