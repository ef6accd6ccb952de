// Natively nothing sounds: the tones asked for are recorded.
#include "platform/sounds.h"

namespace quelvar::platform {

std::vector<Tone>& tonesPlayedForTests() {
    static std::vector<Tone> played;
    return played;
}

bool playTone(Tone tone) {
    tonesPlayedForTests().push_back(tone);
    return true;
}

}  // namespace quelvar::platform
