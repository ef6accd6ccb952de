// The dashboard's logic: today's figures, key hints and titles by trigger
// mode and state, the canvas chip and body, the pad badge, and the copy,
// reload and engine actions on the virtual clock.
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "dictation_test_support.h"
#include "support/time_zone.h"
#include "components/app_top_bar.h"
#include "views/dashboard_view.h"

namespace quelvar::testing {
namespace {

using S = DictationStatus;
using M = HotkeyTriggerMode;

// Turns a wall-clock time into microseconds since 1970 in the process's current zone. A test that
// overrides the zone must do so before calling this.
std::int64_t local(std::int64_t y, int mo, int d, int h, int mi, int s = 0, int us = 0) {
    return datetime::fromLocal(CivilTime{y, mo, d, h, mi, s, us});
}
// `at` is in microseconds, as local() returns it, while the duration is in milliseconds.
DictationItem item(const std::string& id, const std::string& text, std::int64_t at, std::int64_t durationMs) {
    return DictationItem(id, text, at, true, durationMs);
}

TEST(DashboardFigures, TodayStartsJustAfterLocalMidnight) {
    if (!TimeZoneOverride::supported()) GTEST_SKIP() << "needs a chosen time zone";
    TimeZoneOverride zone("Europe/Berlin");
    // Only 17 hours have passed since midnight, because the hour from 2:00 was skipped. Taking 18
    // hours off `now` would reach 23:00 of the day before and wrongly count item "e" at 23:59.
    const std::int64_t now = local(2025, 3, 30, 18, 0);  // the day clocks go forward
    const std::vector<DictationItem> history = {
        item("a", "one two three four", local(2025, 3, 30, 0, 0, 0, 1), 2000),   // a microsecond after: today (120 wpm)
        item("b", "five six", local(2025, 3, 30, 12, 0), 1000),                  // today (120 wpm)
        item("c", "seven eight nine", local(2025, 3, 30, 9, 0), 3000),           // today (60 wpm)
        item("d", "not today at all", local(2025, 3, 30, 0, 0, 0, 0), 1000),     // exactly midnight: not today
        item("e", "yesterday evening", local(2025, 3, 29, 23, 59), 1000),
    };
    // The figures are 3 dictations, 4 + 2 + 3 = 9 words, and the mean of the speeds, (120 + 120 +
    // 60) / 3 = 100. Dividing all words by the total time would give 90.
    EXPECT_EQ(todayFigures(history, now), (TodayFigures{3, 9, 100}));
    // With nothing from today the mean has no divisor, and the speed has to come out as 0.
    EXPECT_EQ(todayFigures({}, now), (TodayFigures{0, 0, 0}));
    // The mean rounds halves away from zero: (100 + 101) / 2 = 100.5 -> 101.
    std::string hundred;
    // The text ends in a space, which must not count as another word. At 60 seconds each, the two
    // items then run at exactly 100 and 101 words a minute.
    for (int i = 0; i < 100; ++i) hundred += "w ";
    const std::vector<DictationItem> halves = {item("x", hundred, local(2025, 3, 30, 10, 0), 60000),
                                               item("y", hundred + "w", local(2025, 3, 30, 11, 0), 60000)};
    EXPECT_EQ(todayFigures(halves, now).speed, 101);
}

TEST(DashboardTexts, KeyHintsAndTitlesByTriggerModeAndState) {
    struct Row { M mode; bool rec; const char* subtitle; std::string row; };
    // Key caps in brackets.
    const Row rows[] = {
        {M::f8Only, false, "Press F8 anywhere in Windows, or click the microphone to dictate.",
         "Shortcut key: [F8] anywhere in Windows"},
        {M::f8Only, true, "Speak naturally. Press F8 again to finish and paste.", "Press [F8] to finish & paste"},
        {M::capsLockOnly, false, "Hold Caps Lock to talk, or double-tap to lock hands-free.",
         "Hold [Caps Lock] or double-tap [Caps Lock] to lock"},
        {M::capsLockOnly, true, "Speak naturally. Release Caps Lock, or tap it again to finish.",
         "Release [Caps Lock] or press [Caps Lock] to finish"},
        {M::both, false, "Use Caps Lock or F8 in any app, or click the microphone.",
         "Hold or double-tap [Caps Lock] or press [F8]"},
        {M::both, true, "Speak naturally. Release Caps Lock, or press F8 to finish.",
         "Release [Caps Lock] or press [F8] to finish"},
    };
    for (const Row& r : rows) {
        const KeyHints h = keyHints(r.mode, r.rec);
        EXPECT_EQ(h.subtitle, r.subtitle);
        std::string joined;
        for (const HintPart& p : h.row) joined += p.isKey ? "[" + p.text + "]" : p.text;
        EXPECT_EQ(joined, r.row);
    }
    EXPECT_EQ(heroTitle(true), "Listening\xE2\x80\xA6");
    EXPECT_EQ(heroTitle(false), "Ready to dictate");
    // "Ready to dictate" only while the engine is ready.
    EXPECT_EQ(heroTitle(false, EngineState::signInNeeded), "Sign in needed \xE2\x80\x93 open Engine Login / Setup");
    EXPECT_EQ(heroTitle(false, EngineState::lost), "Engine page not loaded");
}

TEST(DashboardTexts, CanvasChipBodyAndPadBadge) {
    struct Row { S status; std::string last; const char* chip; ChipTone tone; CanvasBody body; };
    const Row rows[] = {
        {S::recording, "old text", "Listening\xE2\x80\xA6", ChipTone::accent, CanvasBody::listening},
        {S::transcribing, "", "Transcribing\xE2\x80\xA6", ChipTone::info, CanvasBody::transcribing},
        {S::pasted, "  hello  ", "Engine ready", ChipTone::success, CanvasBody::pad},
        {S::error, "", "Engine ready", ChipTone::success, CanvasBody::idle},
        {S::idle, " \n\t ", "Engine ready", ChipTone::success, CanvasBody::idle},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(statusChip(r.status).label, r.chip);
        EXPECT_EQ(statusChip(r.status).tone, r.tone);
        EXPECT_EQ(canvasBody(r.status, r.last), r.body);
    }
    // A refused microphone shows its notice once the dictation has ended.
    EXPECT_EQ(canvasBody(S::idle, "old text", "NotAllowedError"), CanvasBody::microphone);
    EXPECT_EQ(canvasBody(S::recording, "", "NotAllowedError"), CanvasBody::listening);
    EXPECT_EQ(microphoneNotice("NotAllowedError").title, "Windows is blocking the microphone");
    EXPECT_EQ(microphoneNotice("Error").title, "Windows is blocking the microphone");
    EXPECT_EQ(microphoneNotice("NotFoundError").title, "No microphone found");
    EXPECT_EQ(microphoneNotice("NotReadableError").title, "The microphone could not be started");
    // While the engine is not ready the chip says so, whatever the dictation.
    for (S status : {S::idle, S::recording, S::error}) {
        EXPECT_EQ(statusChip(status, EngineState::starting).label, "Engine Starting\xE2\x80\xA6");
        // The chip, the top bar and the hero give the same words.
        const std::pair<EngineState, const char*> failures[] = {
            {EngineState::signInNeeded, "Sign in needed \xE2\x80\x93 open Engine Login / Setup"},
            {EngineState::voiceInputMissing,
             "Voice input not found on the page \xE2\x80\x93 try Retry or the other engine"},
            {EngineState::lost, "Engine page not loaded"},
            {EngineState::unavailable, "Engine page not loaded"},
        };
        for (const auto& [engine, text] : failures) {
            EXPECT_EQ(statusChip(status, engine).label, text);
            EXPECT_EQ(statusChip(status, engine).tone, ChipTone::danger);
            EXPECT_EQ(statusPillText(false, HotkeyTriggerMode::both, engine), text);
            EXPECT_EQ(heroTitle(false, engine), text);
        }
    }
    // A dictation that ended with a cause shows it, except the microphone's own notice.
    EXPECT_EQ(canvasBody(S::idle, "old", std::nullopt, DictationCause::signInNeeded), CanvasBody::failure);
    EXPECT_EQ(canvasBody(S::failed, "", std::nullopt, DictationCause::nothingRecognised), CanvasBody::failure);
    EXPECT_EQ(canvasBody(S::recording, "", std::nullopt, DictationCause::signInNeeded), CanvasBody::listening);
    EXPECT_EQ(canvasBody(S::idle, "", "NotAllowedError", DictationCause::microphoneRefused), CanvasBody::microphone);
    // The voice card shows the engine's page in every state that has one.
    const std::pair<EngineState, EngineLayer> layers[] = {
        {EngineState::starting, EngineLayer::connecting},   {EngineState::ready, EngineLayer::page},
        {EngineState::signInNeeded, EngineLayer::page},     {EngineState::voiceInputMissing, EngineLayer::page},
        {EngineState::lost, EngineLayer::page},             {EngineState::unavailable, EngineLayer::notice},
    };
    for (const auto& [engine, layer] : layers) EXPECT_EQ(engineLayer(engine), layer) << engineStateName(engine);
    EXPECT_EQ(padBadge("Hello  there\nworld"), "3 words \xE2\x80\xA2 18 chars");
    // An emoji is no word; it is two UTF-16 characters.
    EXPECT_EQ(padBadge("\xF0\x9F\x8E\x89 done"), "1 words \xE2\x80\xA2 7 chars");
}

class DashboardStateTest : public DictationTest {
public:
    std::vector<std::string> toasts, clipboard;
    std::unique_ptr<DashboardViewState> open(DictationController* c) {
        PageContext context;
        context.controller = c;
        context.loop = &loop;
        context.onToast = [this](const std::string& m) { toasts.push_back(m); };
        DashboardViewState::Options o;
        o.setClipboard = [this](const std::string& t) { clipboard.push_back(t); };
        return std::make_unique<DashboardViewState>(std::move(context), std::move(o));
    }
};

TEST_F(DashboardStateTest, CopyMarksLast1400MsFromTheFirstCopy) {
    auto v = open(nullptr);
    const DictationItem a = item("a", "first", 0, 1000);
    v->_copyItem(a);
    EXPECT_TRUE(v->copied("a"));
    loop.advance(1000);
    // The second copy reaches the clipboard and shows a toast but does not restart the timer. The
    // mark ends at 1000 + 399 + 1 = 1400 ms; a restarted timer would keep it until 2400.
    v->_copyItem(a);  // again within 1400 ms
    loop.advance(399);
    EXPECT_TRUE(v->copied("a"));
    loop.advance(1);  // 1400 ms after the first copy
    EXPECT_FALSE(v->copied("a"));
    EXPECT_EQ(clipboard, (std::vector<std::string>{"first", "first"}));
    EXPECT_EQ(toasts, (std::vector<std::string>{"Copied to clipboard", "Copied to clipboard"}));

    v->_copyPadText("");  // nothing to copy
    EXPECT_FALSE(v->padCopied());
    v->_copyPadText("pad text");
    EXPECT_TRUE(v->padCopied());
    loop.advance(1400);
    EXPECT_FALSE(v->padCopied());

    v->_copyItem(a);
    // The timer of the last copy is still pending here. Advancing past 1400 ms would run a
    // callback on a destroyed view if the view did not cancel or guard it.
    v.reset();  // the page left: its timers change nothing
    loop.advance(2000);
}

TEST_F(DashboardStateTest, RevealHideAndClearThePad) {
    auto c = makeController();
    auto v = open(c.get());
    EXPECT_TRUE(v->engineHidden());
    v->_revealEngine();
    EXPECT_FALSE(v->engineHidden());
    EXPECT_TRUE(toasts.empty());
    v->_hideEngine();
    EXPECT_TRUE(v->engineHidden());
    v->_clearPad();
    // Revealing the engine adds no toast, so the list holds just those from hiding it and from
    // clearing the pad.
    EXPECT_EQ(toasts, (std::vector<std::string>{"Speech Engine locked in background", "Dictation pad cleared"}));
    EXPECT_EQ(c->lastTranscribedText(), "");
}

TEST_F(DashboardStateTest, ReloadRunsOnceAtATimeAndEngineSwitchToasts) {
    auto c = makeController();
    auto v = open(c.get());
    auto first = v->_handleReloadVoiceCanvas();
    // The first reload is still waiting on the loop, so this call returns a finished task and
    // leaves the running one alone.
    auto second = v->_handleReloadVoiceCanvas();  // pressed again quickly: ignored
    EXPECT_TRUE(v->isReloading());
    EXPECT_TRUE(second.isReady());
    finish(first);
    EXPECT_FALSE(v->isReloading());
    // One page reload and one pair of toasts show that the second press had no effect of its own.
    EXPECT_EQ(page.reloads, 1);
    EXPECT_EQ(toasts, (std::vector<std::string>{"Reloading Voice Canvas...", "Voice Canvas reloaded"}));

    toasts.clear();
    auto same = v->_onEngineSelected(c->engine());  // the engine already selected: nothing
    finish(same);
    auto none = v->_onEngineSelected(std::nullopt);
    finish(none);
    EXPECT_TRUE(toasts.empty());
    // This needs a controller that starts on an engine other than mistral, since choosing the
    // current one shows no toast.
    auto other = v->_onEngineSelected(SpeechEngine::mistral);
    finish(other);
    EXPECT_EQ(c->engine(), SpeechEngine::mistral);
    EXPECT_EQ(toasts, (std::vector<std::string>{"Switched to " + std::string(SpeechEngine::mistral.displayName())}));
}

}  // namespace
}  // namespace quelvar::testing
