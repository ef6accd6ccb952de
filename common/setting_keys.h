#pragma once
// The keys of settings.json, each named once, for the module's settings model
// (app/constants/app_settings.h, which holds their types, defaults and
// option texts) and for the host, which reads keepInTray from its own copy.
// Code names a key only through these (settingKeys::isDark), never by a
// literal. Needs no other header.
namespace quelvar::settingKeys {
inline constexpr const char* isDark = "isDark";
inline constexpr const char* speechEngine = "speechEngine";
inline constexpr const char* primaryTrigger = "primaryTrigger";
inline constexpr const char* doubleTapSpeed = "doubleTapSpeed";
inline constexpr const char* historyRetention = "historyRetention";
inline constexpr const char* showFloatingHUD = "showFloatingHUD";
inline constexpr const char* keepInTray = "keepInTray";
inline constexpr const char* launchOnStartup = "launchOnStartup";
inline constexpr const char* keepDictationsInClipboardHistory = "keepDictationsInClipboardHistory";
inline constexpr const char* debugLogToFile = "debugLogToFile";
inline constexpr const char* customTrigger = "customTrigger";
inline constexpr const char* pasteLastShortcut = "pasteLastShortcut";
inline constexpr const char* playSounds = "playSounds";
inline constexpr const char* restoreClipboardAfterPaste = "restoreClipboardAfterPaste";
inline constexpr const char* pasteMethods = "pasteMethods";
inline constexpr const char* microphoneDevice = "microphoneDevice";
}  // namespace quelvar::settingKeys
