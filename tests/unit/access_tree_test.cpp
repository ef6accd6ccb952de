/*
 * Checks how a flat list of controls is navigated as a tree, how two such trees are compared, and
 * how long a client counts as listening. Nodes refer to their parent by index in the list, while
 * focus and lookup work with ids; -1 stands for the view or for no node, and id 0 for no control.
 * Most tests start from the small tree that page() builds, and the comparison cases alter a copy
 * of its items and build a new tree from them. The listening window is tested on its own with
 * times passed in, so no test waits for a clock.
 */
#include "access_tree.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quelvar::engine;

namespace {

// The parent is an index into the list the item will stand in, not an id.
AccessItem item(unsigned id, int parent, unsigned state = 0, std::string name = {}) {
    AccessItem n;
    n.id = id;
    n.parent = parent;
    n.state = state;
    n.name = std::move(name);
    // Boxes lie side by side by id: id 13 covers x from 130 to 140. Without further changes no two
    // of them overlap.
    n.x = float(id) * 10;
    n.y = 0;
    n.width = 10;
    n.height = 10;
    return n;
}

// A page (0) with a button (1), a list (2) of two items (3, 4) and a text (5).
AccessTree page(unsigned focusedId = 0) {
    // Ids are the index plus 10, so a mix-up of the two shows: item(13, 2) is a child of the node
    // at index 2, whose id is 12.
    std::vector<AccessItem> items = {item(10, -1), item(11, 0), item(12, 0), item(13, 2), item(14, 2), item(15, 0)};
    // No item has id 0, so the default argument leaves the page without a focus.
    for (AccessItem& n : items)
        if (n.id == focusedId) n.state |= kAccessFocused;
    return AccessTree(items);
}

}  // namespace

TEST(AccessTree, NavigatesByParentIndices) {
    const AccessTree t = page();
    struct Case {
        const char* what;
        int got, want;
    };
    // Children of a list sit between it and its next sibling, so a sibling step has to compare
    // parents: after index 2 comes 5, not 3.
    const Case cases[] = {
        {"the view's first child", t.firstChild(-1), 0},
        {"the view's last child", t.lastChild(-1), 0},
        {"the page's first child", t.firstChild(0), 1},
        {"the page's last child", t.lastChild(0), 5},
        {"after the button: the list", t.nextSibling(1), 2},
        {"after the list: the text, past the list's items", t.nextSibling(2), 5},
        {"before the text: the list", t.previousSibling(5), 2},
        {"before the button: none", t.previousSibling(1), -1},
        {"after the last item: none", t.nextSibling(4), -1},
        {"before the second item: the first", t.previousSibling(4), 3},
        {"the button has no children", t.firstChild(1), -1},
        {"the list's last child", t.lastChild(2), 4},
        {"by id", t.indexOf(14), 4},
        {"an unknown id", t.indexOf(99), -1},
        {"id 0 is never found", t.indexOf(0), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(AccessTree, AParentThatDoesNotComeEarlierMakesAChildOfTheView) {
    // The five nodes have indices 0 to 4. Parent 5 is past the end, 2 is the node's own index and
    // -7 is negative, so all three become -1; only the last item, which names index 0, keeps its
    // parent.
    const AccessTree t({item(1, -1), item(2, 5), item(3, 2), item(4, -7), item(5, 0)});
    EXPECT_EQ(t.at(1).parent, -1);  // a later node: no cycles
    EXPECT_EQ(t.at(2).parent, -1);  // itself
    EXPECT_EQ(t.at(3).parent, -1);
    EXPECT_EQ(t.at(4).parent, 0);   // an earlier node stays the parent
    EXPECT_EQ(t.nextSibling(0), 1);
    EXPECT_EQ(t.firstChild(0), 4);
}

TEST(AccessTree, FindsTheFocusAndTheDeepestControlAtAPoint) {
    EXPECT_EQ(page().focused(), 0u);
    EXPECT_EQ(page(13).focused(), 13u);
    std::vector<AccessItem> items = {item(1, -1), item(2, 0)};
    // The page now covers x from 10 to 110 and the button 20 to 30. At x 25 both match and the
    // child wins, at 80 only the page does, and y 50 is below both.
    items[0].width = 100;  // the page covers the button
    const AccessTree t(items);
    EXPECT_EQ(t.at(25.0f, 5.0f), 1);  // the button, drawn over the page
    EXPECT_EQ(t.at(80.0f, 5.0f), 0);
    EXPECT_EQ(t.at(80.0f, 50.0f), -1);
}

TEST(AccessTree, TellsWhatChangedBetweenTwoTrees) {
    // Builds a copy of the tree in which one control has a new state, replaced as a whole and not
    // merged, and a new value if one is given.
    auto with = [](AccessTree t, unsigned id, unsigned state, const char* value = nullptr) {
        std::vector<AccessItem> items = t.items();
        for (AccessItem& n : items)
            if (n.id == id) {
                n.state = state;
                if (value) {
                    n.value = value;
                    n.hasValue = true;
                }
            }
        return AccessTree(items);
    };
    struct Case {
        const char* what;
        AccessTree before, after;
        bool structure;
        unsigned focus;
        std::vector<AccessDiff::Kind> changes;
    };
    std::vector<AccessItem> moved = page().items();
    // Ids and their number stay the same; only the parent differs, and that alone must count as a
    // change of structure.
    moved[5].parent = 2;  // the text moves into the list
    std::vector<AccessItem> shorter = page().items();
    // The last item is nobody's parent, so the other parent indices remain right.
    shorter.pop_back();
    // A focus move is reported in newFocus and not among the changes. There 0 covers both an
    // unchanged focus and one that left the controls.
    const Case cases[] = {
        {"the same tree", page(), page(), false, 0, {}},
        {"a control went", page(), AccessTree(shorter), true, 0, {}},
        {"a control moved to another parent", page(), AccessTree(moved), true, 0, {}},
        {"the focus came to a control", page(), page(11), false, 11, {}},
        {"the focus moved on", page(11), page(13), false, 13, {}},
        {"the focus left the controls", page(11), page(), false, 0, {}},
        {"a switch turned on", page(), with(page(), 11, kAccessChecked), false, 0, {AccessDiff::Kind::toggled}},
        {"an item was selected and expanded", page(), with(page(), 13, kAccessSelected | kAccessExpanded), false, 0,
         {AccessDiff::Kind::selected, AccessDiff::Kind::expanded}},
        {"a value changed", page(), with(page(), 12, 0, "hello"), false, 0, {AccessDiff::Kind::value}},
    };
    for (const Case& c : cases) {
        const AccessDiff d = diffTrees(c.before, c.after);
        EXPECT_EQ(d.structure, c.structure) << c.what;
        EXPECT_EQ(d.newFocus, c.focus) << c.what;
        // Kinds are compared in order, so a control that changed in two ways must report selected
        // before expanded.
        std::vector<AccessDiff::Kind> kinds;
        for (const AccessDiff::Change& change : d.changes) kinds.push_back(change.kind);
        EXPECT_EQ(kinds, c.changes) << c.what;
    }
}

TEST(ListenWindow, OpensAtARequestAndClosesWhenNoneCameForAWhile) {
    ListenWindow w;
    EXPECT_FALSE(w.everAsked());
    EXPECT_FALSE(w.open(0));
    // asked() tells whether the window was closed until this request, which is when the caller
    // needs a fresh tree.
    EXPECT_TRUE(w.asked(1000));  // the first request: the tree must be drawn
    EXPECT_TRUE(w.open(1000));
    EXPECT_TRUE(w.open(1000 + ListenWindow::kHoldMs - 1));
    // This answer needs kHoldMs to be above 2000, the time since the first request. The request
    // also restarts the hold, which now ends at 3000 + kHoldMs, with that moment itself already
    // closed.
    EXPECT_FALSE(w.asked(3000));  // still open: the tree is current
    EXPECT_TRUE(w.open(3000 + ListenWindow::kHoldMs - 1));
    EXPECT_FALSE(w.open(3000 + ListenWindow::kHoldMs));
    EXPECT_TRUE(w.asked(3000 + ListenWindow::kHoldMs + 10));  // closed meanwhile: draw again
}
