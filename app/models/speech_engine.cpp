/*
 * Serves the fixed table of engines and works out an address's origin and the browser profile
 * folder. A SpeechEngine holds only an index into the table, and its text getters look the row up.
 * origin() passes the row's address through originOf, so it follows the same rules as any other
 * address given to that function.
 */
#include "models/speech_engine.h"

#include <cctype>

#include "platform/env.h"
#include "wide_text.h"

namespace quelvar {

namespace fs = std::filesystem;

namespace {

// One row per engine; the order must match the indexes in the header, duckAi 0 and mistral 1, or
// an engine would show another's name and address.
struct EngineData {
    std::string_view id;
    std::string_view displayName;
    std::string_view description;
    std::string_view url;
};

// The engines' page addresses live here and nowhere else.
constexpr EngineData kEngines[] = {
    {"duckAi", "Voice Mode 1", "Instant Dictation \xE2\x80\xA2 Multi-Language", "https://duck.ai/"},
    {"mistral", "Voice Mode 2", "Advanced Conversational \xE2\x80\xA2 Multi-Language", "https://chat.mistral.ai/work"},
};

}  // namespace

std::string toString(LanguageSupport) { return "LanguageSupport.multiLanguage"; }

const std::array<SpeechEngine, 2>& SpeechEngine::values() {
    static const std::array<SpeechEngine, 2> all = {duckAi, mistral};
    return all;
}

SpeechEngine SpeechEngine::fromId(std::optional<std::string_view> id) {
    return id && *id == "mistral" ? mistral : duckAi;
}

std::string_view SpeechEngine::id() const { return kEngines[_index].id; }
std::string_view SpeechEngine::displayName() const { return kEngines[_index].displayName; }
std::string_view SpeechEngine::description() const { return kEngines[_index].description; }
std::string_view SpeechEngine::url() const { return kEngines[_index].url; }
std::string SpeechEngine::origin() const { return originOf(url()); }
std::string SpeechEngine::toString() const { return "SpeechEngine." + std::string(id()); }

std::string originOf(std::string_view url) {
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return {};
    std::string scheme(url.substr(0, schemeEnd));
    for (char& c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string_view rest = url.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // No user information in an origin.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (rest.empty()) return {};
    std::string host(rest);
    for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    // The default port is not part of the origin's text.
    if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        // Not reached when a ']' follows the last colon, as in [::1], where the colon belongs to
        // the IPv6 address; [::1]:8443 does get here, with port 8443.
        const std::string port = host.substr(colon + 1);
        if ((scheme == "https" && port == "443") || (scheme == "http" && port == "80") || port.empty())
            host.erase(colon);
    }
    return scheme + "://" + host;
}

fs::path webviewProfileFolder() {
    fs::path base;
    if (auto local = platform::getEnv("LOCALAPPDATA")) base = platform::pathFromUtf8(*local);
    else base = platform::currentDirectory();
    const fs::path current = base / "Quelvar" / "webview_profile";
    const fs::path predecessor = base / "Mirelund" / "webview_profile";
    // With an error code these calls report a failure as false instead of throwing, so a path
    // comes back even when nothing could be created.
    std::error_code ec;
    if (!fs::is_directory(current, ec) && fs::is_directory(predecessor, ec)) return predecessor;
    if (!fs::is_directory(current, ec)) fs::create_directories(current, ec);
    return current;
}

}  // namespace quelvar
