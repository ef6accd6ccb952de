#pragma once
// The floating bar as screen readers know it: a live region ("polite") whose
// name is the dictation's state, so that Narrator or NVDA says "Listening",
// "Transcribing", "Pasted to Cursor" as the state changes, while the bar
// itself never takes the focus. Built with Windows' Direct Annotation
// (IAccPropServices) on the bar's window and EVENT_OBJECT_LIVEREGIONCHANGED.
#include <windows.h>

namespace quelvar {

class HudAnnouncer {
public:
    // Marks `window` as a polite live region (once, after it is created; COM
    // is initialised on this thread).
    static void Attach(HWND window);
    // Names the state (a HudState value) and raises the live-region change;
    // the hidden state is not announced.
    static void Announce(HWND window, int state);
    // Drops the annotations (before the window is destroyed).
    static void Detach(HWND window);
};

}  // namespace quelvar
