#pragma once
// The frame's controls, as screen readers and voice control see them.
//
// ImGui keeps no widget objects, so the drawing code declares each control
// once while it draws it (through the wrappers in components/access_widgets.h):
// its role, name, rectangle and state, and the groups (page, list, tab) it sits
// in. The registry records them in drawing order, which is the reading order,
// and builds the frame's QuelvarAccessNode array from them: a group before its
// controls, ids from the controls' ImGui ids (the same across frames).
//
// Nothing is recorded unless a UI Automation client listens or the Windows
// tests asked for probes: an idle view costs nothing.
//
// A client's action (invoke, toggle, set a value...) is queued by the id of the
// last tree and taken by the control with that id while it is drawn in the
// next frame, which then acts as if it had been clicked.
//
// Probes: a control (or a bare rectangle or value) may carry a probe name;
// probeLines() lists them for the Windows tests' probe file.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelvar_module_api.h"

namespace quelvar::ui {

struct AccessRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One control as the drawing code declares it.
struct AccessControl {
    unsigned int id = 0;  // the control's ImGui id; 0 is replaced by a hash of the name
    int role = QUELVAR_ACCESS_PANE;
    std::string name;
    AccessRect rect;
    unsigned int state = 0;  // QuelvarAccessState bits
    std::optional<std::string> value;
    double scrollPercent = -1;
    std::string probe;  // a name for the probe file, or empty
};

struct AccessAction {
    int action = 0;  // QuelvarAccessAction
    std::string text;
};

class AccessRegistry {
public:
    // Starts recording a frame: `tree` while a client listens, `probes` while
    // the Windows tests read probes. Actions queued since the last frame
    // become due in this one.
    void beginFrame(bool tree, bool probes);
    bool recording() const { return _tree || _probes; }
    bool building() const { return _tree; }

    // A control under the innermost open group. Returns its id in the tree
    // (0 when nothing is recorded).
    unsigned int add(AccessControl control);
    // A group: controls added until the matching endGroup are its children.
    unsigned int beginGroup(AccessControl control);
    void endGroup();

    // Test probes without a control: a rectangle or a value.
    void probeRect(std::string_view name, AccessRect rect);
    void probeValue(std::string_view name, std::string_view value);

    // Ends the frame: builds the nodes (open groups are closed).
    void endFrame();
    // The last frame's tree; the strings live until the next beginFrame.
    const std::vector<QuelvarAccessNode>& nodes() const { return _nodes; }
    // The last frame's probes, one "<name> <x> <y> <width> <height>" or
    // "<name> <value>" line each, ordered by name.
    std::string probeLines() const;

    // A client asks for `action` on the control `id` of the last tree. False
    // when no such control exists or it does not take that action.
    bool queueAction(unsigned int id, int action, std::string_view text);
    bool hasQueuedActions() const { return !_queued.empty(); }
    // The action due for `id` in this frame, once.
    std::optional<AccessAction> takeAction(unsigned int id);

private:
    unsigned int uniqueId(unsigned int id, const std::string& name);

    bool _tree = false, _probes = false;
    std::vector<AccessControl> _controls;
    std::vector<int> _parents;
    std::vector<int> _open;
    std::map<unsigned int, int> _byId;  // id -> index in _controls
    std::map<std::string, std::string, std::less<>> _probeLines;
    std::vector<QuelvarAccessNode> _nodes;
    std::map<unsigned int, AccessAction> _queued, _due;
};

// The module's registry (UI thread only).
AccessRegistry& accessRegistry();

// Whether a control of `role` in `state` takes `action`.
bool accessTakes(int role, unsigned int state, int action);

}  // namespace quelvar::ui
