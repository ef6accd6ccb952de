/*
 * Holds the table of names, texts and selectors for each engine's page and writes it into the
 * scripts. withEnginePage() picks the engine's table, turns it into JSON and puts it where the
 * script has its mark, so a change to a page is made in the table and not in the script.
 */
#include "browser/engine_pages.h"

namespace quelvar {

namespace {

// Must stay above the page tables: constants in one file are initialised in order, and the tables
// copy these lists.
const std::vector<std::string> kSignInTexts = {"Log in", "Sign in", "Sign up", "Log in to continue",
                                               "Sign in to continue", "Continue with Google"};
const std::vector<std::string> kErrorSelectors = {"[role=\"alert\"]", "[aria-live=\"assertive\"]",
                                                  "[data-testid=\"error\"]", ".error-message"};

// Filled by position, so the order must match the members of EnginePage; the labels are not
// checked. The bare textarea selector comes last because it would match before the more exact
// ones.
const EnginePage kDuckAi{
    /*voice*/ {"Dictate", "Start dictation", "Voice input", "Dictation"},
    /*voiceTexts*/ {},
    /*stop*/ {"Transcribe", "Stop dictation", "Stop recording", "Done"},
    /*stopTexts*/ {},
    /*cancel*/ {"Cancel dictation", "Cancel recording", "Discard dictation"},
    /*cancelTexts*/ {"cancel"},
    /*editor*/ {"textarea[name=\"user-prompt\"]", "textarea[aria-label=\"Ask anything privately\"]", "textarea"},
    /*signIn*/ {"input[type=\"password\"]", "form[action*=\"login\"]"},
    /*signInTexts*/ kSignInTexts,
    /*errors*/ kErrorSelectors,
};

const EnginePage kMistral{
    /*voice*/ {"Voice Mode", "Dictate", "Voice input", "Start voice input"},
    /*voiceTexts*/ {"Voice Mode"},
    /*stop*/ {"Insert transcription", "Stop recording", "Done"},
    /*stopTexts*/ {},
    /*cancel*/ {"Cancel audio message", "Cancel recording", "Discard audio message"},
    /*cancelTexts*/ {},
    /*editor*/ {".ProseMirror"},
    /*signIn*/ {"input[type=\"password\"]", "form[action*=\"login\"]", "a[href*=\"/login\"]"},
    /*signInTexts*/ kSignInTexts,
    /*errors*/ kErrorSelectors,
};

}  // namespace

// Any engine other than mistral gets the Duck table, so a new engine needs its own case here.
const EnginePage& enginePage(SpeechEngine engine) { return engine == SpeechEngine::mistral ? kMistral : kDuckAi; }

// The scripts read these keys by name, so renaming one means changing the scripts too.
Json enginePageJson(const EnginePage& page) {
    Json table = Json::object();
    table["voice"] = page.voice;
    table["voiceTexts"] = page.voiceTexts;
    table["stop"] = page.stop;
    table["stopTexts"] = page.stopTexts;
    table["cancel"] = page.cancel;
    table["cancelTexts"] = page.cancelTexts;
    table["editor"] = page.editor;
    table["signIn"] = page.signIn;
    table["signInTexts"] = page.signInTexts;
    table["errors"] = page.errors;
    return table;
}

std::string withEnginePage(std::string_view script, SpeechEngine engine) {
    static constexpr std::string_view kMark = "/*ENGINE_PAGE*/";
    std::string out(script);
    const auto at = out.find(kMark);
    // A script without the mark comes back unchanged, and only the first mark is replaced.
    if (at == std::string::npos) return out;
    // JSON is a JavaScript expression; "</" cannot end a script element here.
    out.replace(at, kMark.size(), "var PAGE = " + enginePageJson(enginePage(engine)).dump() + ";");
    return out;
}

}  // namespace quelvar
