// "Play sounds": which change of a dictation gives which tone, off by
// default, never while the user is away; the tones' WAV data.
#include <gtest/gtest.h>

#include "platform/sounds.h"
#include "services/sound_service.h"
#include "support/desktop_fixture.h"

namespace quelvar::testing {
namespace {

using platform::Tone;
using S = DictationStatus;

// Feeds status changes to SoundService and reads which tones came out from the platform layer's
// test list. The service and the list are both reached through static calls and outlast a single
// test, so the fixture resets the service before and after each one and empties the list at the
// start.
class SoundTest : public DesktopTest {
protected:
    SoundTest() {
        SoundService::_resetForTests();
        platform::tonesPlayedForTests().clear();
    }
    ~SoundTest() override { SoundService::_resetForTests(); }
    std::vector<Tone>& played() { return platform::tonesPlayedForTests(); }
};

TEST_F(SoundTest, OffByDefaultAndStored) {
    SoundService::onStatusChanged(S::idle, S::recording);
    EXPECT_TRUE(played().empty());
    EXPECT_FALSE(SoundService::enabled());
    SoundService::setEnabled(true);
    EXPECT_EQ(AppStorage::getSetting("playSounds"), "true");
    // Drops the state the service holds in memory, so the next enabled() has to find the stored
    // value.
    SoundService::_resetForTests();
    EXPECT_TRUE(SoundService::enabled());  // read back from the file
}

TEST_F(SoundTest, EachChangeItsTone) {
    SoundService::setEnabled(true);
    struct Case {
        S before, now;
        std::optional<Tone> tone;
    };
    // Falling back to idle from recording or transcribing means that no text came out, hence the
    // failure tone. Idle after pasted or error is silent, as those changes have already had their
    // tone.
    const Case cases[] = {
        {S::idle, S::recording, Tone::started},     {S::recording, S::transcribing, std::nullopt},
        {S::transcribing, S::pasted, Tone::pasted}, {S::pasted, S::idle, std::nullopt},
        {S::transcribing, S::copied, std::nullopt}, {S::recording, S::idle, Tone::failed},  // cancelled
        {S::transcribing, S::idle, Tone::failed},   {S::recording, S::error, Tone::failed},
        {S::idle, S::idle, std::nullopt},           {S::error, S::idle, std::nullopt},
    };
    for (const Case& c : cases) {
        played().clear();
        SoundService::onStatusChanged(c.before, c.now);
        if (c.tone) {
            // An assertion, since reading element 0 of an empty list would be undefined.
            ASSERT_EQ(played().size(), 1u) << toString(c.before) << " -> " << toString(c.now);
            EXPECT_EQ(played()[0], *c.tone) << toString(c.before) << " -> " << toString(c.now);
        } else {
            EXPECT_TRUE(played().empty()) << toString(c.before) << " -> " << toString(c.now);
        }
    }
}

TEST_F(SoundTest, SilentWhileAway) {
    SoundService::setEnabled(true);
    SoundService::setAway(true);
    SoundService::onStatusChanged(S::recording, S::idle);
    EXPECT_TRUE(played().empty());
    SoundService::setAway(false);
    // One tone in all: the change made while away was dropped, not saved up for the return.
    SoundService::onStatusChanged(S::idle, S::recording);
    EXPECT_EQ(played().size(), 1u);
}

TEST_F(SoundTest, TonesAreShortMonoWaves) {
    for (Tone tone : {Tone::started, Tone::pasted, Tone::failed}) {
        const auto& wave = platform::toneWave(tone);
        ASSERT_GT(wave.size(), 44u);
        EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(wave.begin() + 8, wave.begin() + 12), "WAVE");
        // The data size is stored low byte first at offset 40. The top byte is made unsigned
        // before its shift, which could otherwise reach the sign bit of an int.
        const std::uint32_t data = wave[40] | wave[41] << 8 | wave[42] << 16 | std::uint32_t(wave[43]) << 24;
        EXPECT_EQ(data + 44, wave.size());
        // Two bytes make a sample, and 11025 samples at 22050 a second last half a second.
        EXPECT_LT(data / 2, 22050u / 2);  // under half a second
    }
}

}  // namespace
}  // namespace quelvar::testing
