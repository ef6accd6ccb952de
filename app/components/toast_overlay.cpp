/*
 * Keeps the toast's message and works out its fade from timestamps instead of advancing it frame
 * by frame. trigger() and the hide timer both change visibility through _setVisible, which records
 * the starting opacity and time. frameAt derives opacity and position from those.
 */
#include "components/toast_overlay.h"

#include <algorithm>

#include "core/frame_request.h"

namespace quelvar {

void ToastState::trigger(std::string message) {
    _toastTimer.cancel();
    _message = std::move(message);
    _setVisible(true);
    ui::requestFrame();
    _toastTimer = Timer::once(_loop, kShowMs, [this] {
        _toastTimer.release();
        _setVisible(false);
        ui::requestFrame();
    });
}

void ToastState::_setVisible(bool visible) {
    if (visible == _visible) return;
    // Has to run before _visible and _changedAt change, since frameAt reads both.
    _fromOpacity = frameAt(_loop.now()).opacity;
    _visible = visible;
    _changedAt = _loop.now();
}

ToastState::Frame ToastState::frameAt(Millis now) const {
    const float target = _visible ? 1.0f : 0.0f;
    // Runs the remaining distance at the full-fade rate.
    const float distance = std::abs(target - _fromOpacity);
    // Reversed at opacity 0.4, a fade to 0 takes 0.4 * 200 = 80 ms. The floor of 1 avoids a
    // division by zero.
    const float span = std::max(1.0f, distance * float(kFadeMs));
    const float t = std::clamp(float(now - _changedAt) / span, 0.0f, 1.0f);
    Frame f;
    f.opacity = _fromOpacity + (target - _fromOpacity) * t;
    const float eased = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
    const float fromBottom = kHiddenBottom + (kShownBottom - kHiddenBottom) * _fromOpacity;
    const float toBottom = _visible ? kShownBottom : kHiddenBottom;
    f.bottom = fromBottom + (toBottom - fromBottom) * eased;
    f.animating = t < 1.0f;
    return f;
}

}  // namespace quelvar
