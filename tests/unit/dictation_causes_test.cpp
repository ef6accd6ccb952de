// What each kind of uncooperative engine page makes of a dictation: the
// bar's states in order, the cause the user is told, and whether anything
// was pasted or stored. One table, on the scripted page and the virtual clock.
#include <gtest/gtest.h>

#include "browser/engine_pages.h"
#include "browser/page_scripts.h"
#include "dictation_test_support.h"

namespace quelvar::testing {
namespace {

using S = DictationStatus;
using C = DictationCause;

// The first test drives a fresh controller, store and fake page through a whole dictation for each
// row, with the misbehaviour set as flags on the page, and compares the outcome the user would
// see. Two shorter tests cover starts that end early, by a failing health check or by a stop that
// comes too soon. The last two need no controller: they hold the table of causes and the generated
// install scripts to their expected wording. Time is the loop's virtual clock, so delays, polls
// and holds pass only when a test advances it.
class CausesTest : public DictationTest {};

TEST_F(CausesTest, EachPageCaseGivesItsBarStatesCauseAndRecord) {
    // In bar, 5 is starting, 1 listening, 2 transcribing, 3 pasted, 6 not recorded, 7 nothing
    // recognised and 0 hidden. A row that ends in 6 never reaches its afterStop, because the start
    // itself failed.
    struct Case {
        const char* page;
        std::function<void(FakePage&)> set;
        std::function<void(FakePage&)> afterStop;  // what the page does once stopped
        std::vector<int> bar;                      // every state, once the dust settled
        C cause;
        int stored;
        int pasted;
    };
    auto text = [](const char* t) { return [t](FakePage& p) { p.editorText = t; }; };
    auto nothing = [](FakePage&) {};
    const Case cases[] = {
        {"records at once", nothing, text("words"), {5, 1, 2, 3, 0}, C::none, 1, 1},
        {"records 2 s after the click", [](FakePage& p) { p.recordingDelay = 2000; }, text("words"),
         {5, 1, 2, 3, 0}, C::none, 1, 1},
        {"a voice button under another name (the fallback)",
         [](FakePage& p) {
             p.hasVoiceButton = false;
             p.fallbackClicks = true;
         },
         text("words"), {5, 1, 2, 3, 0}, C::none, 1, 1},
        {"records where the watch cannot see, its stop control appears",
         [](FakePage& p) {
             // With recordsOnClick off and nothing else set, the start ends as
             // recordingDidNotBegin, as a later row shows. Here the stop control is the sign that
             // lets it go on to listening.
             p.recordsOnClick = false;
             p.recordsHidden = true;
             p.stopAppearsOnRecording = true;
         },
         text("words"), {5, 1, 2, 3, 0}, C::none, 1, 1},
        {"signed out", [](FakePage& p) { p.signedOut = true; }, nothing, {5, 6, 0}, C::signInNeeded, 0, 0},
        {"no voice button", [](FakePage& p) { p.hasVoiceButton = false; }, nothing, {5, 6, 0},
         C::voiceButtonMissing, 0, 0},
        {"page functions missing", [](FakePage& p) { p.functionsInstalled = false; }, nothing, {5, 6, 0},
         C::pageNotLoaded, 0, 0},
        {"getUserMedia never resolves", [](FakePage& p) { p.recordsOnClick = false; }, nothing, {5, 6, 0},
         C::recordingDidNotBegin, 0, 0},
        {"an error alert instead of recording",
         [](FakePage& p) {
             // The alert changes the cause from recordingDidNotBegin to pageError. The same alert
             // after a stop keeps that cause but shows 7 instead of 6.
             p.recordsOnClick = false;
             p.showsError = true;
         },
         nothing, {5, 6, 0}, C::pageError, 0, 0},
        {"a stop that yields no text", nothing, nothing, {5, 1, 2, 7, 0}, C::nothingRecognised, 0, 0},
        {"an error alert after the stop", nothing, [](FakePage& p) { p.showsError = true; }, {5, 1, 2, 7, 0},
         C::pageError, 0, 0},
        {"no stop button", [](FakePage& p) { p.stopButtonMissing = true; }, nothing, {5, 1, 2, 7, 0},
         C::stopButtonMissing, 0, 0},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.page);
        desk().posted.clear();
        desk().keyEvents.clear();
        // This page hides the fixture's own, so no flag leaks into the next row. It is declared
        // before the controller, which refers to it and so must be destroyed first.
        auto pagePtr = std::make_unique<FakePage>(loop);
        FakePage& page = *pagePtr;
        // A numbered database for each row starts empty, which lets k.stored be a plain total
        // rather than a difference.
        auto store = storeAt(_dir.path() / ("case" + std::to_string(++n) + ".db"));
        k.set(page);
        auto c = std::make_unique<DictationController>(page, *store, options());
        ASSERT_TRUE(loop.runUntil([&] { return c->historyLoaded(); }));
        auto storedCount = [&] { return stored(store->getTotalCount()); };
        const Millis pressed = loop.now();
        std::optional<Millis> listeningAt;
        c->addListener([&] {
            // Only the first change to recording is kept; later notifications must not move the
            // time.
            if (c->status() == S::recording && !listeningAt) listeningAt = loop.now();
        });
        auto t = c->startRecording();
        // "Starting..." is on the bar before the page was asked anything.
        ASSERT_FALSE(hudStates().empty());
        EXPECT_EQ(hudStates().front(), 5);
        finish(t, 10000);
        if (t.get()) {
            if (page.recordingDelay > 0) {
                ASSERT_TRUE(listeningAt.has_value());
                // The virtual clock makes this exact: with a delay of 2000, listening must show
                // 2000 ms after the press, neither sooner nor later.
                EXPECT_EQ(*listeningAt - pressed, page.recordingDelay);  // never before the page records
            }
            loop.advance(1000);
            stop(*c);
            // The page changes only after the stop, so the text or alert can't be mistaken for
            // something that was there during the recording.
            k.afterStop(page);
            // This spans the whole poll, 30 attempts 400 ms apart or 12 s, so a page that never
            // gives text reaches nothingRecognised.
            loop.advance(DictationController::kTranscriptPollMs * DictationController::kTranscriptPollAttempts);
        }
        // Longer than the 2 s hold of "Pasted" and the 3 s hold of a failure, so the closing 0 is
        // on the bar and the status is idle again.
        loop.advance(5000);
        EXPECT_EQ(hudStates(), k.bar);
        EXPECT_EQ(c->status(), S::idle);
        if (k.cause == C::none) {
            EXPECT_FALSE(c->lastFailure().has_value());
        } else {
            ASSERT_TRUE(c->lastFailure().has_value());
            EXPECT_EQ(c->lastFailure()->cause, k.cause);
            EXPECT_NE(logText().find(std::string("ended: ") + std::string(toString(k.cause))), std::string::npos);
        }
        EXPECT_EQ(storedCount(), k.stored);
        EXPECT_EQ(pastes(), k.pasted);
        c->dispose();
    }
}

// A start while the engine's health check fails ends at once with its cause,
// without asking the page anything.
TEST_F(CausesTest, AFailingHealthCheckEndsTheStartAtOnce) {
    auto o = options();
    DictationCause problem = C::signInNeeded;
    // The check reads the local variable by reference, so the test can later turn it healthy for
    // the same controller.
    o.engineProblem = [&] { return problem; };
    auto c = std::make_unique<DictationController>(page, *db, o);
    ASSERT_TRUE(loop.runUntil([&] { return c->historyLoaded(); }));
    auto t = c->startRecording();
    // Ready without the loop being advanced: the refusal is decided inside the call itself.
    ASSERT_TRUE(t.isReady());
    EXPECT_FALSE(t.get());
    EXPECT_EQ(c->status(), S::failed);
    EXPECT_EQ(c->lastFailure()->cause, C::signInNeeded);
    EXPECT_EQ(page.count("start"), 0);
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 6}));
    problem = C::none;
    loop.advance(DictationController::kFailedHoldMs);
    // Once the failure's hold has passed, the same controller can start, which shows that the
    // check is asked again rather than remembered.
    start(*c);
}

// A release of the key before the page listened gives the start up: nothing
// was said into a live microphone.
TEST_F(CausesTest, AStopWhileStartingGivesTheStartUp) {
    auto c = makeController();
    page.recordingDelay = 2000;
    auto t = c->startRecording();
    loop.advance(500);
    ASSERT_EQ(c->status(), S::starting);
    auto s = c->stopRecordingAndTranscribe();
    finish(s);
    finish(t);
    EXPECT_FALSE(t.get());
    EXPECT_EQ(c->status(), S::idle);
    // Giving up is not a failure, so the bar goes from starting straight to hidden, with neither 1
    // nor 6 between.
    EXPECT_EQ(hudStates(), (std::vector<int>{5, 0}));
    // Goes well past the 2000 ms at which the page would have begun recording; that late moment
    // must not bring the dictation back.
    loop.advance(5000);
    EXPECT_EQ(c->status(), S::idle);
}

// Every cause has its sentence and one action; the bar says "Not recorded"
// for the causes before a recording and "Nothing recognised" after.
TEST(DictationCauses, EachCauseHasItsSentenceActionAndBar) {
    struct Case {
        C cause;
        const char* action;
        bool before;
    };
    // pageError can strike on either side of a recording. Its flag is false, yet a start that it
    // ends shows 6 in the first table, so the flag alone does not settle the bar.
    const Case cases[] = {
        {C::pageNotLoaded, "Retry", true},
        {C::signInNeeded, "Engine Login / Setup", true},
        {C::voiceButtonMissing, "Try the other engine", true},
        {C::microphoneRefused, "Open microphone settings", true},
        {C::recordingDidNotBegin, "Retry", true},
        {C::stopButtonMissing, "Try the other engine", false},
        {C::pageError, "Retry", false},
        {C::nothingRecognised, "Retry", false},
    };
    for (const auto& k : cases) {
        const CauseInfo& info = causeInfo(k.cause);
        SCOPED_TRACE(std::string(info.name));
        EXPECT_EQ(actionLabel(info.action), k.action);
        EXPECT_EQ(info.beforeRecording, k.before);
        EXPECT_FALSE(info.sentence.empty());
        EXPECT_FALSE(info.element.empty());
        // The toast is put together from the table, for example "Nothing was recognised. – Retry",
        // so rewording a sentence or an action changes it too.
        EXPECT_EQ(causeToast(k.cause), std::string(info.sentence) + " \u2013 " + k.action);
    }
    EXPECT_EQ(causeInfo(C::nothingRecognised).sentence, "Nothing was recognised.");
}

// The install scripts carry each engine's table, today's names first.
TEST(EnginePages, TheInstallScriptsAreMadeFromTheTable) {
    // Only the first name of each list is pinned; names after it can change without touching this
    // test.
    EXPECT_EQ(enginePage(SpeechEngine::duckAi).voice.front(), "Dictate");
    EXPECT_EQ(enginePage(SpeechEngine::duckAi).stop.front(), "Transcribe");
    EXPECT_EQ(enginePage(SpeechEngine::duckAi).cancel.front(), "Cancel dictation");
    EXPECT_EQ(enginePage(SpeechEngine::mistral).voice.front(), "Voice Mode");
    EXPECT_EQ(enginePage(SpeechEngine::mistral).stop.front(), "Insert transcription");
    EXPECT_EQ(enginePage(SpeechEngine::mistral).cancel.front(), "Cancel audio message");
    for (auto engine : SpeechEngine::values()) {
        // Every engine but mistral is compared with the duckAi script, so a further engine needs
        // its own branch here.
        const std::string script = engine == SpeechEngine::mistral ? page_scripts::mistralInstall()
                                                                   : page_scripts::duckAiInstall();
        EXPECT_EQ(script.find("/*ENGINE_PAGE*/"), std::string::npos);
        // The match is on exact text, so the script must carry the table as the same compact JSON
        // that dump() gives, with this variable name and spacing.
        EXPECT_NE(script.find("var PAGE = " + enginePageJson(enginePage(engine)).dump() + ";"), std::string::npos);
    }
}

}  // namespace
}  // namespace quelvar::testing
