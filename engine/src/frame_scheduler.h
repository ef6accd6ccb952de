#pragma once
// When the view draws. Frames are drawn on demand: a frame is requested by
// input to the view, a resize, an exposed region, a forced redraw or the
// module; requests coalesce, and requested frames are at least one display
// interval apart, so a module that animates gets about 60 frames a second and
// an idle view gets none. Mouse button presses and releases are drawn at once,
// each in its own frame (ImGui only sees a click whose press and release fall
// in different frames), and every input frame is followed by a few more so
// that what it changed settles on screen.
#include <windows.h>

#include <functional>

namespace quelvar::engine {

class FrameScheduler {
public:
    // The view's message and timer that carry a scheduled frame.
    static constexpr UINT kRenderMessage = WM_APP + 0x351;
    static constexpr UINT_PTR kTimerId = 0x5156;

    // `render` draws one frame (it calls beginFrame and endFrame).
    explicit FrameScheduler(std::function<void()> render) : _render(std::move(render)) {}

    void attach(HWND view) { _view = view; }
    // No more frames (the view is going away).
    void stop();

    // A frame soon.
    void request();
    // Input arrived: a frame now (`now`, when not inside one) or soon, and
    // the settle frames after it.
    void input(bool now);
    // The frame that was due cannot be drawn yet (a hidden window, a lost
    // device): it is asked for again in `ms` milliseconds, with no frame
    // drawn meanwhile.
    void defer(UINT ms);
    // The view's render message or timer arrived.
    void onScheduled();

    // Around one frame: beginFrame is false when a frame is already being drawn.
    bool beginFrame();
    void endFrame();
    bool inFrame() const { return _inFrame; }

private:
    void schedule();

    std::function<void()> _render;
    HWND _view = nullptr;
    bool _stopped = false;
    bool _requested = false;  // a frame is wanted
    bool _scheduled = false;  // a render message or the timer is on its way
    bool _inFrame = false;
    int _settleFrames = 0;
    LONGLONG _lastFrameMs = -1000;
};

// Monotonic time from the performance counter.
LONGLONG nowUs();
inline LONGLONG nowMs() { return nowUs() / 1000; }

}  // namespace quelvar::engine
