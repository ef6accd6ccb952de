#include "components/access_widgets.h"

#include <algorithm>
#include <optional>

#include "components/accessibility.h"
#include "core/frame_request.h"
#include "imgui_internal.h"

namespace quelvar::ui {

namespace {

AccessRect rectOf(ImVec2 min, ImVec2 max) { return AccessRect{min.x, min.y, max.x, max.y}; }

// Controls a user can act on take the keyboard focus.
unsigned int withFocus(int role, unsigned int id, unsigned int state) {
    if (role == QUELVAR_ACCESS_TEXT || role == QUELVAR_ACCESS_PANE || role == QUELVAR_ACCESS_PROGRESS) return state;
    state |= QUELVAR_ACCESS_FOCUSABLE;
    // ImGui's focus id is 0 while nothing has the focus, so without the test for 0 a control
    // without an id would then count as focused.
    if (id != 0 && ImGui::GetFocusID() == id) state |= QUELVAR_ACCESS_FOCUSED;
    return state;
}

void declare(unsigned int id, int role, std::string_view name, ImVec2 min, ImVec2 max, unsigned int state,
             std::string_view probe, std::optional<std::string_view> value = std::nullopt) {
    AccessControl c;
    c.id = id;
    c.role = role;
    // Only the tree reads the name: probes alone take the rectangle (a card's
    // name is its whole text, which can be megabytes).
    if (accessRegistry().building()) c.name = std::string(name);
    c.rect = rectOf(min, max);
    c.state = withFocus(role, id, state);
    if (value) c.value = std::string(*value);
    c.probe = std::string(probe);
    accessRegistry().add(std::move(c));
}

// Whether the last item is the control just drawn: in a window ImGui skips
// (a child list scrolled or laid out wholly out of view) no item is made, and
// the last item is still the window's own.
bool itemDrawn() { return !ImGui::GetCurrentWindowRead()->SkipItems; }

}  // namespace

bool accessOn() { return accessRegistry().recording(); }

void accessItem(int role, std::string_view name, unsigned int state, std::string_view probe) {
    if (!accessOn() || !itemDrawn()) return;
    declare(ImGui::GetItemID(), role, name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), state, probe);
}

void accessItemAt(int role, std::string_view name, ImVec2 min, ImVec2 max, unsigned int state,
                  std::string_view probe) {
    if (!accessOn() || !itemDrawn()) return;
    declare(ImGui::GetItemID(), role, name, min, max, state, probe);
}

// The edited text goes out as the value, even when empty. The state holds no read-only bit, so
// accessTakes lets a client set the text.
void accessEdit(std::string_view name, std::string_view text, ImVec2 min, ImVec2 max, std::string_view probe) {
    if (!accessOn() || !itemDrawn()) return;
    declare(ImGui::GetItemID(), QUELVAR_ACCESS_EDIT, name, min, max, 0, probe, text);
}

void accessCombo(std::string_view name, std::string_view value, bool expanded, ImVec2 min, ImVec2 max,
                 std::string_view probe) {
    if (!accessOn() || !itemDrawn()) return;
    // The expandable bit is set whether open or closed, so both requests pass accessTakes; the
    // expanded bit then tells queueAction which of them is already done.
    const unsigned int state = QUELVAR_ACCESS_EXPANDABLE | (expanded ? unsigned(QUELVAR_ACCESS_EXPANDED) : 0u);
    declare(ImGui::GetItemID(), QUELVAR_ACCESS_COMBO_BOX, name, min, max, state, probe, value);
}

// There is no check of the last item here, as the id comes from the key and the rectangle from the
// caller.
void accessText(const char* key, std::string_view text, ImVec2 min, ImVec2 max, std::string_view probe) {
    if (!accessOn()) return;
    declare(ImGui::GetID(key), QUELVAR_ACCESS_TEXT, text, min, max, QUELVAR_ACCESS_READ_ONLY, probe);
}

void accessProgress(const char* key, std::string_view name, std::string_view value, ImVec2 min, ImVec2 max) {
    if (!accessOn()) return;
    declare(ImGui::GetID(key), QUELVAR_ACCESS_PROGRESS, name, min, max, QUELVAR_ACCESS_READ_ONLY, {}, value);
}

void accessBegin(const char* key, int role, std::string_view name, ImVec2 min, ImVec2 max, unsigned int state,
                 std::string_view probe) {
    AccessRegistry& r = accessRegistry();
    const ImGuiID id = ImGui::GetID(key);
    AccessControl c;
    if (state & QUELVAR_ACCESS_SCROLLABLE) {
        // A client's scroll request moves the list by most of its height.
        if (auto a = r.takeAction(id)) {
            const float page = ImGui::GetWindowHeight() * 0.9f;
            const float to = ImGui::GetScrollY() + (a->action == QUELVAR_ACCESS_SCROLL_UP ? -page : page);
            ImGui::SetScrollY(std::clamp(to, 0.0f, ImGui::GetScrollMaxY()));
            requestFrame();
        }
        const float maxY = ImGui::GetScrollMaxY();
        if (maxY > 0) c.scrollPercent = double(ImGui::GetScrollY() / maxY) * 100.0;
        else state &= ~unsigned(QUELVAR_ACCESS_SCROLLABLE);  // all of it shows
    }
    if (!r.recording()) return;
    c.id = id;
    c.role = role;
    // Only the tree reads the name: probes alone take the rectangle (a card's
    // name is its whole text, which can be megabytes).
    if (accessRegistry().building()) c.name = std::string(name);
    c.rect = rectOf(min, max);
    c.state = withFocus(role, id, state);
    c.probe = std::string(probe);
    r.beginGroup(std::move(c));
}

// Harmless when accessBegin recorded nothing, since endGroup ignores an empty stack.
void accessEnd() { accessRegistry().endGroup(); }

void probe(std::string_view name, ImVec2 min, ImVec2 max) { accessRegistry().probeRect(name, rectOf(min, max)); }

void probeValue(std::string_view name, std::string_view value) { accessRegistry().probeValue(name, value); }

// Takes the request due for the last item and returns its code, or 0 when there is none. The
// registry drops it on taking, so a second call in the same frame returns 0, and text is left
// untouched then.
int takeAccessAction(std::string* text) {
    const ImGuiID id = ImGui::GetItemID();
    auto a = accessRegistry().takeAction(id);
    if (!a) return 0;
    requestFrame();  // the control's effect shows in the next frame
    // Focus is carried out here, and the cursor is made visible so the user sees where it went;
    // the code is still returned to the caller.
    if (a->action == QUELVAR_ACCESS_FOCUS) {
        ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
        ImGui::GetCurrentContext()->NavCursorVisible = true;
    }
    if (text) *text = std::move(a->text);
    return a->action;
}

}  // namespace quelvar::ui
