/*
 * Hands out the page scripts, filling the two install scripts with their engine's page table
 * through withEnginePage.
 */
#include "browser/page_scripts.h"

#include "browser/engine_pages.h"
#include "browser/page_scripts_data.h"

namespace quelvar::page_scripts {

std::string mistralInstall() {
    // Built on the first call and kept; callers get a copy.
    static const std::string script = withEnginePage(kMistralInstall, SpeechEngine::mistral);
    return script;
}
std::string duckAiInstall() {
    static const std::string script = withEnginePage(kDuckAiInstall, SpeechEngine::duckAi);
    return script;
}
std::string_view voiceButtonFallback() { return kVoiceButtonFallback; }
std::string_view editorReader() { return kEditorReader; }
std::string_view logout() { return kLogout; }

}  // namespace quelvar::page_scripts
