#pragma once
// Short tones for a dictation's moments, played without waiting: the UI
// thread hands the sound to Windows (PlaySound, SND_ASYNC | SND_MEMORY) and
// goes on. The tones are made once, in memory, as 16-bit mono WAV data.
#include <cstdint>
#include <vector>

namespace quelvar::platform {

enum class Tone {
    started,  // recording began: a short rising pair
    pasted,   // the text was pasted: one bright blip
    failed,   // failed or cancelled: one low tone
};

// The tone as a whole WAV file's bytes (RIFF header included).
const std::vector<std::uint8_t>& toneWave(Tone tone);

// Starts the tone and returns at once; false when Windows did not take it.
// Never throws.
bool playTone(Tone tone);

// Natively, the tones asked for (the tests read them).
std::vector<Tone>& tonesPlayedForTests();

}  // namespace quelvar::platform
