#include "platform/sounds.h"

#include <cmath>
#include <cstring>

namespace quelvar::platform {

namespace {

constexpr int kRate = 22050;

struct Note {
    double hz;
    int ms;
};

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Notes one after the other, each faded in and out (no clicks), at a
// quarter of full scale (a hint, not an alarm).
std::vector<std::uint8_t> makeWave(std::initializer_list<Note> notes) {
    std::vector<std::int16_t> samples;
    for (const Note& note : notes) {
        const int count = kRate * note.ms / 1000;
        const int fade = std::min(count / 4, kRate / 200);
        for (int i = 0; i < count; ++i) {
            double gain = 1.0;
            if (i < fade) gain = double(i) / fade;
            if (count - i < fade) gain = double(count - i) / fade;
            const double v = std::sin(2 * 3.141592653589793 * note.hz * i / kRate) * gain * 0.25;
            samples.push_back(static_cast<std::int16_t>(v * 32767));
        }
    }
    std::vector<std::uint8_t> out;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    for (char ch : {'R', 'I', 'F', 'F'}) out.push_back(static_cast<std::uint8_t>(ch));
    put32(out, 36 + dataBytes);
    for (char ch : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) out.push_back(static_cast<std::uint8_t>(ch));
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    for (char ch : {'d', 'a', 't', 'a'}) out.push_back(static_cast<std::uint8_t>(ch));
    put32(out, dataBytes);
    for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

}  // namespace

const std::vector<std::uint8_t>& toneWave(Tone tone) {
    // Made once each, and kept: an asynchronous sound plays from this memory.
    static const std::vector<std::uint8_t> started = makeWave({{660, 70}, {880, 90}});
    static const std::vector<std::uint8_t> pasted = makeWave({{1046, 80}});
    static const std::vector<std::uint8_t> failed = makeWave({{220, 220}});
    switch (tone) {
        case Tone::started: return started;
        case Tone::pasted: return pasted;
        case Tone::failed: return failed;
    }
    return failed;
}

}  // namespace quelvar::platform
