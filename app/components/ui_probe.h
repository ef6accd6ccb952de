#pragma once
// Control rectangles for the Windows tests. When QUELVAR_UI_PROBE names a
// file, the rectangles drawing code publishes during a frame are written
// there after the frame (only when they changed), one line each:
//     <name> <x> <y> <width> <height>
// in screen pixels of the view, and "frames <n>", the frames drawn so far.
// Without the variable nothing is kept.
//
// Names in use: sidebar.<page> (dashboard, history, statistics, settings,
// about), topbar.voice, toast, settings.darkMode, dashboard.mic,
// dashboard.reveal, dashboard.engineSetup, dashboard.retry, history.search,
// history.clearAll, history.card0.copy, history.card0.delete, history.list;
// focus: the control with the keyboard focus ring.
// Some names carry the text shown ("history.status 300 saved dictations").
// Values: history.readyMs (from opening the page to its first page drawn),
// statistics.readyMs (from opening the page to its first figures drawn),
// statistics.growthFrames (frames drawn while the charts grew),
// statistics.loads (loads of the page's figures finished).
#include <string>

#include "imgui.h"

namespace quelvar::ui {

void probe(const char* name, ImVec2 min, ImVec2 max);
// A value instead of a rectangle: "<name> <value>".
void probeValue(const char* name, const std::string& value);
// Writes the frame's rectangles (called by the app root after each frame).
void flushProbes();

}  // namespace quelvar::ui
