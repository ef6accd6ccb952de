// The accessibility tree built from the controls a frame declares: reading
// order, nesting, names, ids that stay across frames, the Windows tests'
// probe lines, and a client's actions reaching the control in the next frame.
#include "components/accessibility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvar::ui {
namespace {

// The rectangle is given as left, top, right and bottom, while nodes and probe lines carry origin
// and size: {268, 92, 700, 136} comes out as 268, 92, 432, 44.
AccessControl control(unsigned int id, int role, std::string name, AccessRect rect = {}, unsigned int state = 0,
                      std::string probe = {}) {
    AccessControl c;
    c.id = id;
    c.role = role;
    c.name = std::move(name);
    c.rect = rect;
    c.state = state;
    c.probe = std::move(probe);
    return c;
}

// One frame as the main screen draws it: the page list, then the page with a
// search field, a status text and a list of two cards with their buttons.
void drawFrame(AccessRegistry& r, const std::string& search = "rain") {
    // Controls added between beginGroup and endGroup become children of that group, so the calls
    // must pair up. The tests below rely on these ids and on the order of the calls.
    r.beginGroup(control(100, QUELVAR_ACCESS_LIST, "Pages"));
    r.add(control(101, QUELVAR_ACCESS_LIST_ITEM, "Dashboard"));
    r.add(control(102, QUELVAR_ACCESS_LIST_ITEM, "History", {}, QUELVAR_ACCESS_SELECTED));
    r.endGroup();
    r.beginGroup(control(200, QUELVAR_ACCESS_PANE, "History", {236, 88, 1000, 700}));
    // The one control here with a probe name, so it alone gives a probe line when this frame is
    // drawn.
    AccessControl edit = control(201, QUELVAR_ACCESS_EDIT, "Search your dictations", {268, 92, 700, 136},
                                 QUELVAR_ACCESS_FOCUSABLE, "history.search");
    edit.value = search;
    r.add(std::move(edit));
    r.add(control(202, QUELVAR_ACCESS_TEXT, "2 of 5 dictations"));
    AccessControl list = control(203, QUELVAR_ACCESS_LIST, "Dictations", {}, QUELVAR_ACCESS_SCROLLABLE);
    // Set before the list is moved into beginGroup; afterwards the local object no longer holds
    // the control.
    list.scrollPercent = 25;
    r.beginGroup(std::move(list));
    // Card 0 gets ids 300, 400 and 500, card 1 gets 301, 401 and 501, so each button can be
    // addressed by itself.
    for (unsigned int card = 0; card < 2; ++card) {
        r.beginGroup(control(300 + card, QUELVAR_ACCESS_LIST_ITEM, "Dictation from 2:5" + std::to_string(card) + " PM"));
        r.add(control(400 + card, QUELVAR_ACCESS_BUTTON, "Copy dictation from 2:5" + std::to_string(card) + " PM"));
        r.add(control(500 + card, QUELVAR_ACCESS_BUTTON, "Delete dictation from 2:5" + std::to_string(card) + " PM"));
        r.endGroup();
    }
    // Closes the list of dictations; the next call closes the page around it.
    r.endGroup();
    r.endGroup();
}

// What a node should be; parent is an index into the same array, with -1 for a node at the top.
struct Expected {
    const char* name;
    int role;
    int parent;
};

TEST(AccessTree, ControlsDrawnBecomeNodesInReadingOrderUnderTheirGroups) {
    AccessRegistry r;
    // The first argument asks for the tree, the second for the probes.
    r.beginFrame(true, false);
    drawFrame(r);
    r.endFrame();
    // Two nodes are called History, the list entry and the page, so role and parent are needed to
    // tell them apart. The second card is at index 10 under the list at 6, and its buttons point
    // to 10.
    const Expected expected[] = {
        {"Pages", QUELVAR_ACCESS_LIST, -1},
        {"Dashboard", QUELVAR_ACCESS_LIST_ITEM, 0},
        {"History", QUELVAR_ACCESS_LIST_ITEM, 0},
        {"History", QUELVAR_ACCESS_PANE, -1},
        {"Search your dictations", QUELVAR_ACCESS_EDIT, 3},
        {"2 of 5 dictations", QUELVAR_ACCESS_TEXT, 3},
        {"Dictations", QUELVAR_ACCESS_LIST, 3},
        {"Dictation from 2:50 PM", QUELVAR_ACCESS_LIST_ITEM, 6},
        {"Copy dictation from 2:50 PM", QUELVAR_ACCESS_BUTTON, 7},
        {"Delete dictation from 2:50 PM", QUELVAR_ACCESS_BUTTON, 7},
        {"Dictation from 2:51 PM", QUELVAR_ACCESS_LIST_ITEM, 6},
        {"Copy dictation from 2:51 PM", QUELVAR_ACCESS_BUTTON, 10},
        {"Delete dictation from 2:51 PM", QUELVAR_ACCESS_BUTTON, 10},
    };
    const auto& nodes = r.nodes();
    // Stops on a different count, as the loop indexes both arrays by the same i.
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(nodes[i].name, expected[i].name);
        EXPECT_EQ(nodes[i].role, expected[i].role);
        EXPECT_EQ(nodes[i].parent, expected[i].parent);
        EXPECT_LT(nodes[i].parent, int(i));  // a parent comes before its children
    }
    // Rectangles as origin and size, values and states as declared.
    EXPECT_EQ(nodes[4].x, 268);
    EXPECT_EQ(nodes[4].y, 92);
    EXPECT_EQ(nodes[4].width, 432);
    EXPECT_EQ(nodes[4].height, 44);
    EXPECT_STREQ(nodes[4].value, "rain");
    // A control that declares no value has a null pointer here, not an empty text.
    EXPECT_EQ(nodes[5].value, nullptr);
    EXPECT_EQ(nodes[2].state, unsigned(QUELVAR_ACCESS_SELECTED));
    EXPECT_EQ(nodes[6].scroll_percent, 25);
    // -1 means that no scroll position was declared, which keeps it apart from 0 percent.
    EXPECT_EQ(nodes[5].scroll_percent, -1);
}

TEST(AccessTree, IdsStayTheSameAcrossFramesAndAreUniqueAndNonZero) {
    AccessRegistry r;
    std::vector<unsigned int> first;
    for (int frame = 0; frame < 3; ++frame) {
        r.beginFrame(true, false);
        // The search text changes after the first frame; an id that depended on a control's value
        // would change with it.
        drawFrame(r, frame == 0 ? "rain" : "snow");
        // A widget drawn twice with the same ImGui id, and texts without one.
        r.add(control(101, QUELVAR_ACCESS_BUTTON, "Again"));
        // Two texts with id 0 and the same name must still get different ids, and the same ones
        // again in the next frame.
        r.add(control(0, QUELVAR_ACCESS_TEXT, "Quelvar"));
        r.add(control(0, QUELVAR_ACCESS_TEXT, "Quelvar"));
        r.endFrame();
        std::vector<unsigned int> ids;
        for (const auto& n : r.nodes()) ids.push_back(n.id);
        // The first frame sets the reference, so the comparison below has its effect in the second
        // and third frames.
        if (frame == 0) first = ids;
        EXPECT_EQ(ids, first) << "frame " << frame;
    }
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_NE(first[i], 0u);
        for (size_t j = i + 1; j < first.size(); ++j) EXPECT_NE(first[i], first[j]) << i << " and " << j;
    }
    // Dashboard was added with 101 before the button that repeats it, so the first comer keeps the
    // id and the later one gets another.
    EXPECT_EQ(first[1], 101u);  // the ImGui id itself where it is unique
}

TEST(AccessTree, GroupsLeftOpenAreClosedAndAStrayEndIsHarmless) {
    AccessRegistry r;
    r.beginFrame(true, false);
    // No group is open yet, so this end has nothing to close and must not disturb the group that
    // follows.
    r.endGroup();
    r.beginGroup(control(1, QUELVAR_ACCESS_PANE, "Dialog"));
    r.add(control(2, QUELVAR_ACCESS_BUTTON, "Cancel"));
    // The dialog's group is still open here, and endFrame has to close it. Otherwise Settings in
    // the next frame would become its child instead of a node at the top.
    r.endFrame();
    r.beginFrame(true, false);
    r.add(control(3, QUELVAR_ACCESS_BUTTON, "Settings"));
    r.endFrame();
    ASSERT_EQ(r.nodes().size(), 1u);
    EXPECT_EQ(r.nodes()[0].parent, -1);
}

TEST(AccessTree, NothingIsRecordedWhileNoClientListensAndNoProbeIsAsked) {
    AccessRegistry r;
    // With neither a tree nor probes asked for, drawing code can make the same calls and they
    // leave nothing behind, the direct probe calls included.
    r.beginFrame(false, false);
    EXPECT_FALSE(r.recording());
    drawFrame(r);
    r.probeRect("history.card0", {1, 2, 3, 4});
    r.probeValue("history.readyMs", "12");
    r.endFrame();
    EXPECT_TRUE(r.nodes().empty());
    EXPECT_EQ(r.probeLines(), "");
    // With probes only, the probes are kept but no tree is built.
    r.beginFrame(false, true);
    drawFrame(r);
    r.endFrame();
    EXPECT_TRUE(r.nodes().empty());
    // All the controls were declared again, but only the search field has a probe name.
    EXPECT_EQ(r.probeLines(), "history.search 268 92 432 44\n");
}

TEST(AccessProbes, LinesAreOrderedByNameWithRoundedRectanglesAndValues) {
    AccessRegistry r;
    r.beginFrame(false, true);
    // Width and height are rounded from the exact difference, not from rounded edges: 224.5 - 12.4
    // = 212.1 gives 212 and 132.4 - 90.6 = 41.8 gives 42. Rounding the edges first would make the
    // height 132 - 91 = 41.
    r.add(control(1, QUELVAR_ACCESS_LIST_ITEM, "Settings", {12.4f, 90.6f, 224.5f, 132.4f}, 0, "sidebar.settings"));
    // The probe name may carry text after a space; it is written as it stands, with the rectangle
    // behind it.
    r.add(control(2, QUELVAR_ACCESS_TEXT, "300 saved dictations", {300, 150, 500, 166}, 0,
                  "history.status 300 saved dictations"));
    // A value probe has no rectangle, so its line is just the name and the value. It is declared
    // before history.card0 but written last, as lines are sorted by name.
    r.probeValue("statistics.readyMs", "41");
    r.probeRect("history.card0", {10, 20, 110, 70});
    r.add(control(3, QUELVAR_ACCESS_BUTTON, "Copy", {}, 0, ""));  // no probe name: not written
    r.endFrame();
    EXPECT_EQ(r.probeLines(),
              "history.card0 10 20 100 50\n"
              "history.status 300 saved dictations 300 150 200 16\n"
              "sidebar.settings 12 91 212 42\n"
              "statistics.readyMs 41\n");
    // The next frame starts empty.
    r.beginFrame(false, true);
    r.endFrame();
    EXPECT_EQ(r.probeLines(), "");
}

TEST(AccessActions, WhatEachKindOfControlTakes) {
    struct Case {
        int role;
        unsigned int state;
        int action;
        bool takes;
    };
    // Invoke, toggle, select and set value depend on the role, and a disabled button or a
    // read-only field refuses them. Expand, scroll and focus need the matching state flag: a combo
    // box without the expandable flag does not expand. Action numbers 0 and 99 are refused.
    const Case cases[] = {
        {QUELVAR_ACCESS_BUTTON, 0, QUELVAR_ACCESS_INVOKE, true},
        {QUELVAR_ACCESS_BUTTON, QUELVAR_ACCESS_DISABLED, QUELVAR_ACCESS_INVOKE, false},
        {QUELVAR_ACCESS_BUTTON, 0, QUELVAR_ACCESS_TOGGLE_IT, false},
        {QUELVAR_ACCESS_HYPERLINK, 0, QUELVAR_ACCESS_INVOKE, true},
        {QUELVAR_ACCESS_TOGGLE, 0, QUELVAR_ACCESS_TOGGLE_IT, true},
        {QUELVAR_ACCESS_TOGGLE, 0, QUELVAR_ACCESS_SET_VALUE, false},
        {QUELVAR_ACCESS_LIST_ITEM, 0, QUELVAR_ACCESS_SELECT, true},
        {QUELVAR_ACCESS_TAB_ITEM, 0, QUELVAR_ACCESS_SELECT, true},
        {QUELVAR_ACCESS_TEXT, 0, QUELVAR_ACCESS_SELECT, false},
        {QUELVAR_ACCESS_TEXT, 0, QUELVAR_ACCESS_INVOKE, false},
        {QUELVAR_ACCESS_EDIT, 0, QUELVAR_ACCESS_SET_VALUE, true},
        {QUELVAR_ACCESS_EDIT, QUELVAR_ACCESS_READ_ONLY, QUELVAR_ACCESS_SET_VALUE, false},
        {QUELVAR_ACCESS_COMBO_BOX, QUELVAR_ACCESS_EXPANDABLE, QUELVAR_ACCESS_EXPAND, true},
        {QUELVAR_ACCESS_COMBO_BOX, 0, QUELVAR_ACCESS_EXPAND, false},
        {QUELVAR_ACCESS_LIST, QUELVAR_ACCESS_SCROLLABLE, QUELVAR_ACCESS_SCROLL_DOWN, true},
        {QUELVAR_ACCESS_LIST, 0, QUELVAR_ACCESS_SCROLL_UP, false},
        {QUELVAR_ACCESS_BUTTON, QUELVAR_ACCESS_FOCUSABLE, QUELVAR_ACCESS_FOCUS, true},
        {QUELVAR_ACCESS_TEXT, 0, QUELVAR_ACCESS_FOCUS, false},
        {QUELVAR_ACCESS_BUTTON, 0, 0, false},
        {QUELVAR_ACCESS_BUTTON, 0, 99, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accessTakes(c.role, c.state, c.action), c.takes) << c.role << " " << c.state << " " << c.action;
}

TEST(AccessActions, AnActionReachesItsControlOnceInTheNextFrame) {
    AccessRegistry r;
    r.beginFrame(true, false);
    drawFrame(r);
    r.endFrame();
    // queueAction answers at once from the tree of the last finished frame: the control must be in
    // it and must take the action.
    EXPECT_FALSE(r.queueAction(999, QUELVAR_ACCESS_INVOKE, ""));            // no such control
    EXPECT_FALSE(r.queueAction(202, QUELVAR_ACCESS_INVOKE, ""));            // a text is not pressed
    EXPECT_TRUE(r.queueAction(401, QUELVAR_ACCESS_INVOKE, ""));
    EXPECT_TRUE(r.queueAction(201, QUELVAR_ACCESS_SET_VALUE, "storm"));
    EXPECT_TRUE(r.hasQueuedActions());
    EXPECT_FALSE(r.takeAction(401)) << "not before the next frame";

    // beginFrame is what makes the queued actions available to the controls of this frame.
    r.beginFrame(true, false);
    // The same button on the other card: an action goes by id and reaches no neighbour.
    EXPECT_FALSE(r.takeAction(400));
    const auto invoke = r.takeAction(401);
    // The result is empty when nothing is waiting, so it is checked before it is dereferenced.
    ASSERT_TRUE(invoke);
    EXPECT_EQ(invoke->action, QUELVAR_ACCESS_INVOKE);
    EXPECT_FALSE(r.takeAction(401)) << "taken once";
    const auto value = r.takeAction(201);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->action, QUELVAR_ACCESS_SET_VALUE);
    EXPECT_EQ(value->text, "storm");
    drawFrame(r);
    r.endFrame();

    // An action whose control the next frame did not draw is dropped with it.
    EXPECT_TRUE(r.queueAction(500, QUELVAR_ACCESS_INVOKE, ""));
    // Nothing is drawn or taken in this frame, so the action for 500 ends with it. If it lived on,
    // a control that came back later would be pressed by an old request.
    r.beginFrame(true, false);
    r.endFrame();
    r.beginFrame(true, false);
    EXPECT_FALSE(r.takeAction(500));
    r.endFrame();
    // Nor can a control be reached once the tree it was in is gone.
    EXPECT_FALSE(r.queueAction(500, QUELVAR_ACCESS_INVOKE, ""));
}

// A request for the state a control is already in succeeds without being queued. Queuing it could
// do the opposite if the control answers an action with a click that switches between open and
// closed.
TEST(AccessActions, ExpandingWhatIsOpenIsAlreadyDone) {
    AccessRegistry r;
    r.beginFrame(true, false);
    r.add(control(7, QUELVAR_ACCESS_COMBO_BOX, "Speech engine", {}, QUELVAR_ACCESS_EXPANDABLE | QUELVAR_ACCESS_EXPANDED));
    r.add(control(8, QUELVAR_ACCESS_COMBO_BOX, "History retention", {}, QUELVAR_ACCESS_EXPANDABLE));
    r.endFrame();
    EXPECT_TRUE(r.queueAction(7, QUELVAR_ACCESS_EXPAND, ""));
    EXPECT_TRUE(r.queueAction(8, QUELVAR_ACCESS_COLLAPSE, ""));
    EXPECT_FALSE(r.hasQueuedActions()) << "neither needs a click";
    // Now each request differs from the state in the last frame, so both are queued and handed
    // out.
    EXPECT_TRUE(r.queueAction(7, QUELVAR_ACCESS_COLLAPSE, ""));
    EXPECT_TRUE(r.queueAction(8, QUELVAR_ACCESS_EXPAND, ""));
    r.beginFrame(true, false);
    EXPECT_EQ(r.takeAction(7)->action, QUELVAR_ACCESS_COLLAPSE);
    EXPECT_EQ(r.takeAction(8)->action, QUELVAR_ACCESS_EXPAND);
}

TEST(AccessActions, NoActionWhileTheLastFrameBuiltNoTree) {
    AccessRegistry r;
    r.beginFrame(false, true);
    drawFrame(r);
    r.endFrame();
    // Button 401 was declared in that frame, but without a tree there is no node to check the
    // request against, so it is refused.
    EXPECT_FALSE(r.queueAction(401, QUELVAR_ACCESS_INVOKE, ""));
}

}  // namespace
}  // namespace quelvar::ui
