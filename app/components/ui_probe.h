#pragma once
// The Windows tests' probe file. When QUELVAR_UI_PROBE names a file, the
// probes of each frame (components/accessibility.h: control rectangles and
// values drawing code declared with a probe name) are written there after
// the frame, only when they changed: "frames <n>" (the frames drawn so far),
// then one "<name> <x> <y> <width> <height>" or "<name> <value>" line each,
// in screen pixels of the view. Without the variable nothing is kept.
// Only the app root uses this; drawing code declares probes through
// components/access_widgets.h.
#include <string>

namespace quelvar::ui {

bool probesWanted();
// Writes a drawn frame's probe lines.
void flushProbes(const std::string& lines);

// A hidden window draws no frames, yet the tests read how the start-up
// stands while the program sits in the tray: sets the "<name> <value>" line
// in the file without a frame, keeping the last frame's lines and its frame
// count.
void probeBetweenFrames(const std::string& name, const std::string& value);

}  // namespace quelvar::ui
