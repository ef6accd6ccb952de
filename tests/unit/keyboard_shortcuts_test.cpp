// The window's keyboard shortcuts: which key with which modifiers does what.
#include <gtest/gtest.h>

#include <string>

#include "components/keyboard_shortcuts.h"

using namespace quelvar;
using Kind = ShortcutAction::Kind;

namespace {
std::string describe(const ShortcutAction& a) {
    switch (a.kind) {
    case Kind::none: return "none";
    case Kind::showPage: return "show " + toString(a.page);
    case Kind::focusSearch: return "search in " + toString(a.page);
    }
    return "?";
}
}  // namespace

TEST(KeyboardShortcuts, CtrlWithADigitOrFAloneActs) {
    const ShortcutModifiers ctrl{true, false, false};
    struct Row {
        ShortcutModifiers mods;
        char key;
        const char* want;
    };
    const Row rows[] = {
        // Ctrl+1..5: the pages as the sidebar lists them, top to bottom.
        {ctrl, '1', "show AppPage.dashboard"},
        {ctrl, '2', "show AppPage.history"},
        {ctrl, '3', "show AppPage.statistics"},
        {ctrl, '4', "show AppPage.settings"},
        {ctrl, '5', "show AppPage.about"},
        // Past the five pages, and the digit zero: nothing.
        {ctrl, '6', "none"},
        {ctrl, '9', "none"},
        {ctrl, '0', "none"},
        // Ctrl+F: History, its search field focused.
        {ctrl, 'F', "search in AppPage.history"},
        {ctrl, 'G', "none"},
        // Without Ctrl the keys are typed (into the search field, say).
        {{false, false, false}, '1', "none"},
        {{false, false, false}, 'F', "none"},
        {{false, true, false}, 'F', "none"},
        // Ctrl+Alt is AltGr, which types characters on many layouts.
        {{true, false, true}, '2', "none"},
        {{true, false, true}, 'F', "none"},
        // Ctrl+Shift is another shortcut (none of ours).
        {{true, true, false}, '1', "none"},
        {{true, true, false}, 'F', "none"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("key ") + r.key + (r.mods.ctrl ? " ctrl" : "") + (r.mods.shift ? " shift" : "") +
                     (r.mods.alt ? " alt" : ""));
        EXPECT_EQ(describe(shortcutFor(r.mods, r.key)), r.want);
    }
}
