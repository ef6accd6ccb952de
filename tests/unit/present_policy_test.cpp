#include "present_policy.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quelvar::engine;

TEST(PresentPolicy, EachResultLeadsToItsAction) {
    struct Case {
        std::int32_t result;
        PresentAction action;
    };
    const Case cases[] = {
        {kPresentOk, PresentAction::shown},
        {kStatusOccluded, PresentAction::occluded},
        {0x087A0002, PresentAction::shown},  // another status (a mode change): the frame went out
        {kErrorDeviceRemoved, PresentAction::recreateDevice},
        {kErrorDeviceReset, PresentAction::recreateDevice},
        {kErrorDeviceHung, PresentAction::recreateDevice},
        {kErrorDriverInternal, PresentAction::recreateDevice},
        {kErrorInvalidCall, PresentAction::failed},
        {std::int32_t(0x80070057u), PresentAction::failed},  // E_INVALIDARG
        {std::int32_t(0x8007000Eu), PresentAction::failed},  // E_OUTOFMEMORY
    };
    for (const Case& c : cases) EXPECT_EQ(presentAction(c.result), c.action) << std::hex << c.result;
}

// The engine's use of the gate on a virtual clock: a frame is wanted every
// 16 ms for two seconds while the output reports the window hidden until
// `visibleAtMs`. Counts the drawn frames and the output tests made.
struct HiddenRun {
    int drawn = 0;
    int tests = 0;
    long long firstDrawAfterHidden = -1;
};

HiddenRun wantFramesWhileHidden(long long visibleAtMs, bool resizedAt1000 = false) {
    OcclusionGate gate;
    HiddenRun run;
    long long now = 0;
    long long nextAt = 0;  // when the scheduler's timer fires next
    bool hiddenSeen = false;
    for (; now <= 2000; now += 1) {
        if (resizedAt1000 && now == 1000) {
            gate.retestNow();
            nextAt = now;
        }
        if (now < nextAt) continue;
        const bool visible = now >= visibleAtMs;
        long long wait = gate.waitMs(now);
        if (wait == 0 && gate.isHidden()) {
            ++run.tests;
            if (!visible) {
                gate.hidden(now);
                wait = OcclusionGate::kRetestMs;
            } else {
                gate.shown();
            }
        }
        if (wait > 0) {
            nextAt = now + wait;
            continue;
        }
        ++run.drawn;
        if (hiddenSeen && run.firstDrawAfterHidden < 0) run.firstDrawAfterHidden = now;
        if (now >= 100 && !visible) {  // this frame's Present says: occluded
            gate.hidden(now);
            hiddenSeen = true;
        }
        nextAt = now + 16;
    }
    return run;
}

TEST(PresentPolicy, HiddenWindowDrawsNothingAndTestsTwiceASecond) {
    const HiddenRun run = wantFramesWhileHidden(1'000'000);
    // Frames at 0, 16, ..., 96 and the one at 112 that finds the window hidden.
    EXPECT_EQ(run.drawn, 8);
    // Then only tests, 500 ms apart, over the remaining 1.9 s: not 110 frames.
    EXPECT_EQ(run.tests, 3);
    EXPECT_EQ(run.firstDrawAfterHidden, -1);
}

TEST(PresentPolicy, DrawingResumesAtTheFirstTestAfterTheWindowShows) {
    const HiddenRun run = wantFramesWhileHidden(700);
    // Hidden at 112; tests at 612 (still hidden) and 1112 (seen): drawing resumes there.
    EXPECT_EQ(run.firstDrawAfterHidden, 1112);
    EXPECT_EQ(run.tests, 2);
}

TEST(PresentPolicy, ResizeOrPaintTestsAtOnce) {
    const HiddenRun run = wantFramesWhileHidden(900, true);
    // The resize at 1000 does not wait for the test due at 1112.
    EXPECT_EQ(run.firstDrawAfterHidden, 1000);
}

TEST(PresentPolicy, LostDeviceAttemptsBackOff) {
    DeviceRetry retry;
    EXPECT_EQ(retry.waitMs(0), 0);  // never failed: at once
    std::vector<long long> delays;
    long long now = 0;
    for (int i = 0; i < 8; ++i) {
        retry.failed(now);
        delays.push_back(retry.waitMs(now));
        EXPECT_EQ(retry.waitMs(now + delays.back()), 0);
        now += delays.back();
    }
    EXPECT_EQ(delays, (std::vector<long long>{250, 500, 1000, 2000, 4000, 8000, 8000, 8000}));
    retry.succeeded();
    EXPECT_EQ(retry.waitMs(now), 0);
    retry.failed(now);
    EXPECT_EQ(retry.waitMs(now), 250);  // a new loss starts over
}
