#pragma once
// Control rectangles for the Windows tests. When QUELVAR_UI_PROBE names a
// file, the rectangles drawing code publishes during a frame are written
// there after the frame (only when they changed), one line each:
//     <name> <x> <y> <width> <height>
// in screen pixels of the view. Without the variable nothing is kept.
//
// Names in use: sidebar.<page> (dashboard, history, statistics, settings,
// about), topbar.voice, toast, settings.darkMode, dashboard.mic,
// dashboard.reveal, dashboard.engineSetup, dashboard.retry, history.search,
// history.clearAll, history.card0.copy, history.card0.delete, history.list.
#include "imgui.h"

namespace quelvar::ui {

void probe(const char* name, ImVec2 min, ImVec2 max);
// Writes the frame's rectangles (called by the app root after each frame).
void flushProbes();

}  // namespace quelvar::ui
