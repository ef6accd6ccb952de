#pragma once
// Drawing code declares its controls here, once each, as it draws them: the
// frame's accessibility tree and the Windows tests' probes are built from
// these declarations (components/accessibility.h). Roles and states are the
// module API's QuelvarAccessRole and QuelvarAccessState.
//
// A control drawn with hitArea() or inputText() is declared right after it
// (accessItem/accessEdit): it takes the ImGui id of that item, so a client's
// invoke, toggle or select reaches it as a click (hitArea returns true in the
// next frame), and a new value reaches inputText as typed text.
//
// Probe names are for the Windows tests (QUELVAR_UI_PROBE): the rectangle is
// written as "<name> <x> <y> <width> <height>". Names in use: sidebar.<page>
// (dashboard, history, statistics, settings, about), topbar.voice, toast,
// settings.darkMode, dashboard.mic, dashboard.reveal, dashboard.engineSetup,
// dashboard.retry, history.search, history.clearAll, history.card0.copy,
// history.card0.delete, history.list; focus: the control with the keyboard
// focus ring. Some names carry the text shown
// ("history.status 300 saved dictations"). Values: history.readyMs (from
// opening the page to its first page drawn), statistics.readyMs (from opening
// the page to its first figures drawn), statistics.growthFrames (frames drawn
// while the charts grew), statistics.loads (loads of the page's figures
// finished).
#include <string>
#include <string_view>

#include "imgui.h"
#include "quelvar_module_api.h"

namespace quelvar::ui {

// Whether this frame records controls (a client listens, or probes are on):
// names that cost work to build (described names) are built only then.
bool accessOn();

// The last ImGui item (a hitArea) as a control, with the item's rectangle or
// the one given.
void accessItem(int role, std::string_view name, unsigned int state = 0, std::string_view probe = {});
void accessItemAt(int role, std::string_view name, ImVec2 min, ImVec2 max, unsigned int state = 0,
                  std::string_view probe = {});
// The last item as an edit (inputText) showing `text`.
void accessEdit(std::string_view name, std::string_view text, ImVec2 min, ImVec2 max, std::string_view probe = {});
// The last item as a combo box showing `value`, open (its list shows) or closed.
void accessCombo(std::string_view name, std::string_view value, bool expanded, ImVec2 min, ImVec2 max,
                 std::string_view probe = {});
// Text that is read but not pressed; `key` keeps its id when the text changes.
void accessText(const char* key, std::string_view text, ImVec2 min, ImVec2 max, std::string_view probe = {});
// A progress indicator (a spinner, a level meter) with its status as value.
void accessProgress(const char* key, std::string_view name, std::string_view value, ImVec2 min, ImVec2 max);

// A group (a page, a card, a list, the page list, the range tabs): what is
// declared until accessEnd() sits in it. A SCROLLABLE group is begun inside
// its ImGui child window: it reports that window's scroll position and takes
// a client's scroll requests.
void accessBegin(const char* key, int role, std::string_view name, ImVec2 min, ImVec2 max, unsigned int state = 0,
                 std::string_view probe = {});
void accessEnd();

// A rectangle or value for the Windows tests only.
void probe(std::string_view name, ImVec2 min, ImVec2 max);
void probeValue(std::string_view name, std::string_view value);

// Called by hitArea and inputText for the item just drawn: the client's
// action queued for it, if any (see accessibility.h). A FOCUS request is
// carried out here and not returned.
int takeAccessAction(std::string* text = nullptr);

}  // namespace quelvar::ui
