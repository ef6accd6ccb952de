// The hotkey engine's gestures, driven tick by tick on the virtual clock.
#include <gtest/gtest.h>

#include <sstream>

#include "support/desktop_fixture.h"

namespace quelvar::testing {
namespace {

using platform::kVkCapital;
using platform::kVkF8;
constexpr std::uint8_t kScanCapital = 0x3A;  // the stand-in layout's Caps Lock

class HotkeyTest : public DesktopTest {
protected:
    std::vector<std::string> events;
    size_t seenKeyEvents = 0;

    HotkeyService::Callback onStart = [this] { events.push_back("start@" + std::to_string(loop.now())); };
    HotkeyService::Callback onStop = [this] { events.push_back("stop@" + std::to_string(loop.now())); };
    HotkeyService::Callback onToggle = [this] { events.push_back("toggle@" + std::to_string(loop.now())); };
    HotkeyService::Callback onCancel = [this] { events.push_back("cancel@" + std::to_string(loop.now())); };

    // The gestures a timeline drives directly (pure steps), from the defaults.
    HotkeyGestures gestures;
    // Or the service's poll tick: it reads the keys from the stand-in desktop.
    bool throughService = false;

    // Appends the synthetic key events sent since the last call: a Caps Lock
    // press + release pair reads "capsoff@t", anything else "key(vk,flags)@t".
    void collectKeyEvents() {
        const auto& sent = desk().keyEvents;
        while (seenKeyEvents < sent.size()) {
            const auto& e = sent[seenKeyEvents];
            if (e.vk == kVkCapital && e.flags == 0 && seenKeyEvents + 1 < sent.size() &&
                sent[seenKeyEvents + 1].vk == kVkCapital && sent[seenKeyEvents + 1].flags == platform::kKeyEventKeyUp &&
                e.scan == kScanCapital && e.extra == 0) {
                events.push_back("capsoff@" + std::to_string(e.at));
                seenKeyEvents += 2;
            } else {
                events.push_back("key(" + std::to_string(e.vk) + "," + std::to_string(e.flags) + ")@" +
                                 std::to_string(e.at));
                ++seenKeyEvents;
            }
        }
    }

    // One step of the gestures with the keys as the desktop holds them; its
    // actions are carried out in order, the light correction by the
    // service's own call.
    void stepGestures() {
        // F8's "went down since the last read" bit is read once, as
        // GetAsyncKeyState does.
        auto readSince = [this](int vk) {
            auto& state = desk().asyncKeyState[vk];
            const bool since = (state & platform::kPressedSinceBit) != 0;
            state = static_cast<std::int16_t>(state & ~platform::kPressedSinceBit);
            return since;
        };
        HotkeyKeys keys;
        keys.f8Down = desk().isDown(kVkF8);
        keys.capsDown = desk().isDown(kVkCapital);
        keys.f8PressedSinceLastRead = readSince(kVkF8);
        keys.capsPressedSinceLastRead = readSince(kVkCapital);
        // The custom trigger: its key, with its modifiers held (either side).
        const HotkeyTrigger& custom = gestures.customTrigger();
        if (gestures.watchesCustom()) {
            bool modifiers = true;
            const std::pair<std::uint8_t, std::array<int, 2>> sides[] = {
                {kModCtrl, {0xA2, 0xA3}}, {kModAlt, {0xA4, 0xA5}}, {kModShift, {0xA0, 0xA1}}, {kModWin, {0x5B, 0x5C}}};
            for (const auto& [bit, keysOfBit] : sides) {
                if ((custom.modifiers & bit) && !desk().isDown(keysOfBit[0]) && !desk().isDown(keysOfBit[1]))
                    modifiers = false;
            }
            keys.customDown = modifiers && desk().isDown(custom.vk);
            keys.customPressedSinceLastRead = modifiers && readSince(custom.vk);
        }
        const bool holdDown = gestures.watchesCustom() ? keys.customDown : keys.capsDown;
        if (holdDown || gestures.holdKeyDown()) {
            const HotkeyTrigger holdKey = gestures.watchesCustom() ? custom : HotkeyTrigger{0, kVkCapital};
            for (int vk = 0x08; vk < 0xFF; ++vk) {
                if (interruptsTrigger(holdKey, vk, gestures.watchesF8() ? kVkF8 : 0) && desk().isDown(vk))
                    keys.otherKeyDown = true;
            }
        }
        for (HotkeyAction action : gestures.step(keys, loop.now())) {
            switch (action) {
                case HotkeyAction::start: onStart(); break;
                case HotkeyAction::stop: onStop(); break;
                case HotkeyAction::toggle: onToggle(); break;
                case HotkeyAction::cancel: onCancel(); break;
                case HotkeyAction::capsLockOff:
                    if (HotkeyService::ensureCapsLockOff()) gestures.capsCorrectionSent();
                    break;
            }
        }
    }

    void tickAt(Millis at) {
        loop.advance(at - loop.now());
        if (throughService) HotkeyService::_pollAt(loop.now(), {onStart, onStop, onToggle, {}, onCancel, {}});
        else stepGestures();
        collectKeyEvents();
    }

    int pendingTaps() const { return throughService ? HotkeyService::gestures().pendingTaps() : gestures.pendingTaps(); }

    // Runs a timeline. Tokens: letters then a time, e.g. "C0 c219 .400 CF500":
    //   C/c  Caps Lock physically pressed/released,  F/f  the same for F8,
    //   R/r Right Ctrl, Q/q Left Ctrl, W/w Left Alt, S/s Space, X/x mouse X1,
    //   N/n F9, P/p Right Alt, A/a the letter A (another key);
    //   .    nothing changes;  then one poll tick at that time.
    //   K:Ctrl+Alt+Space sets the custom trigger ("_" for a space), M3
    //   picks the custom mode (no tick).
    //   M0/M1/M2 pick both/f8Only/capsLockOnly as the settings screen does
    //   (no tick);  T250 assigns the double-tap threshold (no tick);
    //   L  the Caps Lock light is on (no tick).
    void run(const std::string& script) {
        std::istringstream in(script);
        std::string token;
        while (in >> token) {
            if (token[0] == 'M') {
                const auto mode = static_cast<HotkeyTriggerMode>(std::stoi(token.substr(1)));
                if (throughService) HotkeyService::applyTriggerMode(mode);
                else gestures.setMode(mode);
                continue;
            }
            if (token == "L") {  // the light is on (set before the gesture; no tick)
                desk().setCapsLockLight(true);
                continue;
            }
            if (token.rfind("K:", 0) == 0) {  // the custom trigger, "_" for a space ("K:Right_Ctrl")
                std::string text = token.substr(2);
                for (char& ch : text) ch = ch == '_' ? ' ' : ch;
                const auto trigger = HotkeyTrigger::parse(text);
                ASSERT_TRUE(trigger) << text;
                if (throughService) HotkeyService::applyCustomTrigger(*trigger);
                else gestures.setCustomTrigger(*trigger);
                continue;
            }
            if (token[0] == 'T') {
                const Millis ms = std::stoll(token.substr(1));
                if (throughService) HotkeyService::setDoubleTapThreshold(ms);
                else gestures.setDoubleTapThreshold(ms);
                continue;
            }
            size_t i = 0;
            for (; i < token.size() && !std::isdigit(static_cast<unsigned char>(token[i])); ++i) {
                switch (token[i]) {
                    case 'C': desk().press(kVkCapital); break;
                    case 'c': desk().release(kVkCapital); break;
                    case 'F': desk().press(kVkF8); break;
                    case 'f': desk().release(kVkF8); break;
                    case 'R': desk().press(platform::kVkRightControl); break;
                    case 'r': desk().release(platform::kVkRightControl); break;
                    case 'Q': desk().press(platform::kVkLeftControl); break;
                    case 'q': desk().release(platform::kVkLeftControl); break;
                    case 'W': desk().press(platform::kVkLeftAlt); break;
                    case 'w': desk().release(platform::kVkLeftAlt); break;
                    case 'S': desk().press(kVkSpace); break;
                    case 's': desk().release(kVkSpace); break;
                    case 'X': desk().press(kVkMouseX1); break;
                    case 'x': desk().release(kVkMouseX1); break;
                    case 'N': desk().press(0x78); break;  // F9
                    case 'n': desk().release(0x78); break;
                    case 'A': desk().press('A'); break;  // a letter: another key
                    case 'a': desk().release('A'); break;
                    case 'P': desk().press(platform::kVkRightAlt); break;
                    case 'p': desk().release(platform::kVkRightAlt); break;
                    case '.': break;
                    default: FAIL() << "bad token " << token;
                }
            }
            tickAt(std::stoll(token.substr(i)));
        }
    }

    std::string joined() const {
        std::string out;
        for (const auto& e : events) out += (out.empty() ? "" : " ") + e;
        return out;
    }

    // The service's poll, from the defaults (both keys, 400 ms).
    void useService() {
        throughService = true;
        HotkeyService::applyTriggerMode(HotkeyTriggerMode::both);
        HotkeyService::setDoubleTapThreshold(400);
    }
};

struct GestureCase {
    const char* name;
    const char* script;
    const char* expected;  // callbacks and synthetic keys, in order
    bool lightOn;          // Caps Lock light at the end
    int tapCount;          // pending-tap counter at the end
};

const GestureCase kGestures[] = {
    // Hold to talk.
    {"hold219IsATap", "C0 .219 c219", "", true, 1},
    // The light is put out at the release: a synthetic release while the key
    // is held would report it up and end the hold at the next tick.
    {"hold220Starts", "C0 .219 .220 .300 c320", "start@220 stop@320 capsoff@320", false, 0},
    {"holdStartsOnce", "C0 .220 .240 .260 .400 c420", "start@220 stop@420 capsoff@420", false, 0},
    {"longPressIsNoFirstTap", "C0 .220 c300 C400", "start@220 stop@300 capsoff@300", true, 1},
    // Double-tap window: from the first release to the second press.
    {"gap399Locks", "C0 c100 C499 c560", "start@499", false, 2},
    {"gap400IsANewFirstTap", "C0 c100 C500 c560", "", false, 1},
    {"gap400ThenHoldIsHoldToTalk", "C0 c100 C500 .720 c800", "start@720 stop@800", false, 0},
    {"pendingTapKeptAtExactly400", "C0 c100 .500", "", true, 1},
    {"pendingTapExpiresPast400", "C0 c100 .501", "", true, 0},
    {"expiredTapIsNotDouble", "C0 c100 .520 C540 c560", "", false, 1},
    {"fast250Locks249", "T250 C0 c100 C349", "start@349", false, 2},
    {"fast250Rejects250", "T250 C0 c100 C350", "", false, 1},
    {"fast250Rejects400", "T250 C0 c100 .351 C499", "", false, 1},
    {"relaxed600Locks599", "T600 C0 c100 .500 C699", "start@699", false, 2},
    {"relaxed600Rejects600", "T600 C0 c100 C700", "", false, 1},
    {"tapAfterPressWindowIsPressToRelease", "C0 .200 c210 C600", "start@600", false, 2},
    // Hands-free.
    {"handsFreeStopsAtThePress", "C0 c50 C100 c150 C400", "start@100 stop@400", true, 0},
    {"handsFreeStopPressReleasedEarlyDoesNothing", "C0 c50 C100 c150 C400 c450 .1000",
     "start@100 stop@400 capsoff@450", false, 0},
    {"handsFreeStopPressHeldStartsHold", "C0 c50 C100 c150 C400 .620 c700",
     "start@100 stop@400 start@620 stop@700 capsoff@700", false, 0},
    {"secondPressHeldIsNoHold", "C0 c50 C100 .400 .600 c700", "start@100", false, 2},
    {"secondReleaseSwitchesLightOff", "C0 c50 C100 c150", "start@100", false, 2},
    // A tap that begins and ends between two ticks (a busy thread, a quick
    // finger) is seen at the next tick as a press and a release.
    {"handsFreeStoppedByATapBetweenTicks", "C0 c50 C100 c150 .400 Cc420 .440", "start@100 stop@420 capsoff@420",
     false, 0},
    {"firstTapBetweenTicks", ".0 Cc20 C100 c150", "start@100", false, 2},
    {"doubleTapWithBothTapsBetweenTicks", ".0 Cc20 Cc40 .60", "start@40", false, 2},
    {"tapBetweenTicksIsAPendingTap", ".0 Cc20 .40", "", true, 1},
    {"tapBeforeTheFirstTickIsNotSeen", "Cc0 .20", "", true, 0},
    // The light correction's own synthetic press is not a tap.
    {"correctionAfterHandsFreeStartIsNoStop", "L C0 c50 C100 c150 .170 .190 .400", "start@100 capsoff@150", false, 2},
    {"correctionAfterHoldIsNoFirstTap", "C0 .220 c300 .320 C400 .620 c700",
     "start@220 stop@300 capsoff@300 start@620 stop@700 capsoff@700", false, 0},
    // F8.
    {"f8Toggles", "F0 f60 F100 f160", "toggle@0 toggle@100", false, 0},
    {"f8NeverCorrectsTheLight", "C0 c50 .600 F700 f720", "toggle@700", true, 0},
    {"f8AutoRepeatIsOnePress", "F0 .20 .40 .60 f80", "toggle@0", false, 0},
    {"f8EndsHandsFreeWithoutStop", "C0 c50 C100 c150 F300 f320", "start@100 toggle@300", false, 0},
    {"f8ThenCapsIsAFreshFirstTap", "C0 c50 C100 c150 F300 f320 C400 c450", "start@100 toggle@300", true, 1},
    {"f8DuringHoldRearmsInTheSameTick", "C0 .220 F300 f320 c400",
     "start@220 toggle@300 start@300 stop@400 capsoff@400", false, 0},
    {"f8BeforeTheHoldThreshold", "C0 F100 f120 .220 c300", "toggle@100 start@220 stop@300 capsoff@300", false, 0},
    {"f8TapBetweenTicksCounts", ".0 Ff20 .40", "toggle@20", false, 0},
    // The bit may be stale before the first tick: only a held key counts then.
    {"f8TapBeforeTheFirstTickIsNotSeen", "Ff0 .20", "", false, 0},
    {"f8AndCapsInOneTick", "CF0 f20 c50", "toggle@0", true, 1},
    {"f8ClearsAPendingTap", "C0 c50 F100 C200", "toggle@100", false, 1},
    // Trigger modes.
    {"f8OnlyIgnoresCaps", "M1 C0 .300 c400 C500 c520 C540 F600", "toggle@600", true, 0},
    {"capsOnlyIgnoresF8", "M2 F0 f20 C100 .320 c400", "start@320 stop@400 capsoff@400", false, 0},
    // A changed shortcut drops a hold without stopping it; the light still
    // goes out when the key is let go.
    {"modeChangeDuringHoldDropsItSilently", "C0 .220 M1 .300 c400 .500", "start@220 capsoff@400", false, 0},
    {"modeChangeBackWhileHeldIsAFreshPress", "C0 .220 M0 .300 c400", "start@220 capsoff@400", false, 1},
    {"modeChangeInHandsFree", "C0 c50 C100 c150 M2 C300 c320", "start@100", true, 1},
    // Another key during a Caps Lock hold: a combination, no dictation; what
    // the hold started is cancelled, and the light stays as the presses left it.
    {"capsWithKeyBeforeThresholdIsNothing", "C0 A100 a150 .300 c320 .800", "", true, 0},
    {"capsWithKeyAfterThresholdCancels", "C0 .220 A300 a320 c400", "start@220 cancel@300", true, 0},
    {"capsPressedWhileKeyHeldIsNothing", "A0 C20 .300 c320 a340", "", true, 0},
    {"capsSecondTapWithKeyCancels", "C0 c50 C100 A150 a170 c200 .300", "start@100 cancel@150", false, 0},
    {"capsStopPressWithKeyStillStops", "C0 c50 C100 c150 C400 A450 a470 c500", "start@100 stop@400", true, 0},
    {"capsAfterAStandDownHoldsAgain", "C0 A100 a150 c200 C300 .520 c600", "start@520 stop@600", false, 0},
    {"capsOnlyStandsDownToo", "M2 C0 .220 A300 a320 c400", "start@220 cancel@300", true, 0},
    // A custom modifier (Right Ctrl): hold and double-tap; a single press
    // does nothing; Right Ctrl+A is a combination.
    {"rightCtrlHold", "K:Right_Ctrl M3 R0 .220 r300", "start@220 stop@300", false, 0},
    {"rightCtrlDoubleTap", "K:Right_Ctrl M3 R0 r50 R100 r150 R400 r450", "start@100 stop@400", false, 0},
    {"rightCtrlTapDoesNothing", "K:Right_Ctrl M3 R0 r50 .500", "", false, 0},
    {"rightCtrlIgnoresCapsAndF8", "K:Right_Ctrl M3 C0 .300 c320 F400 f420", "", true, 0},
    {"rightCtrlWithKeyBeforeThreshold", "K:Right_Ctrl M3 R0 A100 a150 .300 r320 .800", "", false, 0},
    {"rightCtrlWithKeyAfterThreshold", "K:Right_Ctrl M3 R0 .220 A300 a350 r400", "start@220 cancel@300", false, 0},
    // Right Alt: AltGr layouts add a Left Ctrl, which is not another key.
    {"rightAltWithAltGrCtrlHolds", "K:Right_Alt M3 PQ0 .220 pq300", "start@220 stop@300", false, 0},
    {"rightAltWithKeyStandsDown", "K:Right_Alt M3 PQ0 A100 .300 a320 pq340", "", false, 0},
    // A key that toggles (F9): a single press toggles once the double-tap
    // window has passed; hold and double-tap work as for Caps Lock.
    {"f9TapToggles", "K:F9 M3 N0 n50 .450 .460", "toggle@460", false, 0},
    {"f9TwoSlowTapsToggleTwice", "K:F9 M3 N0 n50 .460 N600 n650 .1060", "toggle@460 toggle@1060", false, 0},
    {"f9Hold", "K:F9 M3 N0 .220 n300 .800", "start@220 stop@300", false, 0},
    {"f9DoubleTap", "K:F9 M3 N0 n50 N100 n150 .600 N700 n750 .1200", "start@100 stop@700", false, 0},
    {"f9TapThenLatePressToggles", "K:F9 M3 N0 n50 N450 n470 .900", "toggle@450 toggle@900", false, 0},
    {"f9WithKeyIsNoTap", "K:F9 M3 N0 A20 a40 n60 .600", "", false, 0},
    // The mouse's side button.
    {"mouseX1Hold", "K:Mouse_X1 M3 X0 .220 x300", "start@220 stop@300", false, 0},
    {"mouseX1TapToggles", "K:Mouse_X1 M3 X0 x40 .500", "toggle@500", false, 0},
    {"mouseX1DoubleTap", "K:Mouse_X1 M3 X0 x40 X100 x140 X500", "start@100 stop@500", false, 0},
    // A combination: its key with all of its modifiers, either side.
    {"comboTapToggles", "K:Ctrl+Alt+Space M3 QW0 S20 s60 wq80 .500", "toggle@500", false, 0},
    {"comboHold", "K:Ctrl+Alt+Space M3 QW0 S20 .240 s300 wq320", "start@240 stop@300", false, 0},
    {"comboEndsWhenAModifierGoes", "K:Ctrl+Alt+Space M3 QW0 S20 .240 q300 s320 w340", "start@240 stop@300", false, 0},
    {"comboKeyAloneIsNothing", "K:Ctrl+Alt+Space M3 S0 s40 .500", "", false, 0},
    {"comboDoubleTap", "K:Ctrl+Alt+Space M3 QW0 S20 s40 S100 s120 S500 s520 wq540", "start@100 stop@500", false, 0},
    {"comboWithKeyStandsDown", "K:Ctrl+Alt+Space M3 QW0 S20 .240 A260 a280 s300 wq320", "start@240 cancel@260", false, 0},
};

class GestureTable : public HotkeyTest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(GestureTable, CallbacksKeysAndLight) {
    const GestureCase& c = GetParam();
    run(c.script);
    EXPECT_EQ(joined(), c.expected) << c.script;
    EXPECT_EQ(desk().capsLockOn(), c.lightOn) << c.script;
    EXPECT_EQ(pendingTaps(), c.tapCount) << c.script;
}

// The same timelines through the service's poll tick on the stand-in
// desktop: it reads the keys, steps and carries the actions out alike.
TEST_P(GestureTable, SameThroughTheServicePoll) {
    const GestureCase& c = GetParam();
    useService();
    run(c.script);
    EXPECT_EQ(joined(), c.expected) << c.script;
    EXPECT_EQ(desk().capsLockOn(), c.lightOn) << c.script;
    EXPECT_EQ(pendingTaps(), c.tapCount) << c.script;
}

INSTANTIATE_TEST_SUITE_P(Timelines, GestureTable, ::testing::ValuesIn(kGestures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotkeyTest, CapsLockCorrectionSendsPressThenReleaseOnlyWhenLit) {
    desk().setCapsLockLight(false);
    HotkeyService::ensureCapsLockOff();
    EXPECT_TRUE(desk().keyEvents.empty());

    desk().setCapsLockLight(true);
    HotkeyService::ensureCapsLockOff();
    using platform::standin::KeyEvent;
    const std::vector<KeyEvent> expected = {{kVkCapital, kScanCapital, 0, 0},
                                            {kVkCapital, kScanCapital, platform::kKeyEventKeyUp, 0}};
    EXPECT_EQ(desk().keyEvents, expected);
    EXPECT_FALSE(desk().capsLockOn());
}

// "Press Shift to turn off Caps Lock": a Caps Lock press only turns the
// light on, so Shift puts it out, for every gesture that corrects it (a
// double-tap's second press leaves it on too).
struct ShiftLockCase {
    const char* name;
    const char* script;
    const char* expected;
    bool throughService;
};

const ShiftLockCase kShiftLockCases[] = {
    {"hold", "C0 .220 c320", "start@220 stop@320 key(160,0)@320 key(160,2)@320", false},
    {"handsFree", "C0 c50 C100 c150 C400 c450",
     "start@100 key(160,0)@150 key(160,2)@150 stop@400 key(160,0)@450 key(160,2)@450", false},
    {"tapBetweenTicks", "C0 c50 C100 c150 .300 Cc420 .440",
     "start@100 key(160,0)@150 key(160,2)@150 stop@420 key(160,0)@420 key(160,2)@420", false},
    {"holdByThePoll", "C0 .220 c320", "start@220 stop@320 key(160,0)@320 key(160,2)@320", true},
    {"handsFreeByThePoll", "C0 c50 C100 c150 C400 c450",
     "start@100 key(160,0)@150 key(160,2)@150 stop@400 key(160,0)@450 key(160,2)@450", true},
};

class ShiftLockTable : public HotkeyTest, public ::testing::WithParamInterface<ShiftLockCase> {};

TEST_P(ShiftLockTable, TheCorrectionIsShift) {
    const ShiftLockCase& c = GetParam();
    desk().userRegistryDwords["Keyboard Layout\\Attributes"] = 0x00010000;
    if (c.throughService) useService();
    run(c.script);
    EXPECT_EQ(joined(), c.expected) << c.script;
    EXPECT_FALSE(desk().capsLockOn()) << c.script;
    for (const auto& e : desk().keyEvents) {
        if (e.vk == platform::kVkLeftShift) {
            EXPECT_EQ(e.scan, platform::kScanLeftShift);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Timelines, ShiftLockTable, ::testing::ValuesIn(kShiftLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotkeyTest, WithoutTheShiftSettingCapsLockItselfIsSent) {
    desk().userRegistryDwords["Keyboard Layout\\Attributes"] = 0;  // other attributes only
    desk().setCapsLockLight(true);
    EXPECT_FALSE(HotkeyService::shiftTurnsCapsLockOff());
    EXPECT_TRUE(HotkeyService::ensureCapsLockOff());
    EXPECT_FALSE(desk().capsLockOn());
    ASSERT_EQ(desk().keyEvents.size(), 2u);
    EXPECT_EQ(desk().keyEvents[0].vk, kVkCapital);
}

TEST_F(HotkeyTest, F8PressReadsOnlyTheKeysOfTheMode) {
    useService();
    run("M1 .20");
    EXPECT_EQ(desk().asyncKeyStateCalls, 1);
    run("M2 .40");
    EXPECT_EQ(desk().asyncKeyStateCalls, 2);
    run("M0 .60");
    EXPECT_EQ(desk().asyncKeyStateCalls, 4);
    EXPECT_EQ(desk().keyStateCalls, 0);  // nothing happened, nothing corrected
}

TEST_F(HotkeyTest, ErrorsEndOnlyTheTick) {
    // Without SendInput the correction fails silently; the gestures go on.
    useService();
    desk().missingProcedures = {"SendInput"};
    run("C0 .220 c300");
    EXPECT_EQ(joined(), "start@220 stop@300");

    // Without GetAsyncKeyState nothing is seen; once it binds, ticks work.
    resetServices();
    useService();
    events.clear();
    desk().missingProcedures = {"GetAsyncKeyState"};
    run("F400 f420");
    EXPECT_EQ(joined(), "");
    desk().missingProcedures.clear();
    run("F500");
    EXPECT_EQ(joined(), "toggle@500");

    // A callback that throws is logged; the other actions of its tick and
    // the next ticks run normally.
    events.clear();
    onToggle = [] { throw std::runtime_error("boom"); };
    desk().setCapsLockLight(false);
    run("f520 F540 f560 C600 .820 c900");
    EXPECT_EQ(joined(), "start@820 stop@900 capsoff@900");
    EXPECT_TRUE(loggedStartingWith("HotkeyService callback error: "));
    events.clear();
    onStart = [] { throw std::runtime_error("boom"); };
    run("C1000 .1220 c1300");
    EXPECT_EQ(joined(), "stop@1300 capsoff@1300");  // the light is still corrected
}

// --- The poll on the loop ---

TEST_F(HotkeyTest, InitPollsEvery20MsAndLogs) {
    auto task = HotkeyService::init(onStart, onStop, onToggle);
    ASSERT_TRUE(task.isReady());
    EXPECT_TRUE(HotkeyService::running());
    EXPECT_EQ(loop.pendingTimers(), 1u);
    EXPECT_EQ(logText(),
              "Native HotkeyService.init starting...\n"
              "Native HotkeyService.init OK (Kestrane Caps Lock Engine active)\n");

    // A press at 5 ms is seen by the tick at 20; the hold fires 220 ms later.
    loop.advance(5);
    desk().press(kVkCapital);
    loop.advance(234);  // to 239
    EXPECT_EQ(joined(), "");
    loop.advance(1);  // 240
    collectKeyEvents();
    EXPECT_EQ(joined(), "start@240");
    desk().release(kVkCapital);
    loop.advance(20);
    collectKeyEvents();
    EXPECT_EQ(joined(), "start@240 stop@260 capsoff@260");
    // Caps Lock at each of the 13 ticks (F8 is claimed, its presses come as
    // messages), and while Caps Lock was held the other keys, for a
    // combination (ticks 20 to 240, and 260, where its release is seen).
    long otherKeys = 0;
    for (int vk = 0; vk < 0x100; ++vk) otherKeys += interruptsTrigger(HotkeyTrigger{0, kVkCapital}, vk, kVkF8);
    EXPECT_EQ(desk().asyncKeyStateCalls, 13 + 12 * otherKeys + otherKeys);
}

// While F8 is a trigger it is claimed: the window in front never receives
// it (Word would extend its selection, a debugger would step), a held F8
// toggles once, and the claim follows the mode and the engine's life.
TEST_F(HotkeyTest, F8IsClaimedWhileItIsATrigger) {
    std::vector<std::string> notices;
    auto f8 = [&](Millis holdMs) {
        desk().press(kVkF8);
        loop.advance(holdMs / 2);
        desk().press(kVkF8);  // the keyboard's repeat while held
        loop.advance(holdMs - holdMs / 2);
        desk().release(kVkF8);
        loop.advance(40);
    };
    HotkeyService::init(onStart, onStop, onToggle, [&](const std::string& n) { notices.push_back(n); });
    EXPECT_TRUE(HotkeyService::f8Claimed());
    f8(300);
    f8(60);
    EXPECT_EQ(joined(), "toggle@20 toggle@360");
    EXPECT_TRUE(desk().focusedWindowKeyDowns.empty());

    // Caps Lock only: F8 goes back to the application and does nothing here.
    events.clear();
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::capsLockOnly);
    EXPECT_FALSE(HotkeyService::f8Claimed());
    f8(60);
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(desk().focusedWindowKeyDowns, (std::vector<int>{kVkF8, kVkF8}));
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::f8Only);
    EXPECT_TRUE(HotkeyService::f8Claimed());
    f8(60);
    EXPECT_EQ(joined(), "toggle@560");

    // A restart of the engine keeps the claim: no moment in which F8 reaches
    // the application in front.
    const long claims = desk().hotkeyClaims;
    HotkeyService::init(onStart, onStop, onToggle, [&](const std::string& n) { notices.push_back(n); });
    EXPECT_TRUE(HotkeyService::f8Claimed());
    EXPECT_EQ(desk().hotkeyClaims, claims);
    events.clear();
    f8(60);
    EXPECT_EQ(joined(), "toggle@660");
    EXPECT_EQ(desk().focusedWindowKeyDowns, (std::vector<int>{kVkF8, kVkF8}));

    HotkeyService::stop();
    EXPECT_FALSE(HotkeyService::f8Claimed());
    EXPECT_TRUE(desk().claimedHotkeys.empty());
    EXPECT_TRUE(notices.empty());
}

// Another program holds F8: it is polled as before, and the user is told
// once per run, in the log and by a toast.
TEST_F(HotkeyTest, F8HeldElsewhereIsPolledAndToldOnce) {
    desk().hotkeysHeldElsewhere = {kVkF8};
    std::vector<std::string> notices;
    auto notice = [&](const std::string& n) { notices.push_back(n); };
    HotkeyService::init(onStart, onStop, onToggle, notice);
    EXPECT_FALSE(HotkeyService::f8Claimed());
    desk().press(kVkF8);
    loop.advance(60);
    desk().release(kVkF8);
    loop.advance(20);
    EXPECT_EQ(joined(), "toggle@20");
    EXPECT_EQ(notices, std::vector<std::string>{HotkeyService::kF8SharedNotice});
    EXPECT_NE(logText().find("Native HotkeyService: F8 could not be claimed (another program holds it); it is polled "
                             "instead\n"),
              std::string::npos);

    HotkeyService::init(onStart, onStop, onToggle, notice);  // a second start: not told again
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::f8Only);
    EXPECT_EQ(notices.size(), 1u);
    // Freed by the other program: claimed at the next change.
    desk().hotkeysHeldElsewhere.clear();
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::both);
    EXPECT_TRUE(HotkeyService::f8Claimed());
}

TEST_F(HotkeyTest, SecondInitReplacesTheTimerAndResetsTheGesture) {
    HotkeyService::init(onStart, onStop, onToggle);
    desk().press(kVkCapital);
    loop.advance(100);
    EXPECT_EQ(HotkeyService::gestures().pendingTaps(), 1);

    std::vector<std::string> second;
    HotkeyService::init([&] { second.push_back("start2"); }, [&] { second.push_back("stop2"); },
                        [&] { second.push_back("toggle2"); });
    EXPECT_EQ(loop.pendingTimers(), 1u);
    EXPECT_EQ(HotkeyService::gestures().pendingTaps(), 0);
    // The key is still down: the new engine sees a fresh press at its first tick.
    loop.advance(240);
    EXPECT_EQ(second, std::vector<std::string>{"start2"});
    EXPECT_TRUE(events.empty());
}

TEST_F(HotkeyTest, StopCancelsAndCallbacksMayStopTheEngine) {
    HotkeyService::init(onStart, onStop, [] { HotkeyService::stop(); });
    desk().press(kVkF8);
    loop.advance(20);
    EXPECT_FALSE(HotkeyService::running());
    EXPECT_EQ(loop.pendingTimers(), 0u);
    const long calls = desk().asyncKeyStateCalls;
    loop.advance(1000);
    EXPECT_EQ(desk().asyncKeyStateCalls, calls);
    HotkeyService::stop();  // twice is harmless
}

TEST_F(HotkeyTest, InitWithoutALoopLogsTheErrorAndReturns) {
    Loop::setCurrent(nullptr);
    auto task = HotkeyService::init(onStart, onStop, onToggle);
    EXPECT_TRUE(task.isReady());
    EXPECT_FALSE(task.failed());
    EXPECT_FALSE(HotkeyService::running());
    const std::string log = logText();
    EXPECT_EQ(log.rfind("Native HotkeyService.init starting...\nNative HotkeyService ERROR: ", 0), 0u) << log;
    EXPECT_EQ(log.find("init OK"), std::string::npos);
    Loop::setCurrent(&loop);
}

// --- The two preferences, read lazily ---

struct TriggerCase {
    const char* json;  // the value of primaryTrigger, or "" for no key
    HotkeyTriggerMode mode;
};

TEST_F(HotkeyTest, TriggerModeFromTheSettingsFile) {
    const TriggerCase cases[] = {
        {"\"F8 only\"", HotkeyTriggerMode::f8Only},
        {"\"f8Only\"", HotkeyTriggerMode::f8Only},
        {"\"Caps Lock only\"", HotkeyTriggerMode::capsLockOnly},
        {"\"capsLockOnly\"", HotkeyTriggerMode::capsLockOnly},
        {"\"Both (Caps Lock & F8)\"", HotkeyTriggerMode::both},
        {"\"Caps Lock & F8\"", HotkeyTriggerMode::both},
        {"\"both\"", HotkeyTriggerMode::both},
        {"\"Double-tap Caps Lock\"", HotkeyTriggerMode::both},
        {"\"f8 only\"", HotkeyTriggerMode::both},
        {"1", HotkeyTriggerMode::both},
        {"null", HotkeyTriggerMode::both},
        {"", HotkeyTriggerMode::both},
    };
    for (const auto& c : cases) {
        writeSettings(std::string(c.json).empty() ? "{}" : std::string("{\"primaryTrigger\":") + c.json + "}");
        HotkeyService::_resetForTests();
        EXPECT_EQ(HotkeyService::triggerMode(), c.mode) << c.json;
    }
    writeSettings("{not json");
    HotkeyService::_resetForTests();
    EXPECT_EQ(HotkeyService::triggerMode(), HotkeyTriggerMode::both);
    EXPECT_EQ(toString(HotkeyTriggerMode::capsLockOnly), "HotkeyTriggerMode.capsLockOnly");
    EXPECT_EQ(toString(HotkeyTriggerMode::f8Only), "HotkeyTriggerMode.f8Only");
    EXPECT_EQ(toString(HotkeyTriggerMode::both), "HotkeyTriggerMode.both");
}

TEST_F(HotkeyTest, DoubleTapSpeedFromTheSettingsFile) {
    const std::pair<const char*, Millis> cases[] = {
        {"\"Fast (250 ms)\"", 250}, {"\"Normal (400 ms)\"", 400}, {"\"Relaxed (600 ms)\"", 600},
        {"\"250600\"", 250},        {"\"x600\"", 600},            {"\"quick\"", 400},
        {"250", 400},               {"", 400},
    };
    for (const auto& [json, ms] : cases) {
        writeSettings(std::string(json).empty() ? "{}" : std::string("{\"doubleTapSpeed\":") + json + "}");
        HotkeyService::_resetForTests();
        EXPECT_EQ(HotkeyService::doubleTapThreshold(), ms) << json;
    }
    std::filesystem::remove(settingsPath());
    HotkeyService::_resetForTests();
    EXPECT_EQ(HotkeyService::doubleTapThreshold(), 400);
}

TEST_F(HotkeyTest, PreferencesAreReadOnceThenOnlyAssigned) {
    writeSettings(R"j({"primaryTrigger":"Caps Lock only","doubleTapSpeed":"Relaxed (600 ms)"})j");
    throughService = true;
    run("F0 f20 C40 c60 C659");  // the first tick reads the file
    EXPECT_EQ(joined(), "start@659");
    writeSettings(R"j({"primaryTrigger":"F8 only","doubleTapSpeed":"Fast (250 ms)"})j");
    run("c680 F700");
    EXPECT_EQ(HotkeyService::triggerMode(), HotkeyTriggerMode::capsLockOnly);
    EXPECT_EQ(HotkeyService::doubleTapThreshold(), 600);
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::f8Only);
    run("f720 F740");
    EXPECT_EQ(joined(), "start@659 toggle@740");
}

TEST_F(HotkeyTest, ApplyTriggerModeCleansTheGestureAndLeavesTheTimer) {
    HotkeyService::init(onStart, onStop, onToggle);
    desk().press(kVkCapital);
    loop.advance(240);  // a hold from the tick at 20
    EXPECT_TRUE(HotkeyService::gestures().holding());
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::capsLockOnly);
    EXPECT_EQ(HotkeyService::triggerMode(), HotkeyTriggerMode::capsLockOnly);
    EXPECT_FALSE(HotkeyService::gestures().holding());
    EXPECT_FALSE(HotkeyService::gestures().handsFree());
    EXPECT_EQ(HotkeyService::gestures().pendingTaps(), 0);
    EXPECT_TRUE(HotkeyService::running());
    // The key still held is a fresh press for the running poll.
    loop.advance(20);
    EXPECT_EQ(HotkeyService::gestures().pendingTaps(), 1);
    collectKeyEvents();
    EXPECT_EQ(joined(), "start@240");  // no stop for the dropped hold
    // The light still goes out when the key is let go.
    desk().release(kVkCapital);
    loop.advance(20);
    collectKeyEvents();
    EXPECT_EQ(joined(), "start@240 capsoff@280");
    EXPECT_FALSE(desk().capsLockOn());
}

// --- The custom trigger ---

TEST_F(HotkeyTest, SettingsWithoutTheNewKeysRunTodaysModes) {
    const std::pair<const char*, HotkeyTriggerMode> cases[] = {
        {R"j({})j", HotkeyTriggerMode::both},
        {R"j({"primaryTrigger":"Caps Lock only"})j", HotkeyTriggerMode::capsLockOnly},
        // The custom mode needs its trigger; a refused one is not taken.
        {R"j({"primaryTrigger":"Custom shortcut"})j", HotkeyTriggerMode::both},
        {R"j({"primaryTrigger":"Custom shortcut","customTrigger":"Esc"})j", HotkeyTriggerMode::both},
        {R"j({"primaryTrigger":"Custom shortcut","customTrigger":42})j", HotkeyTriggerMode::both},
        {R"j({"primaryTrigger":"Custom shortcut","customTrigger":"Right Ctrl"})j", HotkeyTriggerMode::custom},
        // A trigger kept while another mode is chosen stays unused.
        {R"j({"primaryTrigger":"F8 only","customTrigger":"Right Ctrl"})j", HotkeyTriggerMode::f8Only},
    };
    for (const auto& [json, mode] : cases) {
        writeSettings(json);
        HotkeyService::_resetForTests();
        EXPECT_EQ(HotkeyService::triggerMode(), mode) << json;
    }
    writeSettings(R"j({"primaryTrigger":"Custom shortcut","customTrigger":"Ctrl+Alt+Space"})j");
    HotkeyService::_resetForTests();
    EXPECT_EQ(HotkeyService::gestures().customTrigger().text(), "Ctrl+Alt+Space");
}

// Right Ctrl+C while nothing is dictated: the copy reaches the program, and
// nothing starts; a hold that had started is cancelled.
TEST_F(HotkeyTest, ACombinationReachesTheProgramAndStartsNothing) {
    HotkeyService::init(onStart, onStop, onToggle, {}, onCancel);
    HotkeyService::applyCustomTrigger(*HotkeyTrigger::parse("Right Ctrl"));
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::custom);
    EXPECT_FALSE(HotkeyService::customClaimed());  // a modifier is polled, never claimed
    desk().press(platform::kVkRightControl);
    loop.advance(100);
    desk().press('C');
    loop.advance(40);
    desk().release('C');
    desk().release(platform::kVkRightControl);
    loop.advance(600);
    EXPECT_EQ(joined(), "");
    EXPECT_EQ(std::count(desk().focusedWindowKeyDowns.begin(), desk().focusedWindowKeyDowns.end(), 'C'), 1);

    desk().press(platform::kVkRightControl);
    loop.advance(300);
    desk().press('C');
    loop.advance(20);
    desk().release('C');
    desk().release(platform::kVkRightControl);
    loop.advance(100);
    EXPECT_EQ(joined(), "start@980 cancel@1060");
}

// A key tapped between two polls during the hold still makes it a
// combination; a key pressed long before the hold does not.
TEST_F(HotkeyTest, AKeyTappedBetweenPollsStandsDown) {
    HotkeyService::init(onStart, onStop, onToggle, {}, onCancel);
    HotkeyService::applyCustomTrigger(*HotkeyTrigger::parse("Right Ctrl"));
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::custom);
    desk().press('C');
    desk().release('C');  // typed before: its mark is left, nothing reads it
    loop.advance(100);
    desk().press(platform::kVkRightControl);
    loop.advance(300);
    EXPECT_EQ(joined(), "start@340");
    desk().press('C');
    desk().release('C');
    loop.advance(20);
    desk().release(platform::kVkRightControl);
    loop.advance(100);
    EXPECT_EQ(joined(), "start@340 cancel@420");
}

// A combination is claimed with its modifiers while it is the trigger: the
// window in front does not receive it, its presses come as messages and a
// tap toggles; another trigger gives it back.
TEST_F(HotkeyTest, ACombinationIsClaimedWhileItIsTheTrigger) {
    HotkeyService::init(onStart, onStop, onToggle, {}, onCancel);
    HotkeyService::applyCustomTrigger(*HotkeyTrigger::parse("Ctrl+Alt+Space"));
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::custom);
    EXPECT_TRUE(HotkeyService::customClaimed());
    EXPECT_FALSE(HotkeyService::f8Claimed());
    loop.advance(30);
    desk().press(platform::kVkLeftControl);
    desk().press(platform::kVkLeftAlt);
    desk().press(kVkSpace);
    desk().release(kVkSpace);  // a tap between two polls
    desk().release(platform::kVkLeftAlt);
    desk().release(platform::kVkLeftControl);
    loop.advance(600);
    EXPECT_EQ(joined(), "toggle@460");
    EXPECT_EQ(std::count(desk().focusedWindowKeyDowns.begin(), desk().focusedWindowKeyDowns.end(), kVkSpace), 0);

    HotkeyService::applyCustomTrigger(*HotkeyTrigger::parse("F9"));
    EXPECT_TRUE(HotkeyService::customClaimed());
    EXPECT_EQ(desk().claimedHotkeys.count(kVkSpace | (kModCtrl | kModAlt) << 8), 0u);
    EXPECT_EQ(desk().claimedHotkeys.count(0x78), 1u);
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::both);
    EXPECT_FALSE(HotkeyService::customClaimed());
    EXPECT_TRUE(HotkeyService::f8Claimed());
    HotkeyService::stop();
    EXPECT_TRUE(desk().claimedHotkeys.empty());
}

TEST_F(HotkeyTest, ACombinationHeldElsewhereIsPolled) {
    desk().hotkeysHeldElsewhere = {kVkSpace | (kModCtrl | kModAlt) << 8};
    HotkeyService::init(onStart, onStop, onToggle, {}, onCancel);
    HotkeyService::applyCustomTrigger(*HotkeyTrigger::parse("Ctrl+Alt+Space"));
    HotkeyService::applyTriggerMode(HotkeyTriggerMode::custom);
    EXPECT_FALSE(HotkeyService::customClaimed());
    EXPECT_NE(logText().find("Ctrl+Alt+Space could not be claimed"), std::string::npos);
    desk().press(platform::kVkLeftControl);
    desk().press(platform::kVkLeftAlt);
    desk().press(kVkSpace);
    loop.advance(300);
    desk().release(kVkSpace);
    loop.advance(20);
    EXPECT_EQ(joined(), "start@240 stop@320");
}

// While the recorder is open the keys start nothing; a key still held when
// it closes starts nothing either.
TEST_F(HotkeyTest, PausedWhileTheRecorderIsOpen) {
    HotkeyService::init(onStart, onStop, onToggle, {}, onCancel);
    HotkeyService::setPaused(true);
    desk().press(kVkCapital);
    loop.advance(400);
    HotkeyService::setPaused(false);
    loop.advance(400);
    desk().release(kVkCapital);
    loop.advance(40);
    EXPECT_EQ(joined(), "");
    desk().press(kVkCapital);
    loop.advance(240);
    EXPECT_EQ(joined(), "start@1080");
}

}  // namespace
}  // namespace quelvar::testing
