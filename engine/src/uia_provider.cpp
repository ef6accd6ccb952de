/*
 * Connects a view window to UI Automation: it owns the shared state and a reference to the root
 * element, takes in the trees the module publishes and tells listening clients what changed. A
 * client's request comes in through onGetObject or root(), which marks the tree as wanted;
 * listening() then says whether a tree is needed, publish() stores it and raises events, and
 * takeActions() hands over what clients asked for. disconnect() empties the shared state, after
 * which elements that clients still hold find no view.
 */
#include "uia_provider.h"

#include <mutex>
#include <utility>

#include "access_tree.h"
#include "engine_internal.h"
#include "frame_scheduler.h"
#include "uia_api.h"
#include "uia_elements.h"

namespace quelvar::engine {

namespace {

// Copies the strings too, so the result does not depend on the module's memory. A null array or a
// count of zero or less gives an empty tree.
AccessTree copyTree(const QuelvarAccessNode* nodes, int count) {
    std::vector<AccessItem> items;
    // A negative count turned into size_t would be enormous and make reserve throw.
    items.reserve(count > 0 ? size_t(count) : 0);
    for (int i = 0; i < count && nodes; ++i) {
        const QuelvarAccessNode& n = nodes[i];
        AccessItem item;
        item.id = n.id;
        item.parent = n.parent;
        item.role = n.role;
        item.state = n.state;
        item.x = n.x;
        item.y = n.y;
        item.width = n.width;
        item.height = n.height;
        item.name = n.name ? n.name : "";
        // Keeps a missing value apart from an empty one, since both end up as "" below. A combo
        // box offers the Value pattern only when this is true.
        item.hasValue = n.value != nullptr;
        item.value = n.value ? n.value : "";
        item.scrollPercent = n.scroll_percent;
        items.push_back(std::move(item));
    }
    return AccessTree(std::move(items));
}

}  // namespace

// The state is shared rather than owned outright because clients may hold elements longer than
// this object lives.
UiaProvider::UiaProvider(HWND view) : _state(std::make_shared<AccessState>()) {
    _state->view = view;
    _root = createRootProvider(_state);
}

UiaProvider::~UiaProvider() {
    // Comes first because it still needs `_root`. The Release after it drops this object's
    // reference, and clients' references may keep the root alive longer.
    disconnect();
    _root->Release();
}

bool UiaProvider::onGetObject(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT* result) {
    // Compared as 32-bit values, because the upper half of a 64-bit LPARAM may or may not carry
    // the sign. False leaves the message to the window.
    if (LONG(lp) != LONG(UiaRootObjectId)) return false;
    {
        std::lock_guard<std::mutex> hold(_state->lock);
        if (!_state->view) return false;
    }
    const UiaFunctions& uia = uiaFunctions();
    if (!uia.returnRawElementProvider) return false;
    _state->asked();
    if (!_connected) engineLog("[Engine] UI Automation: a client asked for the view's tree");
    // Remembered so that disconnect() knows UI Automation has to be told; it also keeps the log
    // line above to the first request.
    _connected = true;
    *result = uia.returnRawElementProvider(hwnd, wp, lp, _root);
    return true;
}

bool UiaProvider::listening() {
    std::lock_guard<std::mutex> hold(_state->lock);
    if (!_state->view || !_state->listen.everAsked()) return false;  // no client ever came: nothing loaded
    // While a recent request keeps the window open, the answer is yes without asking UI
    // Automation.
    if (_state->listen.open(nowMs())) return true;
    const UiaFunctions& uia = uiaFunctions();
    return uia.clientsAreListening && uia.clientsAreListening();
}

void UiaProvider::publish(const QuelvarAccessNode* nodes, int count) {
    // Built before the lock is taken, so clients reading the old tree do not wait for the copying.
    AccessTree tree = copyTree(nodes, count);
    AccessDiff diff;
    HWND view = nullptr;
    {
        std::lock_guard<std::mutex> hold(_state->lock);
        if (!_state->view) return;
        // Must come before the move below, while both the old and the new tree are still whole.
        diff = diffTrees(_state->tree, tree);
        _state->tree = std::move(tree);
        view = _state->view;
    }
    // Events only for clients that listen, raised outside the lock (a client
    // in this process may call back at once).
    const UiaFunctions& uia = uiaFunctions();
    if (!uia.clientsAreListening || !uia.clientsAreListening()) return;
    // Makes an element from the tree as it stands now, under the lock nodeProvider requires. It is
    // null when the id is gone; otherwise the caller must release it.
    auto nodeFor = [&](unsigned id) -> IRawElementProviderSimple* {
        std::lock_guard<std::mutex> hold(_state->lock);
        return nodeProvider(_root, _state->tree.indexOf(id));
    };
    if (diff.structure && uia.raiseStructureChangedEvent) {
        int none = 0;
        // Says that the children as a whole are out of date instead of naming one, so the id array
        // has length 0 and `none` merely supplies an address.
        uia.raiseStructureChangedEvent(_root, StructureChangeType_ChildrenInvalidated, &none, 0);
    }
    // A focus change inside the tree is announced only if the view holds the keyboard focus.
    // GetFocus sees the calling thread's windows, so this has to run on the view's thread.
    if (diff.newFocus && uia.raiseAutomationEvent && GetFocus() == view) {
        if (IRawElementProviderSimple* focused = nodeFor(diff.newFocus)) {
            uia.raiseAutomationEvent(focused, kUiaAutomationFocusChangedEvent);
            focused->Release();
        }
    }
    if (!uia.raisePropertyChangedEvent) return;
    for (const AccessDiff::Change& change : diff.changes) {
        IRawElementProviderSimple* element = nodeFor(change.id);
        if (!element) continue;
        AccessItem now;
        {
            std::lock_guard<std::mutex> hold(_state->lock);
            now = _state->tree.at(_state->tree.indexOf(change.id));
        }
        VARIANT before, after;
        VariantInit(&before);
        VariantInit(&after);
        PROPERTYID property = 0;
        switch (change.kind) {
        case AccessDiff::Kind::toggled:
            property = UIA_ToggleToggleStatePropertyId;
            before.vt = after.vt = VT_I4;
            after.lVal = (now.state & kAccessChecked) ? ToggleState_On : ToggleState_Off;
            // A change of a two-state flag implies the old value: if the control is checked now,
            // `after` is On and `before` is Off. The selected and expanded cases work the same
            // way.
            before.lVal = after.lVal == ToggleState_On ? ToggleState_Off : ToggleState_On;
            break;
        case AccessDiff::Kind::selected:
            property = UIA_SelectionItemIsSelectedPropertyId;
            setBool(&after, (now.state & kAccessSelected) != 0);
            setBool(&before, (now.state & kAccessSelected) == 0);
            break;
        case AccessDiff::Kind::expanded:
            property = UIA_ExpandCollapseExpandCollapseStatePropertyId;
            before.vt = after.vt = VT_I4;
            after.lVal = (now.state & kAccessExpanded) ? ExpandCollapseState_Expanded : ExpandCollapseState_Collapsed;
            before.lVal = after.lVal == ExpandCollapseState_Expanded ? ExpandCollapseState_Collapsed
                                                                      : ExpandCollapseState_Expanded;
            break;
        // The earlier text is not at hand here, so `before` stays empty for this kind and for
        // names.
        case AccessDiff::Kind::value:
            property = UIA_ValueValuePropertyId;
            after.vt = VT_BSTR;
            after.bstrVal = bstr(now.value);
            break;
        case AccessDiff::Kind::name:
            property = UIA_NamePropertyId;
            after.vt = VT_BSTR;
            after.bstrVal = bstr(now.name);
            break;
        }
        uia.raisePropertyChangedEvent(element, property, before, after);
        // The event call does not take over the variants, so the strings made by bstr() are freed
        // here.
        VariantClear(&before);
        VariantClear(&after);
        element->Release();
    }
}

std::vector<UiaProvider::Action> UiaProvider::takeActions() {
    std::lock_guard<std::mutex> hold(_state->lock);
    // Swapped for an empty list under the lock, so an action is handed out once and later requests
    // collect in the new list.
    return std::exchange(_state->actions, {});
}

IUnknown* UiaProvider::root() {
    _state->asked();
    // The caller gets a reference of its own and must release it.
    _root->AddRef();
    return _root;
}

void UiaProvider::disconnect() {
    HWND view = nullptr;
    {
        std::lock_guard<std::mutex> hold(_state->lock);
        // The exchange makes a second call harmless: it finds null and returns below, as when the
        // destructor follows an explicit disconnect.
        view = std::exchange(_state->view, nullptr);
        _state->tree = AccessTree();
        _state->actions.clear();
    }
    // Without a connection made through onGetObject there is nothing to undo, so UI Automation is
    // not called.
    if (!view || !_connected) return;
    // Clients that still hold providers are told they are gone; the window
    // answers no provider any more.
    const UiaFunctions& uia = uiaFunctions();
    if (uia.returnRawElementProvider) uia.returnRawElementProvider(view, 0, 0, nullptr);
    if (uia.disconnectProvider) uia.disconnectProvider(_root);
}

}  // namespace quelvar::engine
