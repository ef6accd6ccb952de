#pragma once
// Frames on demand: code that changed what the screen shows (a timer fired,
// a result arrived, an animation runs) asks for a frame here. In the module
// the UI engine binds the hook at start-up; without a hook (native tests,
// before binding, after the engine is gone) requests are only counted.
#include <cstdint>

namespace quelvar::ui {

// A frame soon: after a state change, or every frame while animating.
// UI thread only.
void requestFrame();

// Where requests go: `hook(context)` per request; a null hook only counts.
void setFrameRequestHook(void (*hook)(void*), void* context);

// Requests made so far (tests read the difference around an action).
std::uint64_t frameRequestCount();

}  // namespace quelvar::ui
