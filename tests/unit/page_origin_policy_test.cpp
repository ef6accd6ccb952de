// Which pages the engine's browser lets open windows and use the microphone:
// only the engine's own origin, on both backends.
#include <gtest/gtest.h>

#include "browser/page_origin_policy.h"
#include "models/speech_engine.h"

using namespace quelvar;

// Each address is put to both the window check and the microphone check against the same engine
// origin, so the two answers must agree row by row.
TEST(PageOriginPolicy, OnlyTheEnginesOwnSiteOpensAWindowInTheView) {
    const std::string engine = SpeechEngine::mistral.origin();
    // The rows below are spelled out against this exact origin, so the test stops here if it
    // differs.
    ASSERT_EQ(engine, "https://chat.mistral.ai");
    struct Case {
        const char* url;
        NewWindowAction action;
    };
    // Scheme, host and port must all match. The mixed-case row with port 443 passes because host
    // names ignore case and 443 is the https default, while port 8443 does not. Text before an @
    // is user information, so that row's real host is evil.example, which a plain prefix
    // comparison would miss.
    const Case cases[] = {
        {"https://chat.mistral.ai/work?from=popup", NewWindowAction::openInView},
        {"https://CHAT.Mistral.AI:443/login", NewWindowAction::openInView},
        {"https://evil.example/steal?x=1", NewWindowAction::refuse},
        {"file:///C:/windows/win.ini", NewWindowAction::refuse},
        {"file://chat.mistral.ai/C:/windows/win.ini", NewWindowAction::refuse},
        {"http://chat.mistral.ai/work", NewWindowAction::refuse},
        {"https://chat.mistral.ai:8443/work", NewWindowAction::refuse},
        {"https://chat.mistral.ai.evil.example/work", NewWindowAction::refuse},
        {"https://evil-chat.mistral.ai/work", NewWindowAction::refuse},
        {"https://mistral.ai/work", NewWindowAction::refuse},
        {"https://chat.mistral.ai@evil.example/work", NewWindowAction::refuse},
        {"https://chat.mistral.ai%2eevil.example/", NewWindowAction::refuse},
        {"javascript:alert(1)", NewWindowAction::refuse},
        {"data:text/html,<p>hi</p>", NewWindowAction::refuse},
        {"about:blank", NewWindowAction::refuse},
        {"", NewWindowAction::refuse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(newWindowAction(c.url, engine), c.action) << c.url;
        // The microphone has no column of its own: openInView expects true, refuse expects false.
        EXPECT_EQ(microphoneAllowed(c.url, engine), c.action == NewWindowAction::openInView) << c.url;
    }
    // Before any page was loaded nothing is let through.
    EXPECT_EQ(newWindowAction("https://chat.mistral.ai/work", ""), NewWindowAction::refuse);
    EXPECT_FALSE(microphoneAllowed("https://chat.mistral.ai/work", ""));
}

// The path and query are dropped, so the token in the first address stays out of the log.
TEST(PageOriginPolicy, TheLogLineNamesTheOriginOnly) {
    EXPECT_EQ(refusedWindowLogLine("https://evil.example/a?token=secret"),
              "Browser: refused a new window of another site (https://evil.example)");
    // A file address here has no host to name, so the line gives just the scheme and leaves out
    // the local path.
    EXPECT_EQ(refusedWindowLogLine("file:///C:/windows/win.ini"),
              "Browser: refused a new window of another site (file: address)");
}
