/*
 * Turns requests for a frame into a render message or a timer on the view, and runs the render
 * callback when it arrives. A request made while a frame is being drawn only sets _requested;
 * endFrame schedules it after storing that frame's end time. After stop, requests are dropped and
 * beginFrame refuses.
 */
#include "frame_scheduler.h"

namespace quelvar::engine {

namespace {
constexpr LONGLONG kFrameIntervalMs = 16;
// Frames drawn after an input frame, so that what the input changed (a page
// switch, a hover state, a window that sizes itself) settles on screen.
constexpr int kSettleFrames = 2;
}  // namespace

LONGLONG nowUs() {
    static const LONGLONG freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    // Multiplied as a double: at 10 MHz a 64-bit integer product would overflow after about ten
    // days.
    return LONGLONG(c.QuadPart * 1000000.0 / double(freq));
}

void FrameScheduler::stop() {
    _stopped = true;
    if (_view && IsWindow(_view)) KillTimer(_view, kTimerId);
}

void FrameScheduler::request() {
    if (_stopped || !_view) return;
    _requested = true;
    if (!_inFrame) schedule();
}

void FrameScheduler::schedule() {
    if (_scheduled || !_view) return;
    _scheduled = true;
    // A frame that ended 5 ms ago gives an 11 ms timer; 16 ms or more posts at once.
    LONGLONG wait = kFrameIntervalMs - (nowMs() - _lastFrameMs);
    if (wait <= 0) PostMessageW(_view, kRenderMessage, 0, 0);
    else SetTimer(_view, kTimerId, UINT(wait), nullptr);
}

void FrameScheduler::defer(UINT ms) {
    if (_stopped || !_view) return;
    _requested = true;
    _scheduled = true;
    SetTimer(_view, kTimerId, ms, nullptr);  // replaces a sooner one
}

void FrameScheduler::onScheduled() {
    _scheduled = false;
    KillTimer(_view, kTimerId);
    if (_requested) _render();
}

void FrameScheduler::input(bool now) {
    _settleFrames = kSettleFrames;
    if (now && !_inFrame) _render();
    else request();
}

bool FrameScheduler::beginFrame() {
    if (_inFrame || _stopped) return false;
    _requested = false;
    _inFrame = true;
    return true;
}

void FrameScheduler::endFrame() {
    _lastFrameMs = nowMs();
    _inFrame = false;
    // An input frame is followed by two more: the count goes 2, 1, 0, and the third frame's end
    // adds no request.
    if (_settleFrames > 0) {
        --_settleFrames;
        _requested = true;
    }
    if (_requested) schedule();
}

}  // namespace quelvar::engine
