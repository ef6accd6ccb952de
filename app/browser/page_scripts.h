#pragma once
// The scripts the module runs in the speech engine's page. Each is a
// readable file in app/browser/scripts/ compiled into the module.
#include <string>
#include <string_view>

namespace quelvar::page_scripts {

// Installs window.startVoiceMode, stopAndInsertVoice, cancelVoice,
// quelvarPageState, getEditorText and clearEditorText for the engine's page,
// finding its parts from the engine's table (browser/engine_pages.h).
// startVoiceMode() answers {clicked, matched, signIn, signInMarker,
// stopVisible}; quelvarPageState() {origin, microphone, voice, stop, signIn,
// error, editor}. The mistral one
// installs once per page load; the duckAi one replaces the functions on every
// run. Both watch the editor after stopAndInsertVoice() and post one
// {"type":"TRANSCRIPT","text":...} web message (as a JSON text) the first
// time it holds text; cancelVoice() and startVoiceMode() disarm the watch.
std::string mistralInstall();
std::string duckAiInstall();

// Clicks button[aria-label="Voice Mode"]; true when there was one.
std::string_view voiceButtonFallback();

// The editor's trimmed text: getEditorText() when installed and non-empty,
// else a ProseMirror element, else the prompt text area; empty text otherwise.
std::string_view editorReader();

// Empties the page's local and session storage; errors stay in the page.
std::string_view logout();

}  // namespace quelvar::page_scripts
