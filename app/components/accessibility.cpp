/*
 * Stores the controls of one frame, flattens them into nodes and carries clients' actions into the
 * next frame. The order is beginFrame, the declarations, endFrame, and then nodes and queueAction
 * on the finished tree. _controls and _parents run in parallel, and _byId and _open hold indexes
 * into them. Nodes point into the strings of _controls, so nothing may be added between endFrame
 * and the next beginFrame.
 */
#include "components/accessibility.h"

#include <cmath>

namespace quelvar::ui {

namespace {

// FNV-1a, for controls declared without an ImGui id.
unsigned int hashName(std::string_view name, unsigned int seed) {
    unsigned int h = 2166136261u ^ seed;
    // The unsigned char keeps bytes above 127 from being sign-extended, and the product wraps at
    // 32 bits by design.
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

// Writes x, y, width and height. The size is rounded from the exact difference, not from the
// rounded edges: x from 10.4 to 50.6 gives 10 and a width of 40, not 41.
std::string rectText(const AccessRect& r) {
    return std::to_string(std::lround(r.x0)) + " " + std::to_string(std::lround(r.y0)) + " " +
           std::to_string(std::lround(r.x1 - r.x0)) + " " + std::to_string(std::lround(r.y1 - r.y0));
}

}  // namespace

bool accessTakes(int role, unsigned int state, int action) {
    // A disabled control refuses everything, focus and scrolling included.
    if (state & QUELVAR_ACCESS_DISABLED) return false;
    switch (action) {
    case QUELVAR_ACCESS_INVOKE:
        return role == QUELVAR_ACCESS_BUTTON || role == QUELVAR_ACCESS_HYPERLINK || role == QUELVAR_ACCESS_MENU_ITEM ||
               role == QUELVAR_ACCESS_LIST_ITEM || role == QUELVAR_ACCESS_TAB_ITEM ||
               role == QUELVAR_ACCESS_COMBO_BOX;
    case QUELVAR_ACCESS_TOGGLE_IT:
        return role == QUELVAR_ACCESS_TOGGLE;
    case QUELVAR_ACCESS_SELECT:
        return role == QUELVAR_ACCESS_LIST_ITEM || role == QUELVAR_ACCESS_TAB_ITEM || role == QUELVAR_ACCESS_MENU_ITEM;
    case QUELVAR_ACCESS_EXPAND:
    case QUELVAR_ACCESS_COLLAPSE:
        return (state & QUELVAR_ACCESS_EXPANDABLE) != 0;
    case QUELVAR_ACCESS_SET_VALUE:
        return role == QUELVAR_ACCESS_EDIT && !(state & QUELVAR_ACCESS_READ_ONLY);
    case QUELVAR_ACCESS_FOCUS:
        return (state & QUELVAR_ACCESS_FOCUSABLE) != 0;
    case QUELVAR_ACCESS_SCROLL_UP:
    case QUELVAR_ACCESS_SCROLL_DOWN:
        return (state & QUELVAR_ACCESS_SCROLLABLE) != 0;
    default:
        return false;
    }
}

void AccessRegistry::beginFrame(bool tree, bool probes) {
    _tree = tree;
    _probes = probes;
    _controls.clear();
    _parents.clear();
    _open.clear();
    _byId.clear();
    _probeLines.clear();
    _nodes.clear();
    // Replaces what was due before, so an action lives for one frame. The moved-from map has no
    // guaranteed content, hence the clear after it.
    _due = std::move(_queued);
    _queued.clear();
}

// Keeps ids in the tree unique and nonzero. If id 7 is taken, the name is hashed with seed 8, and
// further clashes go on from the new id. The result depends on the order of drawing, so controls
// that share an id must keep their order to keep their ids.
unsigned int AccessRegistry::uniqueId(unsigned int id, const std::string& name) {
    if (id == 0) id = hashName(name, 0);
    // Two controls drawn with the same ImGui id (a widget drawn twice): the
    // second gets an id of its own, still the same in every frame.
    for (unsigned int n = 1; id == 0 || _byId.count(id); ++n) id = hashName(name, id + n);
    return id;
}

unsigned int AccessRegistry::add(AccessControl control) {
    if (!recording()) return 0;
    // Probes are noted even without a tree; a name used twice keeps the later rectangle.
    if (_probes && !control.probe.empty()) _probeLines[control.probe] = rectText(control.rect);
    if (!_tree) return 0;
    control.id = uniqueId(control.id, control.name);
    // The size before the push is the index the control is about to get, so this line has to come
    // first.
    _byId[control.id] = int(_controls.size());
    // The parent is an index into _controls, or -1 at the top level. A group is stored before its
    // children, so a parent's index is lower than theirs.
    _parents.push_back(_open.empty() ? -1 : _open.back());
    _controls.push_back(std::move(control));
    return _controls.back().id;
}

unsigned int AccessRegistry::beginGroup(AccessControl control) {
    const unsigned int id = add(std::move(control));
    // Without a tree add stores nothing, so there would be no index to push.
    if (_tree) _open.push_back(int(_controls.size()) - 1);
    return id;
}

void AccessRegistry::endGroup() {
    if (!_open.empty()) _open.pop_back();
}

void AccessRegistry::probeRect(std::string_view name, AccessRect rect) {
    if (_probes) _probeLines[std::string(name)] = rectText(rect);
}

void AccessRegistry::probeValue(std::string_view name, std::string_view value) {
    if (_probes) _probeLines[std::string(name)] = std::string(value);
}

void AccessRegistry::endFrame() {
    _open.clear();
    _due.clear();  // actions for controls this frame did not draw
    _nodes.clear();
    _nodes.reserve(_controls.size());
    for (size_t i = 0; i < _controls.size(); ++i) {
        const AccessControl& c = _controls[i];
        QuelvarAccessNode n{};
        n.id = c.id;
        n.parent = _parents[i];
        n.role = c.role;
        n.state = c.state;
        n.x = c.rect.x0;
        n.y = c.rect.y0;
        n.width = c.rect.x1 - c.rect.x0;
        n.height = c.rect.y1 - c.rect.y0;
        // Borrowed pointers: they hold as long as _controls is left alone.
        n.name = c.name.c_str();
        n.value = c.value ? c.value->c_str() : nullptr;
        n.scroll_percent = c.scrollPercent;
        _nodes.push_back(n);
    }
}

std::string AccessRegistry::probeLines() const {
    std::string text;
    for (const auto& [name, line] : _probeLines) text += name + " " + line + "\n";
    return text;
}

bool AccessRegistry::queueAction(unsigned int id, int action, std::string_view text) {
    const auto it = _byId.find(id);
    // While a frame is being recorded _nodes is empty and the counts differ, so requests against a
    // half-built tree are refused.
    if (it == _byId.end() || _nodes.size() != _controls.size()) return false;
    const AccessControl& c = _controls[size_t(it->second)];
    if (!accessTakes(c.role, c.state, action)) return false;
    // Expanding what is open (or collapsing what is closed) is already done.
    const bool expanded = (c.state & QUELVAR_ACCESS_EXPANDED) != 0;
    if ((action == QUELVAR_ACCESS_EXPAND && expanded) || (action == QUELVAR_ACCESS_COLLAPSE && !expanded)) return true;
    // One action is kept per control; a later request before the next frame replaces the earlier
    // one.
    _queued[id] = AccessAction{action, std::string(text)};
    return true;
}

std::optional<AccessAction> AccessRegistry::takeAction(unsigned int id) {
    // Most lookups end here, as a frame seldom has actions due.
    if (_due.empty()) return std::nullopt;
    const auto it = _due.find(id);
    if (it == _due.end()) return std::nullopt;
    AccessAction a = std::move(it->second);
    _due.erase(it);
    return a;
}

AccessRegistry& accessRegistry() {
    static AccessRegistry registry;
    return registry;
}

}  // namespace quelvar::ui
