// The engine catalogue, its text forms, origins and the profile folder.
#include <gtest/gtest.h>

#include "models/speech_engine.h"
#include "wide_text.h"
#include "support/test_env.h"

namespace quelvar::testing {
namespace {

// Pins the catalogue entries value by value, then the lookup by id, the reduction of an address to
// its origin, and the choice of profile folder. The first three tests are plain comparisons. The
// folder test walks one temporary directory through several states, so its steps build on each
// other and must stay in order.
TEST(SpeechEngine, Catalogue) {
    // Stops the test on a wrong size, since the next line indexes both entries.
    ASSERT_EQ(SpeechEngine::values().size(), 2u);
    const SpeechEngine duck = SpeechEngine::values()[0], mistral = SpeechEngine::values()[1];
    EXPECT_EQ(duck, SpeechEngine::duckAi);
    EXPECT_EQ(mistral, SpeechEngine::mistral);
    EXPECT_NE(duck, mistral);

    EXPECT_EQ(duck.id(), "duckAi");
    EXPECT_EQ(duck.displayName(), "Voice Mode 1");
    EXPECT_EQ(duck.description(), "Instant Dictation \xE2\x80\xA2 Multi-Language");
    EXPECT_EQ(duck.url(), "https://duck.ai/");
    EXPECT_EQ(duck.origin(), "https://duck.ai");
    EXPECT_EQ(duck.toString(), "SpeechEngine.duckAi");

    EXPECT_EQ(mistral.id(), "mistral");
    EXPECT_EQ(mistral.displayName(), "Voice Mode 2");
    EXPECT_EQ(mistral.description(), "Advanced Conversational \xE2\x80\xA2 Multi-Language");
    EXPECT_EQ(mistral.url(), "https://chat.mistral.ai/work");
    EXPECT_EQ(mistral.origin(), "https://chat.mistral.ai");
    EXPECT_EQ(mistral.toString(), "SpeechEngine.mistral");

    for (auto e : SpeechEngine::values()) EXPECT_EQ(e.languageSupport(), LanguageSupport::multiLanguage);
    EXPECT_EQ(toString(LanguageSupport::multiLanguage), "LanguageSupport.multiLanguage");
}

TEST(SpeechEngine, FromId) {
    // Matching is exact: a capital letter or a leading space is enough to miss, and a miss gives
    // duckAi, as an absent or empty id does.
    const std::pair<std::optional<std::string>, SpeechEngine> cases[] = {
        {"mistral", SpeechEngine::mistral}, {"duckAi", SpeechEngine::duckAi}, {std::nullopt, SpeechEngine::duckAi},
        {"", SpeechEngine::duckAi},         {"Mistral", SpeechEngine::duckAi}, {" mistral", SpeechEngine::duckAi},
        {"7", SpeechEngine::duckAi},
    };
    for (const auto& [id, engine] : cases) {
        std::optional<std::string_view> view;
        if (id) view = *id;
        EXPECT_EQ(SpeechEngine::fromId(view), engine) << id.value_or("(none)");
    }
}

TEST(SpeechEngine, OriginOf) {
    // Scheme and host come out in lower case; user details, path, query and fragment go. A port
    // goes only when it is the scheme's default: 443 for https is dropped, 8443 stays. Input
    // without both a scheme and a host gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"https://duck.ai/", "https://duck.ai"},
        {"https://duck.ai", "https://duck.ai"},
        {"HTTPS://Duck.AI:443/x?y#z", "https://duck.ai"},
        {"https://duck.ai:8443/", "https://duck.ai:8443"},
        {"http://127.0.0.1:80/", "http://127.0.0.1"},
        {"https://user:pw@duck.ai/", "https://duck.ai"},
        {"https://[::1]:443/", "https://[::1]"},
        {"https://[::1]/", "https://[::1]"},
        {"null", ""},
        {"", ""},
        {"://duck.ai", ""},
        {"https://", ""},
        {"file:///C:/x", ""},
    };
    for (const auto& [url, origin] : cases) EXPECT_EQ(originOf(url), origin) << url;
}

TEST(SpeechEngine, ProfileFolderPrefersOursThenThePredecessorsInPlace) {
    TempDir dir;
    EnvOverride local("LOCALAPPDATA", platform::pathToUtf8(dir.path()));
    const auto ours = dir.path() / "Quelvar" / "webview_profile";
    const auto old = dir.path() / "Mirelund" / "webview_profile";

    // Only the predecessor's: used where it is, nothing new made.
    std::filesystem::create_directories(old);
    writeText(old / "Cookies", "signed in");
    EXPECT_EQ(webviewProfileFolder(), old);
    // Had the lookup created ours here, the next call would prefer it and leave the old sign-in
    // behind.
    EXPECT_FALSE(std::filesystem::exists(ours));
    EXPECT_EQ(readText(old / "Cookies"), "signed in");

    // Both: ours.
    std::filesystem::create_directories(ours);
    // Ours is still empty while the old one holds Cookies, so the folder's existence decides, not
    // its content.
    EXPECT_EQ(webviewProfileFolder(), ours);

    // Neither: ours, created.
    std::filesystem::remove_all(dir.path() / "Quelvar");
    std::filesystem::remove_all(dir.path() / "Mirelund");
    EXPECT_EQ(webviewProfileFolder(), ours);
    EXPECT_TRUE(std::filesystem::is_directory(ours));

    // Without LOCALAPPDATA: under the current directory.
    EnvOverride unset("LOCALAPPDATA", std::nullopt);
    CurrentDirOverride cwd(dir.path());
    // Compared with the directory as the system reports it, which may be spelled differently from
    // dir.path().
    EXPECT_EQ(webviewProfileFolder(), platform::currentDirectory() / "Quelvar" / "webview_profile");
}

}  // namespace
}  // namespace quelvar::testing
