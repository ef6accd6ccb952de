// The host program's window-free decisions.
#include "host_logic.h"

#include <gtest/gtest.h>

#include <set>

namespace quelvar::host {
namespace {

TEST(HostStartHidden, WholeArgumentsOnly) {
    struct Case {
        std::vector<std::string> arguments;
        bool hidden;
    };
    const Case cases[] = {
        {{}, false},
        {{"--startup"}, true},
        {{"--minimized"}, true},
        {{"--tray"}, true},
        {{"--verbose", "--tray"}, true},
        {{"--trayicon"}, false},
        {{"x--startup"}, false},
        {{"--Startup"}, false},
        {{"--startup=1"}, false},
        {{""}, false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) joined += "[" + a + "]";
        EXPECT_EQ(HasStartHiddenArgument(c.arguments), c.hidden) << joined;
    }
}

TEST(HostStartHidden, RawCommandLineMatchesSubstrings) {
    struct Case {
        const wchar_t* command_line;
        bool mentions;
    };
    const Case cases[] = {
        {L"\"C:\\Quelvar\\Quelvar.exe\"", false},
        {L"\"C:\\Quelvar\\Quelvar.exe\" --startup", true},
        {L"Quelvar.exe --trayicon", true},  // a longer word still counts here
        {L"Quelvar.exe --minimized", true},
        {L"\"C:\\--tray\\Quelvar.exe\"", true},  // even in the program path
        {L"Quelvar.exe -tray", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CommandLineMentionsStartHidden(c.command_line), c.mentions);
}

TEST(HostKeepInTray, ReadByTheModulesRule) {
    const std::string deep = "{\"keepInTray\":false,\"x\":" + std::string(100, '[') + std::string(100, ']') + "}";
    struct Case {
        const char* text;
        bool current;
        bool expected;
    };
    const Case cases[] = {
        {"{\n  \"theme\": \"dark\",\n  \"keepInTray\":false\n}\n", true, false},
        {"{\"keepInTray\" : false}", true, false},  // any spacing
        {"{\"keepInTray\":true}", true, true},
        {"{\"keepInTray\":\"yes\"}", true, false},  // only the JSON true keeps it on
        {"{\"keepInTray\":0}", true, false},
        {"{\"keepintray\":false}", true, true},     // keys match exactly
        {"{\"isDark\":true}", true, true},          // no key: unchanged
        {"{\"isDark\":true}", false, false},
        {"", true, true},                          // empty, damaged or not an object: unchanged
        {"\"keepInTray\":false", true, true},
        {"{\"keepInTray\":false", true, true},
        {"[{\"keepInTray\":false}]", true, true},
        {deep.c_str(), true, true},                // nested too deeply
    };
    for (const Case& c : cases) EXPECT_EQ(KeepInTrayFromSettingsText(c.text, c.current), c.expected) << c.text;
}

TEST(HostGeometry, DpiScalingTruncates) {
    struct Case {
        int logical;
        unsigned dpi;
        int physical;
    };
    const Case cases[] = {
        {1380, 96, 1380}, {850, 96, 850},  {1380, 120, 1725}, {30, 120, 37},
        {20, 144, 30},    {850, 144, 1275}, {1380, 192, 2760}, {30, 168, 52},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleForDpi(c.logical, c.dpi), c.physical) << c.logical << "@" << c.dpi;
}

TEST(HostGeometry, PillCentredAboveTheWorkAreaBottom) {
    struct Case {
        int left, right, bottom;
        unsigned dpi;
        PillPlace place;
    };
    const Case cases[] = {
        {0, 1280, 800, 96, {556, 752}},
        {0, 1920, 1040, 96, {876, 992}},       // taskbar 40 px at the bottom
        {1920, 3840, 1080, 96, {2796, 1032}},  // second monitor on the right
        {62, 1920, 1080, 96, {907, 1032}},     // taskbar on the left: only the work area changes
        {0, 1279, 800, 96, {555, 752}},        // odd width: integer division
        {0, 1920, 1080, 144, {834, 1008}},     // 150 %: 252 px wide, 72 px gap
        {0, 3840, 2160, 192, {1752, 2064}},    // 200 %: 336 px wide, 96 px gap
    };
    for (const Case& c : cases) {
        PillPlace p = PillPlacement(c.left, c.right, c.bottom, PillMetricsFor(c.dpi));
        EXPECT_EQ(p.x, c.place.x) << c.left << ".." << c.right << "@" << c.dpi;
        EXPECT_EQ(p.y, c.place.y) << c.dpi;
    }
}

TEST(HostGeometry, PillScalesWithItsMonitor) {
    struct Case {
        unsigned dpi;
        PillMetrics pill;
    };
    const Case cases[] = {
        {96, {168, 32, 32, 12, 48, 1.0}},   // as the pill has always been
        {0, {168, 32, 32, 12, 48, 1.0}},    // DPI unknown
        {120, {210, 40, 40, 15, 60, 1.25}},
        {144, {252, 48, 48, 18, 72, 1.5}},
        {192, {336, 64, 64, 24, 96, 2.0}},
    };
    for (const Case& c : cases) EXPECT_EQ(PillMetricsFor(c.dpi), c.pill) << c.dpi;
}

TEST(HostGeometry, FirstWindowFitsTheWorkArea) {
    struct Case {
        unsigned dpi;
        int work_left, work_top, work_right, work_bottom;
        ScreenRect window;
    };
    const Case cases[] = {
        {96, 0, 0, 1920, 1040, {30, 20, 1380, 850}},      // fits: as asked
        {120, 0, 0, 1920, 1040, {37, 0, 1725, 1040}},     // 125 %: too tall above a 40 px taskbar
        {144, 0, 0, 1920, 1080, {0, 0, 1920, 1080}},      // 150 %: the whole work area
        {144, 0, 0, 2560, 1400, {45, 30, 2070, 1275}},    // 150 % on a larger screen: fits
        {192, 0, 0, 3840, 2160, {60, 40, 2760, 1700}},    // 200 % on 4K: fits
        {192, 0, 0, 1920, 1080, {0, 0, 1920, 1080}},
        {96, 0, 0, 1280, 800, {0, 0, 1280, 800}},         // small screen at 100 %
        {96, 1920, 0, 3200, 1024, {1920, 20, 1280, 850}},  // a second monitor to the right
        {96, 0, 40, 1920, 1080, {30, 40, 1380, 850}},     // taskbar at the top
        {96, 0, 0, 0, 0, {30, 20, 1380, 850}},            // no work area known
    };
    for (const Case& c : cases) {
        const ScreenRect r = FitToWorkArea(30, 20, 1380, 850, c.dpi, c.work_left, c.work_top, c.work_right, c.work_bottom);
        EXPECT_EQ(r, c.window) << c.dpi << " " << c.work_right << "x" << c.work_bottom << ": " << r.x << "," << r.y
                               << " " << r.width << "x" << r.height;
    }
}

TEST(HostLevelBars, HeightsStayInRangeAndMove) {
    std::set<int> seen;
    for (int frame = 0; frame < 200; ++frame)
        for (int i = 0; i < 4; ++i) {
            int h = LevelBarHeight(i, frame);
            EXPECT_GE(h, 4);
            EXPECT_LE(h, 16);
            seen.insert(h);
        }
    // 4 to 15 all occur; 16 needs a sine of exactly 1.
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(*seen.begin(), 4);
    // Frame 0: 4 + int(12 * (sin(0.95 i) + 1) / 2).
    EXPECT_EQ(LevelBarHeight(0, 0), 10);
    EXPECT_EQ(LevelBarHeight(1, 0), 14);
    EXPECT_EQ(LevelBarHeight(2, 0), 15);
    EXPECT_EQ(LevelBarHeight(3, 0), 11);
    EXPECT_EQ(LevelBarHeight(0, 3), 12);  // the wave advances 0.12 rad a frame
}

TEST(HostPillTimers, ByState) {
    struct Case {
        int state;
        bool anim_running;
        HudTimerChange change;
    };
    const Case cases[] = {
        {0, false, {AnimTimer::stop, HideTimer::stop}},
        {0, true, {AnimTimer::stop, HideTimer::stop}},
        {1, false, {AnimTimer::start30, HideTimer::stop}},
        {1, true, {AnimTimer::keep, HideTimer::stop}},
        {2, false, {AnimTimer::start40, HideTimer::stop}},
        {2, true, {AnimTimer::keep, HideTimer::stop}},  // from listening: the 30 ms timer goes on
        {3, false, {AnimTimer::stop, HideTimer::start}},
        {3, true, {AnimTimer::stop, HideTimer::start}},
        {4, true, {AnimTimer::stop, HideTimer::start}},  // copied, not pasted: hides by itself too
        {5, true, {AnimTimer::stop, HideTimer::stop}},   // starting: never held
        {6, false, {AnimTimer::stop, HideTimer::start}},  // not recorded: held, then hidden
        {7, true, {AnimTimer::stop, HideTimer::start}},   // nothing recognised: the same
        {8, true, {AnimTimer::stop, HideTimer::start}},   // cancelled: hides by itself
        {9, true, {AnimTimer::keep, HideTimer::keep}},
        {-1, false, {AnimTimer::keep, HideTimer::keep}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(HudTimersFor(c.state, c.anim_running) == c.change) << c.state << " " << c.anim_running;
    // "Copied - press Ctrl+V" asks for an action: it stays longer than "Pasted".
    EXPECT_EQ(HudHideDelayMs(3), 1400u);
    EXPECT_EQ(HudHideDelayMs(4), 4000u);
    EXPECT_EQ(HudHideDelayMs(6), 3000u);
    EXPECT_EQ(HudHideDelayMs(7), 3000u);
    EXPECT_EQ(HudHideDelayMs(8), 1000u);
}

// What a screen reader hears of the bar, and the tray icon's tooltip, by
// state; the tooltip must fit the shell's 128-character buffer.
TEST(HostHud, StatesAreSpokenAndNamedInTheTrayTooltip) {
    struct Case {
        int state;
        std::wstring_view spoken;
        std::wstring tooltip;
    };
    const Case cases[] = {
        {0, L"", L"Quelvar - Voice Dictation for Windows"},
        {1, L"Listening", L"Quelvar - Listening"},
        {2, L"Transcribing", L"Quelvar - Transcribing"},
        {3, L"Pasted to Cursor", L"Quelvar - Pasted to Cursor"},
        {4, L"Copied \u2013 press Ctrl+V", L"Quelvar - Copied \u2013 press Ctrl+V"},
        {5, L"Starting", L"Quelvar - Starting"},
        {6, L"Not recorded \u2013 see Quelvar", L"Quelvar - Not recorded \u2013 see Quelvar"},
        {7, L"Nothing recognised", L"Quelvar - Nothing recognised"},
        {8, L"Cancelled", L"Quelvar - Cancelled"},
        {9, L"", L"Quelvar - Voice Dictation for Windows"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HudStateSpoken(c.state), c.spoken) << c.state;
        EXPECT_EQ(TrayTooltipFor(c.state), c.tooltip) << c.state;
        EXPECT_LT(TrayTooltipFor(c.state).size(), 128u);
    }
}

// Without a dictation on the bar the tooltip names the engine's state as
// the main window does, only the program while it is ready; a dictation's
// state goes first. Every text fits the 128-character buffer.
TEST(HostHud, TheTrayTooltipNamesTheEngineWhileTheBarIsHidden) {
    struct Case {
        int hud;
        EngineState engine;
        std::wstring tooltip;
    };
    const Case cases[] = {
        {0, EngineState::ready, L"Quelvar - Voice Dictation for Windows"},
        {0, EngineState::starting, L"Quelvar \u2013 Engine starting\u2026"},
        {0, EngineState::signInNeeded, L"Quelvar \u2013 Sign in needed \u2013 open Engine Login / Setup"},
        {0, EngineState::voiceInputMissing,
         L"Quelvar \u2013 Voice input not found on the page \u2013 try Retry or the other engine"},
        {0, EngineState::lost, L"Quelvar \u2013 Engine page not loaded"},
        {0, EngineState::unavailable, L"Quelvar \u2013 Engine page not loaded"},
        {1, EngineState::signInNeeded, L"Quelvar - Listening"},
        {6, EngineState::voiceInputMissing, L"Quelvar - Not recorded \u2013 see Quelvar"},
        {9, EngineState::lost, L"Quelvar \u2013 Engine page not loaded"},
    };
    for (const Case& c : cases) {
        const TrayTooltipState tip{c.hud, c.engine};
        EXPECT_EQ(tip.Text(), c.tooltip) << c.hud << " " << static_cast<int>(c.engine);
        EXPECT_LT(tip.Text().size(), 128u);
    }
}

// The message's number: each state's own, nothing for any other.
TEST(HostHud, EngineStateNumbersOutsideTheEnumerationAreNoState) {
    for (std::uintptr_t n = 0; n <= 5; ++n) EXPECT_EQ(engineStateFromMessage(n), static_cast<EngineState>(n));
    for (std::uintptr_t n : {std::uintptr_t{6}, std::uintptr_t{1229}, ~std::uintptr_t{0}})
        EXPECT_EQ(engineStateFromMessage(n), std::nullopt) << n;
}

// The icon is tried again while the shell refuses it at start, and again
// (with fresh retries) whenever the shell restarts.
TEST(HostTrayIcon, RefusedAddsAreRetriedAndAShellRestartAddsItAgain) {
    TrayIconKeeper keeper;
    EXPECT_FALSE(keeper.Added(true));  // added at once: no timer
    EXPECT_TRUE(keeper.added());

    // Refused at start: the timer runs until an add succeeds.
    EXPECT_TRUE(keeper.Added(false));
    EXPECT_TRUE(keeper.Retried(false));
    EXPECT_FALSE(keeper.Retried(true));
    EXPECT_TRUE(keeper.added());

    // Refused for good: the retries end after their number.
    EXPECT_TRUE(keeper.Added(false));
    int retries = 0;
    while (keeper.Retried(false)) ++retries;
    EXPECT_EQ(retries + 1, TrayIconKeeper::kRetries);
    EXPECT_FALSE(keeper.added());
    EXPECT_FALSE(keeper.Retried(false));  // a late tick of the timer changes nothing

    // The shell restarts ("TaskbarCreated"): a new add, and new retries if refused.
    EXPECT_TRUE(keeper.Added(false));
    EXPECT_FALSE(keeper.Retried(true));
    EXPECT_TRUE(keeper.added());
}

}  // namespace
}  // namespace quelvar::host
