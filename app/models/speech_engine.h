#pragma once
// The speech engines: the web chat services whose voice input does the
// recognition, and the browser profile folder they share.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quelvar {

enum class LanguageSupport { multiLanguage };

// "LanguageSupport.multiLanguage"
std::string toString(LanguageSupport value);

// One engine: SpeechEngine::duckAi, SpeechEngine::mistral. Values compare by
// identity and are listed by values() in the order every engine list shows.
class SpeechEngine {
public:
    static const SpeechEngine duckAi;
    static const SpeechEngine mistral;

    static const std::array<SpeechEngine, 2>& values();

    // mistral for "mistral", duckAi for anything else (none included).
    static SpeechEngine fromId(std::optional<std::string_view> id);

    std::string_view id() const;
    std::string_view displayName() const;
    std::string_view description() const;
    // The page the browser control loads.
    std::string_view url() const;
    // scheme://host[:port] of url(): the only origin whose messages count.
    std::string origin() const;
    LanguageSupport languageSupport() const { return LanguageSupport::multiLanguage; }

    // "SpeechEngine.duckAi"
    std::string toString() const;

    constexpr bool operator==(const SpeechEngine&) const = default;

private:
    constexpr explicit SpeechEngine(int index) : _index(index) {}
    int _index;
};

inline constexpr SpeechEngine SpeechEngine::duckAi{0};
inline constexpr SpeechEngine SpeechEngine::mistral{1};

// scheme://host[:port] of an absolute address, lower-cased, without a
// default port; empty when the text is not one.
std::string originOf(std::string_view url);

// The browser profile: <LOCALAPPDATA or the current directory>\Quelvar\webview_profile.
// When that folder is missing but the predecessor's (…\Mirelund\webview_profile)
// exists, that one is used in place. The folder in use is created with its
// parents when missing (a failure to create it is left to the browser).
std::filesystem::path webviewProfileFolder();

}  // namespace quelvar
