#pragma once
// The window's keyboard shortcuts, apart from the keys ImGui's navigation
// handles (Tab, the arrow keys, Space, Enter, Escape): Ctrl+1 to Ctrl+5 open
// the pages in the sidebar's order, Ctrl+F opens History with its search
// field focused. ImGui-free, so the table is tested natively.
#include "components/app_page.h"

namespace quelvar {

struct ShortcutAction {
    enum class Kind { none, showPage, focusSearch };
    Kind kind = Kind::none;
    AppPage page = AppPage::dashboard;  // the page to show (History for focusSearch)
};

// The modifiers held with a key.
struct ShortcutModifiers {
    bool ctrl = false, shift = false, alt = false;
};

// The action of `key` (an upper-case letter or a digit, as on the key cap)
// pressed with `modifiers`. Ctrl with Alt is AltGr on many keyboards, which
// types characters ('@' is AltGr+2 on some layouts), so it is no shortcut.
ShortcutAction shortcutFor(ShortcutModifiers modifiers, char key);

}  // namespace quelvar
