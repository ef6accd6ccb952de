#include <windows.h>

#include <mmsystem.h>

#include "platform/sounds.h"
#include "platform/stand_in.h"

namespace quelvar::platform {

std::vector<Tone>& tonesPlayedForTests() {
    static std::vector<Tone> played;
    return played;
}

bool playTone(Tone tone) {
    // Under the tests' stand-in desktop nothing sounds: the tone is recorded.
    if (standin::active()) {
        tonesPlayedForTests().push_back(tone);
        return true;
    }
    try {
        const std::vector<std::uint8_t>& wave = toneWave(tone);
        // Asynchronous from memory that lives for the process; a tone still
        // playing is replaced by the new one.
        return PlaySoundW(reinterpret_cast<LPCWSTR>(wave.data()), nullptr,
                          SND_ASYNC | SND_MEMORY | SND_NODEFAULT) != FALSE;
    } catch (...) {
        return false;
    }
}

}  // namespace quelvar::platform
