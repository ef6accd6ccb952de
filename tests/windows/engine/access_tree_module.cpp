// A module for the engine's test host that publishes a fixed accessibility
// tree while a UI Automation client listens: a pane with a button, a text
// that counts the button's presses, a switch, an edit, a tab with two tab
// items, a scrollable list, a combo box that expands into two items, and a
// disabled button. The actions it receives change that state (shown in the
// next frame's tree) and are printed as "module action: ID ACTION TEXT".
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imgui.h"
#include "quelvar_module_api.h"

namespace {

// Keeps a small page in g_state and describes it anew from there. quelvar_module_main stores the
// engine's service table before it hands over the callbacks, since draw and accessAction both use
// it. An action goes through apply, which changes g_state or refuses, and a taken one requests the
// frame in which draw shows the result. The ids link the two directions: they start at 1, so 0 can
// mean no focus, and run without gaps from kPane to kDisabled, which the focus check relies on.
enum Id : unsigned {
    kPane = 1, kSave, kSavedText, kTray, kSearch, kRange, kWeek, kMonth, kEntries, kFirst, kSecond, kThird,
    kEngine, kFast, kAccurate, kDisabled,
};

// scroll is a percentage kept within 0 to 100, range holds kWeek or kMonth, and publishes counts
// the trees handed to the engine, not the frames drawn.
struct State {
    int saves = 0;
    bool tray = true;
    std::string search;
    unsigned range = kWeek;
    double scroll = 0;
    bool expanded = false;
    unsigned focus = 0;
    int publishes = 0;
} g_state;

const QuelvarEngineServices* g_services = nullptr;

void draw(void*) {
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::Begin("##access", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::Text("Saved %d times; tray %s; search \"%s\"; range %s; scroll %.0f; engine list %s", g_state.saves,
                g_state.tray ? "on" : "off", g_state.search.c_str(), g_state.range == kWeek ? "Week" : "Month",
                g_state.scroll, g_state.expanded ? "open" : "closed");
    ImGui::End();
    // The text above is drawn in each frame, the tree built only for a listening client. Returning
    // after End keeps Begin paired.
    if (!g_services->access_listening(g_services->engine)) return;

    // The nodes hold bare pointers to their texts, so this string has to live until access_publish
    // has returned.
    const std::string saved = "Saved " + std::to_string(g_state.saves) + " times";
    std::vector<QuelvarAccessNode> nodes;
    float y = 20;
    // Appends a node and returns its index, which children pass as parent, so a parent is added
    // before its children. An index stays good when push_back moves the storage; a pointer would
    // not. A negative parent marks the root, which covers the viewport. The others stack in rows,
    // so call order sets positions: Save at y 20, the saved text at 60, the tray switch at 100.
    auto add = [&](unsigned id, int parent, int role, unsigned state, const char* name, const char* value = nullptr,
                   double scroll = -1) {
        QuelvarAccessNode n{};
        n.id = id;
        n.parent = parent;
        n.role = role;
        n.state = state | (g_state.focus == id ? unsigned(QUELVAR_ACCESS_FOCUSED) : 0u);
        n.x = parent < 0 ? 0 : 20;
        n.y = parent < 0 ? 0 : y;
        n.width = parent < 0 ? vp->Size.x : 300;
        n.height = parent < 0 ? vp->Size.y : 32;
        if (parent >= 0) y += 40;
        n.name = name;
        n.value = value;
        n.scroll_percent = scroll;
        nodes.push_back(n);
        return int(nodes.size()) - 1;
    };
    const unsigned focusable = QUELVAR_ACCESS_FOCUSABLE;
    const int pane = add(kPane, -1, QUELVAR_ACCESS_PANE, 0, "Test page");
    add(kSave, pane, QUELVAR_ACCESS_BUTTON, focusable, "Save");
    add(kSavedText, pane, QUELVAR_ACCESS_TEXT, 0, saved.c_str());
    add(kTray, pane, QUELVAR_ACCESS_TOGGLE, focusable | (g_state.tray ? unsigned(QUELVAR_ACCESS_CHECKED) : 0u),
        "Keep running in the tray");
    add(kSearch, pane, QUELVAR_ACCESS_EDIT, focusable, "Search", g_state.search.c_str());
    const int range = add(kRange, pane, QUELVAR_ACCESS_TAB, 0, "Range");
    add(kWeek, range, QUELVAR_ACCESS_TAB_ITEM, focusable | (g_state.range == kWeek ? unsigned(QUELVAR_ACCESS_SELECTED) : 0u),
        "Week");
    add(kMonth, range, QUELVAR_ACCESS_TAB_ITEM, focusable | (g_state.range == kMonth ? unsigned(QUELVAR_ACCESS_SELECTED) : 0u),
        "Month");
    const int list = add(kEntries, pane, QUELVAR_ACCESS_LIST, QUELVAR_ACCESS_SCROLLABLE, "Entries", nullptr,
                         g_state.scroll);
    add(kFirst, list, QUELVAR_ACCESS_LIST_ITEM, focusable, "First entry");
    add(kSecond, list, QUELVAR_ACCESS_LIST_ITEM, focusable, "Second entry");
    add(kThird, list, QUELVAR_ACCESS_LIST_ITEM, focusable, "Third entry");
    const int combo = add(kEngine, pane, QUELVAR_ACCESS_COMBO_BOX,
                          focusable | QUELVAR_ACCESS_EXPANDABLE | (g_state.expanded ? unsigned(QUELVAR_ACCESS_EXPANDED) : 0u),
                          "Engine", "Fast");
    // The items exist only while the combo is open: 16 nodes instead of 14, with the disabled
    // button pushed from y 500 to 580.
    if (g_state.expanded) {
        add(kFast, combo, QUELVAR_ACCESS_LIST_ITEM, focusable | QUELVAR_ACCESS_SELECTED, "Fast");
        add(kAccurate, combo, QUELVAR_ACCESS_LIST_ITEM, focusable, "Accurate");
    }
    add(kDisabled, pane, QUELVAR_ACCESS_BUTTON, QUELVAR_ACCESS_DISABLED, "Disabled action");
    g_services->access_publish(g_services->engine, nodes.data(), int(nodes.size()));
    if (g_state.publishes++ == 0) {
        std::printf("module: first tree published (%d nodes)\n", int(nodes.size()));
        std::fflush(stdout);
    }
}

// Returns false with g_state untouched when the id does not accept the action or the action is
// unknown.
bool apply(unsigned id, int action, const char* text) {
    switch (action) {
    case QUELVAR_ACCESS_INVOKE:
        if (id != kSave) return false;
        ++g_state.saves;
        return true;
    case QUELVAR_ACCESS_TOGGLE_IT:
        if (id != kTray) return false;
        g_state.tray = !g_state.tray;
        return true;
    case QUELVAR_ACCESS_SET_VALUE:
        if (id != kSearch || !text) return false;
        g_state.search = text;
        return true;
    case QUELVAR_ACCESS_SELECT:
        if (id != kWeek && id != kMonth) return false;
        g_state.range = id;
        return true;
    case QUELVAR_ACCESS_EXPAND:
    case QUELVAR_ACCESS_COLLAPSE:
        if (id != kEngine) return false;
        g_state.expanded = action == QUELVAR_ACCESS_EXPAND;
        return true;
    // Steps of 50 stop at the ends: down from 0 gives 50, then 100, then 100 again, which still
    // counts as taken.
    case QUELVAR_ACCESS_SCROLL_DOWN:
    case QUELVAR_ACCESS_SCROLL_UP:
        if (id != kEntries) return false;
        g_state.scroll = action == QUELVAR_ACCESS_SCROLL_DOWN ? (g_state.scroll + 50 > 100 ? 100 : g_state.scroll + 50)
                                                              : (g_state.scroll - 50 < 0 ? 0 : g_state.scroll - 50);
        return true;
    case QUELVAR_ACCESS_FOCUS:
        if (id < kPane || id > kDisabled) return false;
        g_state.focus = id;
        return true;
    }
    return false;
}

// A refused action is printed too but requests no frame, because nothing changed. The flush gets
// the line to a reader on a pipe at once.
int accessAction(void*, unsigned id, int action, const char* text) {
    const bool taken = apply(id, action, text);
    std::printf("module action: %u %d %s%s\n", id, action, text ? text : "", taken ? "" : " (refused)");
    std::fflush(stdout);
    if (taken) g_services->request_frame(g_services->engine);
    return taken ? 1 : 0;
}

void dispose(void*) {}

}  // namespace

// Returns 1 before anything is stored or called when the table is null, has another API version or
// is too short; a longer table passes.
extern "C" __declspec(dllexport) int quelvar_module_main(const QuelvarEngineServices* services) {
    if (!services || services->api_version != QUELVAR_MODULE_API_VERSION ||
        services->struct_size < sizeof(QuelvarEngineServices))
        return 1;
    g_services = services;
    services->set_clear_color(services->engine, 0xFFFFFFFF);
    QuelvarModuleApp app{};
    app.struct_size = sizeof(app);
    app.draw = draw;
    app.dispose = dispose;
    app.access_action = accessAction;
    services->set_app(services->engine, &app);
    return 0;
}
