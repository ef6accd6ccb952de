#pragma once
// One table per speech engine: how its page's parts are found. The install
// scripts are made from it (as the PAGE object of their page controls), and
// the health check and the tests read it too. Controls are found by their
// accessible name or title, trying each name in order (today's name first,
// then the known alternatives), then by a visible text; the editor, the
// sign-in markers and the error elements by CSS selectors.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "models/speech_engine.h"

namespace quelvar {

struct EnginePage {
    std::vector<std::string> voice, voiceTexts;    // starts the voice input
    std::vector<std::string> stop, stopTexts;      // ends it and inserts the text
    std::vector<std::string> cancel, cancelTexts;  // ends it without text
    std::vector<std::string> editor;               // selectors, first match wins
    std::vector<std::string> signIn;               // selectors of a sign-in prompt
    std::vector<std::string> signInTexts;          // texts of sign-in buttons and links
    std::vector<std::string> errors;               // selectors of error or alert elements
};

const EnginePage& enginePage(SpeechEngine engine);

// The table as the scripts read it: {"voice": [...], "voiceTexts": [...], ...}.
Json enginePageJson(const EnginePage& page);

// `script` with its /*ENGINE_PAGE*/ mark replaced by `var PAGE = {...};`.
std::string withEnginePage(std::string_view script, SpeechEngine engine);

}  // namespace quelvar
