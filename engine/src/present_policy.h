#pragma once
// What the engine does with the result of showing a frame, apart from the
// Direct3D calls that produce it, so the decisions run in the native tests:
//   - which result of Present or ResizeBuffers means a lost device (made
//     anew, the frame drawn again), a hidden window or a plain failure;
//   - while the window is hidden (occluded), frames wait: only a cheap test
//     of the output is made, at most every kRetestMs while a frame is
//     wanted, so a hidden window costs no drawing at all.
// Free of Windows headers: the result codes are DXGI's documented values.
#include <cstdint>

namespace quelvar::engine {

inline constexpr std::int32_t kPresentOk = 0;                                     // S_OK
inline constexpr std::int32_t kStatusOccluded = 0x087A0001;                       // DXGI_STATUS_OCCLUDED
inline constexpr std::int32_t kErrorDeviceRemoved = std::int32_t(0x887A0005u);    // DXGI_ERROR_DEVICE_REMOVED
inline constexpr std::int32_t kErrorDeviceHung = std::int32_t(0x887A0006u);       // DXGI_ERROR_DEVICE_HUNG
inline constexpr std::int32_t kErrorDeviceReset = std::int32_t(0x887A0007u);      // DXGI_ERROR_DEVICE_RESET
inline constexpr std::int32_t kErrorDriverInternal = std::int32_t(0x887A0020u);   // DXGI_ERROR_DRIVER_INTERNAL_ERROR
inline constexpr std::int32_t kErrorInvalidCall = std::int32_t(0x887A0001u);      // DXGI_ERROR_INVALID_CALL

enum class PresentAction {
    shown,           // the frame is on its way to the screen
    occluded,        // the window cannot be seen: stop drawing until it can
    recreateDevice,  // the device is gone: make device, swap chain and textures anew, draw again
    failed,          // something else failed: logged, the next frame tries again
};

inline PresentAction presentAction(std::int32_t result) {
    switch (result) {
    case kStatusOccluded: return PresentAction::occluded;
    case kErrorDeviceRemoved:
    case kErrorDeviceHung:
    case kErrorDeviceReset:
    case kErrorDriverInternal: return PresentAction::recreateDevice;
    default: return result < 0 ? PresentAction::failed : PresentAction::shown;  // other success codes show the frame
    }
}

// The hidden-window state on a millisecond clock.
class OcclusionGate {
public:
    static constexpr long long kRetestMs = 500;

    // The output said the window is hidden, at `nowMs` (after a drawn frame or a test).
    void hidden(long long nowMs) {
        _hidden = true;
        _testedAtMs = nowMs;
    }
    // The output said the window can be seen again.
    void shown() { _hidden = false; }
    // Something that can uncover the window happened (a resize, a paint, an
    // activation): the next wanted frame tests at once.
    void retestNow() { _testedAtMs = kNever; }

    bool isHidden() const { return _hidden; }
    // A frame is wanted at `nowMs`: 0 to go on now (a test first while
    // hidden), otherwise how many milliseconds to wait.
    long long waitMs(long long nowMs) const {
        if (!_hidden || _testedAtMs == kNever) return 0;
        const long long due = _testedAtMs + kRetestMs;
        return due > nowMs ? due - nowMs : 0;
    }

private:
    static constexpr long long kNever = -(1LL << 62);
    bool _hidden = false;
    long long _testedAtMs = kNever;
};

// A lost device that cannot be made again (the GPU is gone for a while):
// attempts are spaced out so a broken driver does not cost a busy loop.
class DeviceRetry {
public:
    static constexpr long long kFirstDelayMs = 250;
    static constexpr long long kMaxDelayMs = 8000;

    void failed(long long nowMs) {
        _delayMs = _delayMs == 0 ? kFirstDelayMs : (_delayMs * 2 > kMaxDelayMs ? kMaxDelayMs : _delayMs * 2);
        _nextMs = nowMs + _delayMs;
    }
    void succeeded() { _delayMs = 0; }
    // Milliseconds until the next attempt may be made (0: now).
    long long waitMs(long long nowMs) const { return _delayMs == 0 || nowMs >= _nextMs ? 0 : _nextMs - nowMs; }

private:
    long long _delayMs = 0;
    long long _nextMs = 0;
};

}  // namespace quelvar::engine
