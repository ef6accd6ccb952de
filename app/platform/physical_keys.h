#pragma once
// Which keys the user still holds with their fingers. The key state that
// GetAsyncKeyState reads is changed by synthetic input too: once we have
// sent a key-up for a modifier, it reads "up" even while the user holds it.
// A watch, alive across such a sequence, sees the keyboard's own events.
#include <memory>

namespace quelvar::platform {

class PhysicalKeyWatch {
public:
    PhysicalKeyWatch();
    ~PhysicalKeyWatch();
    PhysicalKeyWatch(const PhysicalKeyWatch&) = delete;
    PhysicalKeyWatch& operator=(const PhysicalKeyWatch&) = delete;

    // Whether a key held when the watch began is still held. False when the
    // watch could not be set up: a key wrongly pressed again would stay
    // stuck, one not pressed again only waits for the user's next press.
    bool stillHeld(int vk) const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace quelvar::platform
