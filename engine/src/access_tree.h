#pragma once
// The accessibility tree the module published last, as the engine keeps it
// for UI Automation: the nodes copied (strings too), navigation by the parent
// indices, what changed from one tree to the next (the events to raise), and
// how long the tree is kept up to date after a client asked for it. Portable:
// no Windows types, tested natively.
#include <string>
#include <vector>

namespace quelvar::engine {

// QuelvarAccessState bits, as the module API defines them.
enum AccessBits : unsigned {
    kAccessFocusable = 1u << 0,
    kAccessFocused = 1u << 1,
    kAccessChecked = 1u << 2,
    kAccessSelected = 1u << 3,
    kAccessExpandable = 1u << 4,
    kAccessExpanded = 1u << 5,
    kAccessScrollable = 1u << 6,
    kAccessDisabled = 1u << 7,
    kAccessReadOnly = 1u << 8,
};

struct AccessItem {
    unsigned id = 0;
    int parent = -1;  // index in the tree, -1 for the view itself
    int role = 0;     // QuelvarAccessRole
    unsigned state = 0;
    float x = 0, y = 0, width = 0, height = 0;  // client pixels
    std::string name;
    std::string value;
    bool hasValue = false;
    double scrollPercent = -1;
};

class AccessTree {
public:
    AccessTree() = default;
    // Takes the nodes in drawing order. A parent index that does not point
    // to an earlier node makes the node a child of the view; a node with
    // id 0 is kept but cannot be reached by id.
    explicit AccessTree(std::vector<AccessItem> items) : _items(std::move(items)) {
        for (int i = 0; i < int(_items.size()); ++i)
            if (_items[i].parent < -1 || _items[i].parent >= i) _items[i].parent = -1;
    }

    const std::vector<AccessItem>& items() const { return _items; }
    int size() const { return int(_items.size()); }
    const AccessItem& at(int i) const { return _items[i]; }

    // Index of the first node with this id, -1 when there is none.
    int indexOf(unsigned id) const {
        if (id == 0) return -1;
        for (int i = 0; i < size(); ++i)
            if (_items[i].id == id) return i;
        return -1;
    }
    // Children of `parent` (-1: the view), in order.
    int firstChild(int parent) const {
        for (int i = parent + 1; i < size(); ++i)
            if (_items[i].parent == parent) return i;
        return -1;
    }
    int lastChild(int parent) const {
        for (int i = size() - 1; i > parent; --i)
            if (_items[i].parent == parent) return i;
        return -1;
    }
    int nextSibling(int i) const {
        for (int j = i + 1; j < size(); ++j)
            if (_items[j].parent == _items[i].parent) return j;
        return -1;
    }
    int previousSibling(int i) const {
        for (int j = i - 1; j > _items[i].parent; --j)
            if (_items[j].parent == _items[i].parent) return j;
        return -1;
    }
    // The id of the focused node, 0 when none has the focus.
    unsigned focused() const {
        for (const AccessItem& item : _items)
            if (item.state & kAccessFocused) return item.id;
        return 0;
    }
    // The deepest node that contains the client point, -1 for none: the
    // last in drawing order, as children follow their parents and are drawn
    // over them.
    int at(float x, float y) const {
        for (int i = size() - 1; i >= 0; --i) {
            const AccessItem& n = _items[i];
            if (x >= n.x && y >= n.y && x < n.x + n.width && y < n.y + n.height) return i;
        }
        return -1;
    }

private:
    std::vector<AccessItem> _items;
};

// What changed from one published tree to the next.
struct AccessDiff {
    enum class Kind { toggled, selected, expanded, value, name };
    struct Change {
        unsigned id;
        Kind kind;
    };
    bool structure = false;  // nodes came, went, moved or changed parents
    unsigned newFocus = 0;   // the node that took the focus, 0 when it did not move to a node
    std::vector<Change> changes;  // of nodes in both trees
};

inline AccessDiff diffTrees(const AccessTree& before, const AccessTree& after) {
    AccessDiff diff;
    auto parentId = [](const AccessTree& t, int i) { return t.at(i).parent < 0 ? 0u : t.at(t.at(i).parent).id; };
    if (before.size() != after.size()) {
        diff.structure = true;
    } else {
        for (int i = 0; i < after.size() && !diff.structure; ++i)
            diff.structure = before.at(i).id != after.at(i).id || parentId(before, i) != parentId(after, i);
    }
    const unsigned focus = after.focused();
    if (focus != 0 && focus != before.focused()) diff.newFocus = focus;
    for (const AccessItem& now : after.items()) {
        const int was = before.indexOf(now.id);
        if (was < 0) continue;
        const AccessItem& old = before.at(was);
        const unsigned flipped = old.state ^ now.state;
        if (flipped & kAccessChecked) diff.changes.push_back({now.id, AccessDiff::Kind::toggled});
        if (flipped & kAccessSelected) diff.changes.push_back({now.id, AccessDiff::Kind::selected});
        if (flipped & kAccessExpanded) diff.changes.push_back({now.id, AccessDiff::Kind::expanded});
        if (old.value != now.value || old.hasValue != now.hasValue)
            diff.changes.push_back({now.id, AccessDiff::Kind::value});
        if (old.name != now.name) diff.changes.push_back({now.id, AccessDiff::Kind::name});
    }
    return diff;
}

// Whether the module should publish its tree: from a client's request for
// it until kHoldMs pass without one, or while the system says clients
// listen. Times in milliseconds of a monotonic clock.
class ListenWindow {
public:
    static constexpr long long kHoldMs = 5000;
    // True when the window had closed (the tree may be stale: draw a frame).
    bool asked(long long nowMs) {
        const bool wasOpen = everAsked() && nowMs < _until;
        _until = nowMs + kHoldMs;
        _everAsked = true;
        return !wasOpen;
    }
    bool everAsked() const { return _everAsked; }
    bool open(long long nowMs) const { return _everAsked && nowMs < _until; }

private:
    bool _everAsked = false;
    long long _until = 0;
};

}  // namespace quelvar::engine
