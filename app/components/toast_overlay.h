#pragma once
// The toast: a short message in a pill near the bottom of the window. The
// shell owns one ToastState (its message, visible flag and hide timer); the
// overlay draws it, rising 20 px while it fades in over 200 ms and sinking
// while it fades out.
#include <string>

#include "core/loop.h"
#include "theme/app_colors.h"

namespace quelvar {

class ToastState {
public:
    static constexpr Millis kShowMs = 1800;
    static constexpr Millis kFadeMs = 200;
    // Distance of the pill's bottom edge from the window's bottom.
    static constexpr float kShownBottom = 48, kHiddenBottom = 28;

    explicit ToastState(Loop& loop) : _loop(loop) {}

    // Shows `message` for 1800 ms from now; a toast already shown takes the
    // new text at once and its earlier hide timer is dropped.
    void trigger(std::string message);
    // Cancels a pending hide (the shell is going away).
    void dispose() { _toastTimer.cancel(); }

    const std::string& message() const { return _message; }
    bool visible() const { return _visible; }

    // Where the fade stands at `now`: opacity 0..1 (linear over 200 ms) and
    // the bottom offset in logical pixels (eased out over 200 ms).
    struct Frame {
        float opacity = 0;
        float bottom = kHiddenBottom;
        bool animating = false;
    };
    Frame frameAt(Millis now) const;

private:
    Loop& _loop;
    std::string _message;
    bool _visible = false;
    Timer _toastTimer;
    Millis _changedAt = -(Millis(1) << 40);  // long ago: no fade pending at start
    float _fromOpacity = 0;  // opacity when the last change started

    void _setVisible(bool visible);
};

// The overlay, drawn by the shell above everything.
void drawToastOverlay(const ToastState& toast, const AppColors& colors);

}  // namespace quelvar
