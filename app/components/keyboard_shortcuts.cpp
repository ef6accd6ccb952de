/*
 * Maps Ctrl+F to the search on History and Ctrl with a digit to a sidebar page; other input gives
 * a default ShortcutAction.
 */
#include "components/keyboard_shortcuts.h"

#include "components/app_sidebar.h"

namespace quelvar {

ShortcutAction shortcutFor(ShortcutModifiers modifiers, char key) {
    if (!modifiers.ctrl || modifiers.alt || modifiers.shift) return {};
    if (key == 'F') return {ShortcutAction::Kind::focusSearch, AppPage::history};
    // Digits follow the sidebar's order: '3' is index 2, Statistics. The upper bound keeps the
    // index inside the array.
    if (key >= '1' && key < '1' + kSidebarEntryCount)
        return {ShortcutAction::Kind::showPage, sidebarEntries()[key - '1'].page};
    return {};
}

}  // namespace quelvar
