// The dictation controller on a scripted page and the virtual clock.
#include <gtest/gtest.h>

#include "dictation_test_support.h"
#include "core/date_time.h"

namespace quelvar::testing {
namespace {

using S = DictationStatus;

class ControllerTest : public DictationTest {
public:
    // A whole dictation whose page shows `text` once stopped.
    void dictate(DictationController& c, const std::string& text) {
        start(c);
        loop.advance(1000);
        stop(c);
        page.editorText = text;
        loop.advance(DictationController::kTranscriptPollMs);
        loop.advance(0);  // the paste lands
        ASSERT_EQ(c.status(), S::pasted);
    }
    // Brings the controller to `status` the way a user would.
    void bringTo(DictationController& c, S status) {
        switch (status) {
            case S::idle: break;
            case S::starting: {  // the page never reports a live microphone
                page.recordsOnClick = false;
                auto t = c.startRecording();
                loop.advance(10);
                break;
            }
            case S::recording: start(c); break;
            case S::transcribing:
                start(c);
                stop(c);
                break;
            case S::pasted: dictate(c, "done"); break;
            case S::copied:  // the window in front runs as administrator
                desk().foregroundElevated = true;
                start(c);
                stop(c);
                page.editorText = "done";
                loop.advance(DictationController::kTranscriptPollMs);
                loop.advance(0);
                desk().foregroundElevated = false;
                ASSERT_EQ(c.status(), S::copied);
                break;
            case S::error: {
                page.failing = {"start"};
                auto t = c.startRecording();
                finish(t);
                page.failing.clear();
                break;
            }
            case S::failed: {  // signed out: nothing recorded
                page.signedOut = true;
                auto t = c.startRecording();
                finish(t);
                page.signedOut = false;
                break;
            }
        }
        ASSERT_EQ(c.status(), status);
    }
};

TEST_F(ControllerTest, StartsIdleWithTheStoredEngineAndTheLoadedHistory) {
    // A null entry means no settings file at all. The stored name must match exactly: "Mistral"
    // with a capital falls back to duckAi, as do a number and a file that is not JSON.
    const std::pair<const char*, SpeechEngine> cases[] = {
        {nullptr, SpeechEngine::duckAi},
        {R"({"speechEngine":"mistral"})", SpeechEngine::mistral},
        {R"({"speechEngine":"duckAi"})", SpeechEngine::duckAi},
        {R"({"speechEngine":"Mistral"})", SpeechEngine::duckAi},
        {R"({"speechEngine":7})", SpeechEngine::duckAi},
        {"not json", SpeechEngine::duckAi},
    };
    for (const auto& [settings, engine] : cases) {
        // Each round starts without the file of the round before. The settings have to be written
        // before the controller is made, because it picks its engine up at creation.
        std::filesystem::remove(settingsPath());
        if (settings) writeSettings(settings);
        auto c = makeController();
        EXPECT_EQ(c->engine(), engine) << (settings ? settings : "(none)");
        EXPECT_EQ(c->status(), S::idle);
        EXPECT_EQ(c->lastTranscribedText(), "");
        EXPECT_TRUE(c->history().empty());
        EXPECT_EQ(c->totalCount(), 0);
    }
    // The type's name is part of the string. The log lines expected in WebMessageRules contain it
    // in this form.
    EXPECT_EQ(toString(S::transcribing), "DictationStatus.transcribing");
}

TEST_F(ControllerTest, OneWordDictationFromStartToIdle) {
    auto c = makeController();
    std::vector<S> seen;
    c->addListener([&] { seen.push_back(c->status()); });
    loop.advance(1000);
    const Millis startedAt = loop.now();

    start(*c);
    EXPECT_EQ(page.calls, (std::vector<std::string>{"install", "clear", "start"}));
    // "Starting..." before the page was asked, "Listening..." once it holds
    // a live microphone.
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1}));

    loop.advance(3100);
    stop(*c);
    EXPECT_EQ(c->status(), S::transcribing);
    EXPECT_EQ(page.count("stop"), 1);
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1, 2}));
    EXPECT_TRUE(c->_pollRunning());

    // The page puts the word into its editor; the next tick (3.5 s after the
    // start) finds it.
    page.editorText = "Hello";
    desk().foregroundReadsOnPaste = false;  // notepad reads the text below, 40 ms after the keys
    loop.advance(399);
    EXPECT_EQ(c->status(), S::transcribing);
    loop.advance(1);
    EXPECT_EQ(loop.now() - startedAt, 3500);
    // Found: the record is there at once, before anything is pasted; the bar
    // still says "Transcribing..." until the keys are sent.
    EXPECT_EQ(c->status(), S::transcribing);
    EXPECT_FALSE(c->_pollRunning());
    EXPECT_EQ(c->lastTranscribedText(), "Hello");
    ASSERT_EQ(c->history().size(), 1u);
    const DictationItem& record = c->history().front();
    EXPECT_EQ(record.text(), "Hello");
    EXPECT_EQ(record.durationMs(), 3500);
    EXPECT_TRUE(record.autoPasted());
    EXPECT_EQ(record.timestamp(), wallMicros + loop.now() * 1000);
    EXPECT_EQ(record.id(), std::to_string(record.timestamp() / 1000));
    EXPECT_EQ(c->totalCount(), 1);
    EXPECT_EQ(page.editorText, "");  // cleared on the page
    EXPECT_EQ(page.calls.back(), "clear");
    EXPECT_EQ(desk().clipboard, std::optional<std::string>("Hello"));
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1, 2}));

    // Ctrl+V at once, and "Pasted" only once the editor has read the text;
    // it holds 2 s after that.
    EXPECT_EQ(pastes(), 1);
    loop.advance(40);
    EXPECT_EQ(c->status(), S::transcribing);
    desk().readClipboardAs(platform::standin::kEditorProcess);
    loop.advance(0);
    EXPECT_EQ(c->status(), S::pasted);
    // One line with the stages on the loop's clock.
    const std::string t = std::to_string(startedAt + 3100), f = std::to_string(startedAt + 3500),
                      r = std::to_string(startedAt + 3540);
    EXPECT_NE(logText().find("[Delivery] loop ms: key seen " + t + ", stop sent " + t + ", page text " + f +
                             ", transcript taken " + f + ", clipboard set " + f + ", keys sent " + f +
                             ", text read " + r + "\n"),
              std::string::npos)
        << logText();
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1, 2, 3}));
    loop.advance(1999);
    EXPECT_EQ(c->status(), S::pasted);
    loop.advance(1);
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1, 2, 3, 0}));
    EXPECT_EQ(seen, (std::vector<S>{S::starting, S::recording, S::transcribing, S::transcribing, S::pasted, S::idle}));

    EXPECT_EQ(storedCount(), 1);
    auto rows = stored(db->getDictations(10, 0));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], record);

    loop.advance(60000);  // nothing runs on afterwards
    EXPECT_EQ(page.count("reader"), 1);
    EXPECT_EQ(pastes(), 1);
}

// What the bar says once the transcript is in, for each way the paste can
// go; in every case the record is stored before the clipboard is touched.
TEST_F(ControllerTest, TheBarSaysWhatReallyHappenedToTheText) {
    struct Case {
        const char* name;
        std::optional<bool> elevated;
        bool clipboardBroken;
        bool keysRefused;
        S status;
        std::vector<int> bar;
        Millis hold;
        bool onClipboard;
        int pastes;
    };
    const Case cases[] = {
        {"an ordinary window", false, false, false, S::pasted, {5, 1, 2, 3, 0}, 2000, true, 1},
        {"an administrator window", true, false, false, S::copied, {5, 1, 2, 4, 0}, 4000, true, 0},
        {"integrity unknown", std::nullopt, false, false, S::pasted, {5, 1, 2, 3, 0}, 2000, true, 1},
        {"keys refused", false, false, true, S::copied, {5, 1, 2, 4, 0}, 4000, true, 0},
        {"clipboard broken", false, true, false, S::idle, {5, 1, 2, 0}, 0, false, 0},
        {"clipboard broken, administrator window", true, true, false, S::idle, {5, 1, 2, 0}, 0, false, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        platform::standin::reset();
        desk().windows.push_back({kMainWindowClass, kMainWindowTitle, kMainHwnd});
        HudService::_resetForTests();
        desk().foregroundElevated = k.elevated;
        desk().clipboardBroken = k.clipboardBroken;
        desk().sendInputRefused = k.keysRefused;
        auto c = makeController();
        const std::int64_t before = storedCount();
        std::optional<std::int64_t> storedWhenClipboardSet;
        start(*c);
        stop(*c);
        page.editorText = k.name;
        loop.advance(DictationController::kTranscriptPollMs);
        // The row is in the store before the paste is tried.
        EXPECT_EQ(c->history().front().text(), k.name);
        storedWhenClipboardSet = storedCount();
        EXPECT_EQ(*storedWhenClipboardSet, before + 1);
        if (!k.clipboardBroken) {
            EXPECT_EQ(desk().clipboard, std::optional<std::string>(k.name));
        }
        loop.advance(0);
        EXPECT_EQ(c->status(), k.status);
        EXPECT_EQ(desk().clipboard.has_value(), k.onClipboard);
        EXPECT_EQ(pastes(), k.pastes);
        if (k.hold > 0) {
            loop.advance(k.hold - 1);
            EXPECT_EQ(c->status(), k.status);
            loop.advance(1);
        }
        EXPECT_EQ(c->status(), S::idle);
        EXPECT_EQ(hudStates(), k.bar);
        c->dispose();
    }
}

// A new dictation started while the text was on its way keeps its bar.
TEST_F(ControllerTest, ANewDictationDuringThePasteKeepsItsState) {
    auto c = makeController();
    start(*c);
    stop(*c);
    page.editorText = "first";
    desk().foregroundReadsOnPaste = false;  // the paste waits for its read receipt
    loop.advance(DictationController::kTranscriptPollMs);
    EXPECT_EQ(c->status(), S::transcribing);
    auto again = c->startRecording();
    finish(again);
    ASSERT_EQ(c->status(), S::recording);
    loop.advance(PasteService::kReadReceiptMs);
    EXPECT_EQ(c->status(), S::recording);
    EXPECT_EQ(hudStates().back(), 1);
}

TEST_F(ControllerTest, ToggleInEachState) {
    struct Case {
        S from;
        S to;
        std::vector<std::string> newCalls;
    };
    const Case cases[] = {
        {S::idle, S::recording, {"install", "clear", "start"}},
        {S::recording, S::transcribing, {"stop"}},
        {S::transcribing, S::transcribing, {}},
        {S::pasted, S::pasted, {}},
        {S::error, S::recording, {"install", "clear", "start"}},
        {S::failed, S::recording, {"install", "clear", "start"}},
        {S::starting, S::idle, {"cancel"}},  // released before the page listened: given up
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(toString(k.from));
        page.calls.clear();
        page.editorText.clear();
        auto c = makeController();
        bringTo(*c, k.from);
        page.recordsOnClick = true;
        const size_t before = page.calls.size();
        auto t = c->toggleRecording();
        ASSERT_TRUE(t.isReady());
        EXPECT_EQ(c->status(), k.to);
        EXPECT_EQ(std::vector<std::string>(page.calls.begin() + before, page.calls.end()), k.newCalls);
    }
}

TEST_F(ControllerTest, StartWhileRecordingReturnsTrueAndDoesNothing) {
    auto c = makeController();
    start(*c);
    const auto calls = page.calls;
    auto t = c->startRecording();
    ASSERT_TRUE(t.isReady());
    EXPECT_TRUE(t.get());
    EXPECT_EQ(page.calls, calls);
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1}));
}

// Without its voice button the page records nothing: the fallback button
// is tried, and when that is missing too the dictation ends at once with
// the cause on the bar, in the log and for the dashboard.
TEST_F(ControllerTest, MissingVoiceButtonRunsTheFallbackElseEndsWithTheCause) {
    {
        auto c = makeController();
        page.hasVoiceButton = false;
        page.fallbackClicks = true;
        start(*c);
        EXPECT_EQ(page.calls, (std::vector<std::string>{"install", "clear", "start", "fallback"}));
        EXPECT_EQ(hudStates(), (std::vector<int>{5, 1}));
    }
    platform::standin::desktop().posted.clear();
    page.calls.clear();
    page.fallbackClicks = false;
    auto c = makeController();
    auto t = c->startRecording();
    finish(t);
    EXPECT_FALSE(t.get());
    EXPECT_EQ(c->status(), S::failed);
    EXPECT_EQ(page.calls, (std::vector<std::string>{"install", "clear", "start", "fallback", "cancel"}));
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 6}));
    ASSERT_TRUE(c->lastFailure().has_value());
    EXPECT_EQ(c->lastFailure()->cause, DictationCause::voiceButtonMissing);
    loop.advance(DictationController::kFailedHoldMs);
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 6, 0}));
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(pastes(), 0);
}

TEST_F(ControllerTest, FailingStartLeavesErrorUntilTheNextStart) {
    for (const char* failing : {"start", "fallback"}) {
        SCOPED_TRACE(failing);
        platform::standin::desktop().posted.clear();
        auto c = makeController();
        page.hasVoiceButton = std::string(failing) != "fallback";
        page.fallbackClicks = false;
        page.failing = {failing};
        auto t = c->startRecording();
        finish(t);
        EXPECT_FALSE(t.get());
        EXPECT_EQ(c->status(), S::error);
        EXPECT_EQ(hudStates(), (std::vector<int>{5, 0}));  // "Starting...", then hidden

        // Any start tries again: F8's toggle as well as a hold.
        page.failing.clear();
        page.hasVoiceButton = true;
        auto toggle = c->toggleRecording();
        finish(toggle);
        EXPECT_EQ(c->status(), S::recording);
        EXPECT_EQ(hudStates(), (std::vector<int>{5, 0, 5, 1}));
    }
}

TEST_F(ControllerTest, BrokenPageInjectionIsPrintedAndTheStartGoesOn) {
    auto c = makeController();
    // Installing the page functions is the first of the three start steps and the only one allowed
    // to fail here: the error is logged, and "clear" and "start" still run.
    page.failing = {"install"};
    start(*c);
    EXPECT_TRUE(loggedStartingWith("Failed to inject script for Voice Mode 1: script failed: install"));
}

TEST_F(ControllerTest, FailingStopLeavesErrorWithTheBarHidden) {
    auto c = makeController();
    start(*c);
    page.failing = {"stop"};
    stop(*c);
    EXPECT_EQ(c->status(), S::error);
    EXPECT_FALSE(c->_pollRunning());
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1, 2, 0}));
    loop.advance(20000);
    EXPECT_EQ(page.count("reader"), 0);
}

TEST_F(ControllerTest, PollGivesUpAfterThirtyAttemptsWithoutARecord) {
    auto c = makeController();
    start(*c);
    stop(*c);
    loop.advance(30 * 400 - 1);
    EXPECT_EQ(c->status(), S::transcribing);
    EXPECT_EQ(page.count("reader"), 29);
    loop.advance(1);  // the 30th attempt, about 12 s after the stop
    EXPECT_EQ(page.count("reader"), 30);
    // "Nothing recognised", held 3 s, with the cause for the dashboard.
    EXPECT_EQ(c->status(), S::failed);
    EXPECT_FALSE(c->_pollRunning());
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1, 2, 7}));
    ASSERT_TRUE(c->lastFailure().has_value());
    EXPECT_EQ(c->lastFailure()->cause, DictationCause::nothingRecognised);
    EXPECT_NE(logText().find("[DictationController] Dictation 1 ended: nothingRecognised"), std::string::npos);
    loop.advance(DictationController::kFailedHoldMs);
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1, 2, 7, 0}));
    EXPECT_TRUE(c->history().empty());
    EXPECT_EQ(c->totalCount(), 0);
    loop.advance(10000);
    EXPECT_EQ(page.count("reader"), 30);
    EXPECT_EQ(pastes(), 0);
    EXPECT_EQ(storedCount(), 0);
}

TEST_F(ControllerTest, PollSurvivesScriptErrorsAndSlowTicks) {
    auto c = makeController();
    start(*c);
    stop(*c);
    page.failing = {"reader"};
    loop.advance(800);
    EXPECT_TRUE(loggedStartingWith("[DictationController] Polling error: script failed: reader"));
    EXPECT_EQ(c->status(), S::transcribing);

    // A slow page: every read takes 1 s, so ticks overlap; the first that
    // brings text wins and the ones still waiting add nothing.
    page.failing.clear();
    page.delays["reader"] = 1000;
    page.editorText = "slow words";
    loop.advance(400);   // tick 3 asks
    loop.advance(1000);  // ticks 4, 5 asked meanwhile; tick 3 answers
    loop.advance(0);  // the paste lands
    ASSERT_EQ(c->status(), S::pasted);
    loop.advance(3000);
    EXPECT_EQ(c->history().size(), 1u);
    EXPECT_EQ(c->totalCount(), 1);
    EXPECT_EQ(pastes(), 1);
    EXPECT_EQ(storedCount(), 1);
}

TEST_F(ControllerTest, TranscriptIsHandledOncePerDictation) {
    // A tick already waiting on the page when the page's own message comes.
    auto c = makeController();
    start(*c);
    stop(*c);
    page.delays["reader"] = 300;
    page.editorText = "twice";
    loop.advance(500);  // the tick asked at 400 and waits until 700
    page.post(R"({"type":"TRANSCRIPT","text":" twice "})", "https://duck.ai");
    loop.advance(0);  // the paste lands
    ASSERT_EQ(c->status(), S::pasted);
    page.post(R"({"type":"TRANSCRIPT","text":"twice"})", "https://duck.ai");  // again
    loop.advance(300);  // the waiting tick answers
    loop.advance(100);
    EXPECT_EQ(c->history().size(), 1u);
    EXPECT_EQ(c->totalCount(), 1);
    EXPECT_EQ(pastes(), 1);
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1, 2, 3}));
    EXPECT_EQ(storedCount(), 1);

    // Called directly for a dictation already handled: nothing.
    auto again = c->_handleNewTranscription("twice");
    EXPECT_EQ(c->history().size(), 1u);
    EXPECT_TRUE(loggedStartingWith("[DictationController] Transcript for a finished dictation ignored"));

    // The next dictation gets its own transcript.
    loop.advance(3000);
    page.delays.clear();
    dictate(*c, "next");
    EXPECT_EQ(c->history().size(), 2u);
    EXPECT_EQ(c->history().front().text(), "next");
}

TEST_F(ControllerTest, WebMessageRules) {
    struct Case {
        const char* what;
        Json value;
        std::string origin;
        S state;
        std::optional<std::string> made;  // the record's text, or none
        const char* debugLine;            // expected line prefix, or null
    };
    const std::string tr = R"({"type":"TRANSCRIPT","text":"  word  "})";
    const Case cases[] = {
        {"while recording", tr, "https://duck.ai", S::recording, "word", nullptr},
        {"while transcribing", tr, "https://duck.ai", S::transcribing, "word", nullptr},
        {"with a path in the origin", tr, "https://duck.ai/", S::transcribing, "word", nullptr},
        {"while idle", tr, "https://duck.ai", S::idle, std::nullopt,
         "[DictationController] Transcript message outside a dictation ignored (DictationStatus.idle)"},
        {"while pasted", tr, "https://duck.ai", S::pasted, std::nullopt,
         "[DictationController] Transcript message outside a dictation ignored (DictationStatus.pasted)"},
        {"while in error", tr, "https://duck.ai", S::error, std::nullopt,
         "[DictationController] Transcript message outside a dictation ignored"},
        {"from another site", tr, "https://evil.example", S::recording, std::nullopt,
         "[DictationController] Transcript message from another origin ignored: https://evil.example"},
        {"from the other engine", tr, "https://chat.mistral.ai", S::recording, std::nullopt,
         "[DictationController] Transcript message from another origin ignored"},
        {"over plain http", tr, "http://duck.ai", S::recording, std::nullopt,
         "[DictationController] Transcript message from another origin ignored"},
        {"from a look-alike host", tr, "https://duck.ai.evil.example", S::recording, std::nullopt,
         "[DictationController] Transcript message from another origin ignored"},
        {"from an opaque origin", tr, "null", S::recording, std::nullopt,
         "[DictationController] Transcript message from another origin ignored"},
        {"posted as an object", Json::parse(tr), "https://duck.ai", S::recording, std::nullopt, nullptr},
        {"with blank text", R"({"type":"TRANSCRIPT","text":" \t "})", "https://duck.ai", S::recording,
         std::nullopt, nullptr},
        {"without text", R"({"type":"TRANSCRIPT"})", "https://duck.ai", S::recording, std::nullopt, nullptr},
        {"with a number for text", R"({"type":"TRANSCRIPT","text":5})", "https://duck.ai", S::recording,
         std::nullopt, nullptr},
        {"of another type", R"({"type":"OTHER","text":"word"})", "https://duck.ai", S::recording, std::nullopt,
         nullptr},
        {"as a JSON list", R"(["TRANSCRIPT","word"])", "https://duck.ai", S::recording, std::nullopt, nullptr},
        {"that is not JSON", "{type:TRANSCRIPT", "https://duck.ai", S::recording, std::nullopt,
         "[DictationController] Web message that is not JSON ignored"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        debugLines.clear();
        page.editorText.clear();
        auto c = makeController();
        bringTo(*c, k.state);
        const size_t before = c->history().size();
        page.post(k.value, k.origin);
        if (k.made) {
            ASSERT_EQ(c->history().size(), before + 1);
            EXPECT_EQ(c->history().front().text(), *k.made);
            loop.advance(0);  // the paste lands
            EXPECT_EQ(c->status(), S::pasted);
        } else {
            EXPECT_EQ(c->history().size(), before);
            EXPECT_EQ(c->status(), k.state);
        }
        if (k.debugLine) EXPECT_TRUE(loggedStartingWith(k.debugLine));
        else EXPECT_FALSE(loggedStartingWith("[DictationController] Transcript message"));
        loop.advance(3000);
    }
}

TEST_F(ControllerTest, MistralTakesMessagesOnlyFromItsOwnPage) {
    writeSettings(R"({"speechEngine":"mistral"})");
    auto c = makeController();
    start(*c);
    page.post(R"({"type":"TRANSCRIPT","text":"x"})", "https://duck.ai");
    EXPECT_EQ(c->status(), S::recording);
    page.post(R"({"type":"TRANSCRIPT","text":"x"})", "https://CHAT.mistral.ai:443");
    loop.advance(0);  // the paste lands
    EXPECT_EQ(c->status(), S::pasted);
}

TEST_F(ControllerTest, CancelStopsEverythingAndLateAnswersAddNothing) {
    auto c = makeController();
    start(*c);
    stop(*c);
    page.delays["reader"] = 300;
    page.editorText = "too late";
    loop.advance(500);  // a tick is waiting on the page
    auto t = c->cancelRecording();
    finish(t);
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_EQ(page.count("cancel"), 1);
    EXPECT_FALSE(c->_pollRunning());
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 1, 2, 0}));
    page.post(R"({"type":"TRANSCRIPT","text":"too late"})", "https://duck.ai");
    loop.advance(5000);
    EXPECT_TRUE(c->history().empty());
    EXPECT_EQ(pastes(), 0);
    EXPECT_EQ(page.count("reader"), 1);

    // From every state, even with a page that fails the cancel.
    for (S from : {S::idle, S::recording, S::transcribing, S::pasted, S::error}) {
        SCOPED_TRACE(toString(from));
        page.delays.clear();
        bringTo(*c, from);
        page.failing = {"cancel"};
        auto cancel = c->cancelRecording();
        finish(cancel);
        page.failing.clear();
        EXPECT_EQ(c->status(), S::idle);
        if (!hudStates().empty()) {
            EXPECT_EQ(hudStates().back(), 0);
        }
        loop.advance(3000);
    }
}

TEST_F(ControllerTest, CancelDuringAStartLeavesIdle) {
    auto c = makeController();
    page.delays["start"] = 500;
    auto t = c->startRecording();
    loop.advance(100);
    auto cancel = c->cancelRecording();
    finish(cancel);
    finish(t);
    EXPECT_FALSE(t.get());
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 0}));  // listening never shown after the cancel
}

TEST_F(ControllerTest, ReloadVoiceCanvasResetsAndReloads) {
    auto c = makeController();
    dictate(*c, "shown");
    // Lets the "Pasted" hold end first, so the reload below meets a recording that began from
    // idle.
    loop.advance(3000);
    start(*c);
    auto t = c->reloadVoiceCanvas();
    finish(t);
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_EQ(c->lastTranscribedText(), "");
    // The cancel script is needed because the page is still listening during a recording. The
    // reload then happens as well, once.
    EXPECT_EQ(page.count("cancel"), 1);
    EXPECT_EQ(page.reloads, 1);
    EXPECT_NE(logText().find("[DictationController] Voice canvas reloaded successfully\n"), std::string::npos);

    // From transcribing: the poll stops, no cancel script.
    start(*c);
    stop(*c);
    auto again = c->reloadVoiceCanvas();
    finish(again);
    // Still the one from the first reload: after a stop the page is no longer recording, so
    // stopping the poll is enough.
    EXPECT_EQ(page.count("cancel"), 1);
    EXPECT_FALSE(c->_pollRunning());
    EXPECT_EQ(c->status(), S::idle);

    // The reload itself fails now. The error goes to the log, the task still completes, and the
    // controller ends idle as after a reload that worked.
    page.browserMissing = true;
    auto broken = c->reloadVoiceCanvas();
    finish(broken);
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_NE(logText().find("[DictationController] Voice canvas reload error: not initialised\n"),
              std::string::npos);
}

TEST_F(ControllerTest, DeleteAndClearUpdateTheListAndTheStore) {
    auto c = makeController();
    for (const char* word : {"one", "two", "three"}) {
        dictate(*c, word);
        // Ends the hold, and also puts 3 s between the dictations, which gives each record its own
        // timestamp and therefore its own id.
        loop.advance(3000);
    }
    ASSERT_EQ(storedCount(), 3);
    // A row the list does not show, stored behind the controller's back.
    wait(db->insertDictation(DictationItem("77", "hidden", wallMicros, true, 1000)));
    ASSERT_EQ(storedCount(), 4);

    int notified = 0;
    c->addListener([&] { ++notified; });
    // The list is newest first, "three", "two", "one", so index 1 is "two". The id is copied
    // because the deletion changes the list it is read from.
    const std::string middle = c->history()[1].id();
    c->deleteItem(middle);
    EXPECT_EQ(c->history().size(), 2u);
    // The count is kept by the controller and not read from the store, which held a fourth row
    // when the deletion was made. It goes from 3 to 2.
    EXPECT_EQ(c->totalCount(), 2);
    EXPECT_EQ(notified, 1);

    // An id the list does not hold: the store is still asked, the count
    // still goes down.
    c->deleteItem("77");
    EXPECT_EQ(c->history().size(), 2u);
    EXPECT_EQ(c->totalCount(), 1);
    // Four rows less "two" and the hidden one: the store deletes by id, whether or not the list
    // shows the row.
    EXPECT_EQ(storedCount(), 2);
    c->deleteItem("nowhere");
    EXPECT_EQ(c->totalCount(), 0);
    c->deleteItem("nowhere");
    EXPECT_EQ(c->totalCount(), 0);  // never below zero
    EXPECT_EQ(storedCount(), 2);

    c->clearHistory();
    EXPECT_TRUE(c->history().empty());
    EXPECT_EQ(c->totalCount(), 0);
    EXPECT_EQ(storedCount(), 0);
    // Four deletions and the clearing, one notification each. The two for an id found nowhere are
    // included.
    EXPECT_EQ(notified, 5);
}

TEST_F(ControllerTest, LoadsTheNewestFiftyAfterPruning) {
    writeSettings(R"({"historyRetention":"7 days"})");
    // The rows are dated from the real clock, because their age against the retention decides
    // which of them survive.
    const std::int64_t nowMs = datetime::nowMillis();
    // Sets the base for the controller's own timestamps 1 ms after the newest row, so the
    // dictation made later sorts ahead of "recent 0".
    wallMicros = nowMs * 1000 + 1000;  // the controller's records are the newest
    // 60 recent rows and 5 older than the retention.
    for (int i = 0; i < 60; ++i)
        wait(db->insertDictation(DictationItem(std::to_string(nowMs - i * 60000), "recent " + std::to_string(i),
                                               (nowMs - i * 60000) * 1000, true, 1000)));
    // These are 10 to 14 days old, beyond the 7 days kept, while the oldest of the recent rows is
    // 59 minutes old.
    for (int i = 0; i < 5; ++i) {
        const std::int64_t old = nowMs - (10 + i) * 86400000LL;
        wait(db->insertDictation(DictationItem(std::to_string(old), "old", old * 1000, true, 1000)));
    }
    ASSERT_EQ(storedCount(), 65);
    auto c = makeController();
    // Of 65 rows, 5 are pruned and 60 remain. The list takes the newest 50, "recent 0" to "recent
    // 49", while the total counts all that are still stored.
    ASSERT_EQ(c->history().size(), 50u);
    EXPECT_EQ(c->totalCount(), 60);
    EXPECT_EQ(c->history().front().text(), "recent 0");
    EXPECT_EQ(c->history().back().text(), "recent 49");
    EXPECT_EQ(storedCount(), 60);

    // reloadFromDb loads again: a dictation since makes 51 until then.
    dictate(*c, "new");
    // A new record goes to the front without pushing the oldest one out. Only the reload cuts the
    // list back to 50, and the total stays at 61 because nothing was removed from the store.
    EXPECT_EQ(c->history().size(), 51u);
    EXPECT_EQ(c->totalCount(), 61);
    auto t = c->reloadFromDb();
    EXPECT_TRUE(loop.runUntil([&] { return t.isReady(); }));
    EXPECT_EQ(c->history().size(), 50u);
    EXPECT_EQ(c->history().front().text(), "new");
    EXPECT_EQ(c->totalCount(), 61);
}

TEST_F(ControllerTest, StoreFailuresKeepWhatTheScreensShow) {
    // The database path is a folder: nothing opens, every operation fails.
    std::filesystem::create_directories(_dir.path() / "broken.db");
    db = storeAt(_dir.path() / "broken.db");
    auto c = std::make_unique<DictationController>(page, *db, options());
    EXPECT_TRUE(loop.runUntil([&] { return loggedStartingWith("[DictationController] Error loading history from DB: "); }));
    EXPECT_FALSE(c->historyLoaded());

    dictate(*c, "kept");
    EXPECT_TRUE(loop.runUntil([&] { return loggedStartingWith("[DictationController] Error saving to SQLite: "); }));
    EXPECT_EQ(c->history().size(), 1u);
    EXPECT_EQ(c->totalCount(), 1);
    loop.advance(100);
    EXPECT_EQ(pastes(), 1);  // pasted all the same

    c->deleteItem(c->history().front().id());
    EXPECT_TRUE(loop.runUntil([&] { return loggedStartingWith("[DictationController] Error deleting from SQLite: "); }));
    c->clearHistory();
    EXPECT_TRUE(loop.runUntil([&] { return loggedStartingWith("[DictationController] Error clearing SQLite: "); }));
}

TEST_F(ControllerTest, SwitchEngine) {
    auto c = makeController();
    int notified = 0;
    c->addListener([&] { ++notified; });

    // The engine already selected: nothing, not even a settings file.
    auto same = c->switchEngine(SpeechEngine::duckAi);
    ASSERT_TRUE(same.isReady());
    // Switching to the current engine returns before anything is written, loaded or announced, so
    // a repeated choice costs nothing.
    EXPECT_FALSE(settingsExist());
    EXPECT_TRUE(page.loads.empty());
    EXPECT_EQ(notified, 0);

    // While recording: the dictation is cancelled first.
    start(*c);
    // The start has notified listeners too; the count begins again so that it covers the switch
    // alone.
    notified = 0;
    auto t = c->switchEngine(SpeechEngine::mistral);
    finish(t);
    EXPECT_EQ(c->engine(), SpeechEngine::mistral);
    EXPECT_EQ(c->status(), S::idle);
    EXPECT_EQ(page.count("cancel"), 1);
    // The choice is stored under the same key and spelling that the first test reads back at
    // startup.
    EXPECT_EQ(AppStorage::getSetting("speechEngine"), std::optional<std::string>("mistral"));
    EXPECT_EQ(page.loads, std::vector<std::string>{"https://chat.mistral.ai/work"});
    EXPECT_EQ(notified, 2);  // the cancel, the switch

    // The new engine's functions are the ones installed from now on.
    page.calls.clear();
    auto inject = c->injectObserverScript();
    EXPECT_EQ(page.calls, std::vector<std::string>{"install"});

    page.browserMissing = true;
    auto back = c->switchEngine(SpeechEngine::duckAi);
    finish(back);
    // The choice stands although the page could not be loaded; the failure is only logged.
    EXPECT_EQ(c->engine(), SpeechEngine::duckAi);
    EXPECT_TRUE(loggedStartingWith("[DictationController] switchEngine error: not initialised"));
}

TEST_F(ControllerTest, LogoutClearsThePageAndLoadsItAgain) {
    auto c = makeController();
    bringTo(*c, S::recording);
    page.calls.clear();
    auto t = c->logoutEngineSession();
    finish(t);
    // The load comes last, so the page opens with the session's cookies and cache already cleared.
    // The recording status is left alone throughout.
    EXPECT_EQ(page.calls, (std::vector<std::string>{"logout", "cookies", "cache", "load"}));
    EXPECT_EQ(page.loads, std::vector<std::string>{"https://duck.ai/"});
    EXPECT_EQ(c->status(), S::recording);

    // Without a browser every step fails, and the whole still completes.
    page.browserMissing = true;
    page.calls.clear();
    auto none = c->logoutEngineSession();
    finish(none);
    // Each step's failure is absorbed on its own, so the later steps are still tried and the
    // caller's task does not fail.
    EXPECT_FALSE(none.failed());
    EXPECT_EQ(page.calls, (std::vector<std::string>{"logout", "cookies", "cache", "load"}));
}

TEST_F(ControllerTest, ListenersAreCalledRemovedAndIsolated) {
    auto c = makeController();
    int a = 0, b = 0;
    auto ida = c->addListener([&] { ++a; });
    // Placed between the other two on purpose: the third listener is reached only if the exception
    // is caught for each listener separately.
    c->addListener([&] { throw std::runtime_error("listener broke"); });
    c->addListener([&] { ++b; });
    c->clearLastTranscribedText();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(loggedStartingWith("[DictationController] Listener error: listener broke"));
    // Removal goes by the id that addListener returned. The listener that throws stays registered,
    // and b still reaches 2.
    c->removeListener(ida);
    c->notifyListeners();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(ControllerTest, DisposeInTheMiddleOfADictation) {
    auto c = makeController();
    int notified = 0;
    c->addListener([&] { ++notified; });
    start(*c);
    stop(*c);
    page.delays["reader"] = 300;
    page.editorText = "after the end";
    loop.advance(500);  // a read is waiting on the page
    // Reset before dispose, so the zero expected at the end also says that disposing notifies
    // nobody.
    notified = 0;
    c->dispose();
    EXPECT_FALSE(c->_pollRunning());
    EXPECT_EQ(page.messageSubscribers(), 0u);
    page.post(R"({"type":"TRANSCRIPT","text":"x"})", "https://duck.ai");
    // The read is due at 700 ms and the controller is destroyed at 500. The answer must then find
    // that its owner is gone and do nothing; touching the controller's members would be a use
    // after free.
    c.reset();  // the waiting read answers after the controller is gone
    loop.advance(5000);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(pastes(), 0);
}

// The page refused the microphone: the dictation ends at once, nothing is
// stored or pasted, and the error's name waits for the screen. Only the
// engine's own page, during a recording, is heard; a name that is not a
// plain word is not repeated.
TEST_F(ControllerTest, ARefusedMicrophoneEndsTheRecordingAtOnce) {
    struct Case {
        const char* what;
        S state;
        const char* origin;
        const char* name;
        std::optional<std::string> problem;  // none: the message is ignored
    };
    const Case cases[] = {
        {"blocked by the privacy switch", S::recording, "https://duck.ai", "NotAllowedError", "NotAllowedError"},
        {"no device", S::recording, "https://duck.ai", "NotFoundError", "NotFoundError"},
        {"a name that is not a word", S::recording, "https://duck.ai", "<b>x</b>", "Error"},
        {"from another origin", S::recording, "https://evil.example", "NotAllowedError", std::nullopt},
        {"while starting", S::starting, "https://duck.ai", "NotAllowedError", "NotAllowedError"},
        {"outside a recording", S::idle, "https://duck.ai", "NotAllowedError", std::nullopt},
        {"while transcribing", S::transcribing, "https://duck.ai", "NotAllowedError", std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = makeController();
        bringTo(*c, k.state);
        desk().posted.clear();
        page.calls.clear();
        const auto before = storedCount();
        Json message = Json::object();
        message["type"] = "MICROPHONE_ERROR";
        message["name"] = k.name;
        page.post(message.dump(), k.origin);
        loop.advance(10);
        EXPECT_EQ(c->microphoneProblem(), k.problem);
        if (k.problem) {
            // "Not recorded – see Quelvar", held, and the cause for the dashboard.
            EXPECT_EQ(c->status(), S::failed);
            EXPECT_EQ(hudStates(), std::vector<int>{6});
            ASSERT_TRUE(c->lastFailure().has_value());
            EXPECT_EQ(c->lastFailure()->cause, DictationCause::microphoneRefused);
            EXPECT_EQ(page.count("cancel"), 1);  // the page's voice input is ended
            EXPECT_NE(logText().find("The microphone was refused (" + *k.problem + "); the dictation ended"),
                      std::string::npos);
        } else {
            EXPECT_EQ(c->status(), k.state);
            EXPECT_TRUE(hudStates().empty());
        }
        page.recordsOnClick = true;
        EXPECT_EQ(storedCount(), before);
        EXPECT_EQ(pastes(), 0);
        c->dispose();
    }

    // Dismissed by the user, or cleared by the next transcript.
    auto c = makeController();
    start(*c);
    page.post(R"({"type":"MICROPHONE_ERROR","name":"NotAllowedError"})", "https://duck.ai");
    loop.advance(10);
    ASSERT_TRUE(c->microphoneProblem());
    c->dismissMicrophoneProblem();
    EXPECT_FALSE(c->microphoneProblem());
    start(*c);
    page.post(R"({"type":"MICROPHONE_ERROR","name":"NotAllowedError"})", "https://duck.ai");
    loop.advance(10);
    ASSERT_TRUE(c->microphoneProblem());
    dictate(*c, "it works again");
    EXPECT_FALSE(c->microphoneProblem());
}

}  // namespace
}  // namespace quelvar::testing
