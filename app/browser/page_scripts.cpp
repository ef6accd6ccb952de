/*
 * Hands out the script texts as views of constants from the data header, without copying them.
 */
#include "browser/page_scripts.h"

#include "browser/page_scripts_data.h"

namespace quelvar::page_scripts {

std::string_view mistralInstall() { return kMistralInstall; }
std::string_view duckAiInstall() { return kDuckAiInstall; }
std::string_view voiceButtonFallback() { return kVoiceButtonFallback; }
std::string_view editorReader() { return kEditorReader; }
std::string_view logout() { return kLogout; }

}  // namespace quelvar::page_scripts
