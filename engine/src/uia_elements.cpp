/*
 * Answers UI Automation clients about the controls drawn inside one view window, working from the
 * tree held in the shared AccessState. A root element stands for the window and makes a fresh
 * element for a control when a client navigates, hit-tests or asks for the focus. A control's
 * element keeps the state, the root and an id, and looks the control up again under the lock.
 * Requests to act are not carried out here: they are checked, added to the shared action list and
 * announced to the window by a posted message.
 */
#include "uia_elements.h"

#include <atomic>
#include <utility>

#include "engine_internal.h"
#include "frame_scheduler.h"
#include "wide_text.h"

namespace quelvar::engine {

// Takes the state's lock itself, and std::mutex is not recursive, so callers must not hold it. The
// message goes out after the lock is dropped.
void AccessState::asked() {
    HWND stale = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock);
        // The request is recorded even when the view is gone; `stale` then stays null and nothing
        // is posted.
        if (listen.asked(nowMs())) stale = view;
    }
    if (stale) PostMessageW(stale, UiaProvider::kActionMessage, 0, 0);
}

// A snapshot for callers that go on to make window calls without holding the lock; null means the
// view was already gone.
HWND AccessState::currentView() {
    std::lock_guard<std::mutex> hold(lock);
    return view;
}

// S_OK means the request was queued, not that it was done: it waits in `actions` until takeActions
// collects it. The check and the push share one lock, so the tree cannot be replaced between them.
HRESULT AccessState::queue(unsigned id, int action, std::string text) {
    std::lock_guard<std::mutex> hold(lock);
    // The view is tested before anything is posted: PostMessageW with a null window would post to
    // the calling thread's own queue instead.
    if (!view || tree.indexOf(id) < 0) return UIA_E_ELEMENTNOTAVAILABLE;
    if (tree.at(tree.indexOf(id)).state & kAccessDisabled) return UIA_E_ELEMENTNOTENABLED;
    actions.push_back({id, action, std::move(text)});
    // Posting does not wait for the window to handle the message, so the UI thread cannot block
    // this call while it waits for the lock held here.
    PostMessageW(view, UiaProvider::kActionMessage, 0, 0);
    return S_OK;
}

// The length is passed on, so zero characters inside the text survive and empty text gives an
// empty BSTR rather than null. The caller owns the result and frees it, directly or with
// VariantClear.
BSTR bstr(const std::string& utf8) {
    const std::wstring w = platform::widen(utf8);
    return SysAllocStringLen(w.data(), UINT(w.size()));
}

// VARIANT_TRUE is -1, not 1, so the bool has to be translated. The old content of `v` is not
// freed; pass a variant that owns nothing.
void setBool(VARIANT* v, bool b) {
    v->vt = VT_BOOL;
    v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

namespace {

constexpr HRESULT kNotAvailable = UIA_E_ELEMENTNOTAVAILABLE;

// Roles without a case of their own fall to a pane, so an unknown role still yields a valid
// control type.
CONTROLTYPEID controlType(int role) {
    switch (role) {
    case QUELVAR_ACCESS_BUTTON: return kUiaButton;
    case QUELVAR_ACCESS_TOGGLE: return kUiaButton;  // a switch: a button with the Toggle pattern
    case QUELVAR_ACCESS_LIST: return kUiaList;
    case QUELVAR_ACCESS_LIST_ITEM: return kUiaListItem;
    case QUELVAR_ACCESS_EDIT: return kUiaEdit;
    case QUELVAR_ACCESS_TAB: return kUiaTab;
    case QUELVAR_ACCESS_TAB_ITEM: return kUiaTabItem;
    case QUELVAR_ACCESS_COMBO_BOX: return kUiaComboBox;
    case QUELVAR_ACCESS_TEXT: return kUiaText;
    case QUELVAR_ACCESS_PROGRESS: return kUiaProgressBar;
    case QUELVAR_ACCESS_MENU_ITEM: return kUiaMenuItem;
    case QUELVAR_ACCESS_HYPERLINK: return kUiaHyperlink;
    default: return kUiaPane;
    }
}

// Decides which patterns GetPatternProvider offers. Some follow from the role and others from
// state flags, so a list with kAccessScrollable gets Scroll while one without it does not. A
// toggle gets Toggle but not Invoke, although its control type is a button.
bool hasPattern(const AccessItem& n, PATTERNID pattern) {
    switch (pattern) {
    case UIA_InvokePatternId:
        return n.role == QUELVAR_ACCESS_BUTTON || n.role == QUELVAR_ACCESS_MENU_ITEM ||
               n.role == QUELVAR_ACCESS_HYPERLINK;
    case UIA_TogglePatternId: return n.role == QUELVAR_ACCESS_TOGGLE;
    // An edit has a value even when the module gave none, and then answers with empty text; a
    // combo box has one only when the module supplied it.
    case UIA_ValuePatternId: return n.role == QUELVAR_ACCESS_EDIT || (n.role == QUELVAR_ACCESS_COMBO_BOX && n.hasValue);
    case UIA_SelectionItemPatternId:
        return n.role == QUELVAR_ACCESS_TAB_ITEM || n.role == QUELVAR_ACCESS_LIST_ITEM;
    case UIA_ExpandCollapsePatternId: return (n.state & kAccessExpandable) != 0;
    case UIA_ScrollPatternId: return (n.state & kAccessScrollable) != 0;
    default: return false;
    }
}

// Anything but an edit counts as read-only, so a combo box's value can be read through the Value
// pattern but SetValue refuses it.
bool readOnly(const AccessItem& n) { return n.role != QUELVAR_ACCESS_EDIT || (n.state & kAccessReadOnly); }

// The view's client origin on the screen.
POINT clientOrigin(HWND view) {
    POINT p{0, 0};
    ClientToScreen(view, &p);
    return p;
}

// What every provider of the view shares: reference counting on any
// thread, and the options that send UI Automation's calls through COM to
// the view's thread.
template <typename... Interfaces>
class ProviderBase : public Interfaces... {
public:
    // Release deletes through this base, so the destructor must be virtual for ~NodeProvider to
    // run and give back its reference to the root.
    virtual ~ProviderBase() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object may be gone by the time it is returned;
        // reading `_refs` again would touch freed memory.
        const ULONG left = --_refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(enum ProviderOptions* out) override {
        if (!out) return E_POINTER;
        *out = ProviderOptions(ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
        return S_OK;
    }
    // Null with S_OK says that no other fragment roots are hosted inside this element.
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_OK;
    }

private:
    // Starts at one: that first reference belongs to whoever created the object, so no AddRef
    // follows `new`.
    std::atomic<ULONG> _refs{1};
};

class RootProvider;

// One control of the tree, found again by its id at every call.
class NodeProvider final
    : public ProviderBase<IRawElementProviderSimple, IRawElementProviderFragment, IInvokeProvider, IToggleProvider,
                          IValueProvider, ISelectionItemProvider, IExpandCollapseProvider, IScrollProvider> {
public:
    // Each element holds a counted reference to the root, so the root outlives its elements. The
    // root keeps no list of them, which avoids a reference cycle.
    NodeProvider(std::shared_ptr<AccessState> state, IRawElementProviderFragmentRoot* root, unsigned id)
        : _state(std::move(state)), _root(root), _id(id) {
        _root->AddRef();
    }
    ~NodeProvider() { _root->Release(); }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Each interface base carries its own IUnknown, so a bare `this` would be ambiguous. COM
        // compares objects by their IUnknown pointer, so that query must give the same base every
        // time.
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IRawElementProviderSimple))
            *out = static_cast<IRawElementProviderSimple*>(this);
        else if (riid == __uuidof(IRawElementProviderFragment)) *out = static_cast<IRawElementProviderFragment*>(this);
        else if (riid == __uuidof(IInvokeProvider)) *out = static_cast<IInvokeProvider*>(this);
        else if (riid == __uuidof(IToggleProvider)) *out = static_cast<IToggleProvider*>(this);
        else if (riid == __uuidof(IValueProvider)) *out = static_cast<IValueProvider*>(this);
        else if (riid == __uuidof(ISelectionItemProvider)) *out = static_cast<ISelectionItemProvider*>(this);
        else if (riid == __uuidof(IExpandCollapseProvider)) *out = static_cast<IExpandCollapseProvider*>(this);
        else if (riid == __uuidof(IScrollProvider)) *out = static_cast<IScrollProvider*>(this);
        else return E_NOINTERFACE;
        // One count serves all the interfaces, so it does not matter through which of them the
        // client later calls Release.
        AddRef();
        return S_OK;
    }
    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        AccessItem n;
        if (!read(&n)) return kNotAvailable;
        // A pattern the control lacks is not an error: the client gets S_OK and a null pointer.
        if (!hasPattern(n, pattern)) return S_OK;
        // Each case casts to the pattern's own interface first, so the IUnknown handed out is the
        // one belonging to that interface's base.
        IUnknown* p = nullptr;
        switch (pattern) {
        case UIA_InvokePatternId: p = static_cast<IInvokeProvider*>(this); break;
        case UIA_TogglePatternId: p = static_cast<IToggleProvider*>(this); break;
        case UIA_ValuePatternId: p = static_cast<IValueProvider*>(this); break;
        case UIA_SelectionItemPatternId: p = static_cast<ISelectionItemProvider*>(this); break;
        case UIA_ExpandCollapsePatternId: p = static_cast<IExpandCollapseProvider*>(this); break;
        case UIA_ScrollPatternId: p = static_cast<IScrollProvider*>(this); break;
        }
        if (p) p->AddRef();
        *out = p;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override {
        if (!out) return E_POINTER;
        // Done before the lookup, so a failing call still leaves a valid, empty variant for the
        // caller to clear.
        VariantInit(out);
        AccessItem n;
        if (!read(&n)) return kNotAvailable;
        // A property without a case leaves the variant empty, which tells UI Automation that this
        // element has no value of its own for it.
        switch (property) {
        case UIA_NamePropertyId:
            out->vt = VT_BSTR;
            out->bstrVal = bstr(n.name);
            break;
        case UIA_ControlTypePropertyId:
            out->vt = VT_I4;
            out->lVal = controlType(n.role);
            break;
        case UIA_LocalizedControlTypePropertyId:
            // Needed because a toggle reports the button type and would otherwise be read out as a
            // button. For other roles the variant stays empty and UI Automation uses its standard
            // name for the control type.
            if (n.role == QUELVAR_ACCESS_TOGGLE) {
                out->vt = VT_BSTR;
                out->bstrVal = SysAllocString(L"toggle switch");
            }
            break;
        case UIA_AutomationIdPropertyId:
            out->vt = VT_BSTR;
            // The id in decimal: a control with id 42 answers "42".
            out->bstrVal = SysAllocString(std::to_wstring(n.id).c_str());
            break;
        case UIA_HasKeyboardFocusPropertyId: setBool(out, (n.state & kAccessFocused) != 0); break;
        case UIA_IsKeyboardFocusablePropertyId: setBool(out, (n.state & kAccessFocusable) != 0); break;
        case UIA_IsEnabledPropertyId: setBool(out, (n.state & kAccessDisabled) == 0); break;
        case UIA_IsControlElementPropertyId:
        case UIA_IsContentElementPropertyId: setBool(out, true); break;
        case UIA_FrameworkIdPropertyId:
            out->vt = VT_BSTR;
            out->bstrVal = SysAllocString(L"Quelvar");
            break;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;  // hosted by the root, not by a window of its own
        return S_OK;
    }

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(enum NavigateDirection direction, IRawElementProviderFragment** out) override;
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // With null only the existence of the node is checked, and nothing is copied.
        if (!read(nullptr)) return kNotAvailable;
        // Two integers: the marker UiaAppendRuntimeId, which UI Automation replaces with the
        // window's own id, then the control's id. Elements made at different times for one control
        // thus compare as equal, although their pointers differ.
        SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, 2);
        if (!ids) return E_OUTOFMEMORY;
        LONG i = 0;
        int append = UiaAppendRuntimeId;
        SafeArrayPutElement(ids, &i, &append);
        i = 1;
        int id = int(_id);
        SafeArrayPutElement(ids, &i, &id);
        *out = ids;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(struct UiaRect* out) override {
        if (!out) return E_POINTER;
        *out = UiaRect{};
        AccessItem n;
        HWND view = nullptr;
        if (!read(&n, &view)) return kNotAvailable;
        const POINT origin = clientOrigin(view);
        *out = UiaRect{origin.x + double(n.x), origin.y + double(n.y), double(n.width), double(n.height)};
        return S_OK;
    }
    // No lookup is needed first, since queue() itself refuses a control that is gone or disabled.
    // The other requests that go straight to queue() rely on this too.
    HRESULT STDMETHODCALLTYPE SetFocus() override { return _state->queue(_id, QUELVAR_ACCESS_FOCUS); }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!read(nullptr)) return kNotAvailable;
        _root->AddRef();
        *out = _root;
        return S_OK;
    }

    // Patterns
    HRESULT STDMETHODCALLTYPE Invoke() override { return _state->queue(_id, QUELVAR_ACCESS_INVOKE); }
    HRESULT STDMETHODCALLTYPE Toggle() override { return _state->queue(_id, QUELVAR_ACCESS_TOGGLE_IT); }
    HRESULT STDMETHODCALLTYPE get_ToggleState(enum ToggleState* out) override {
        return answer(out, [](const AccessItem& n) { return (n.state & kAccessChecked) ? ToggleState_On : ToggleState_Off; });
    }
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override {
        AccessItem n;
        if (!read(&n)) return kNotAvailable;
        // Checked here because queue() knows about disabled controls but not about read-only ones.
        if (readOnly(n)) return UIA_E_ELEMENTNOTENABLED;
        // A null string is taken as empty text, so it asks for the field to be cleared. queue()
        // looks the control up again, which covers one that vanished since the read above.
        return _state->queue(_id, QUELVAR_ACCESS_SET_VALUE, platform::narrow(value ? value : L""));
    }
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
        return answer(out, [](const AccessItem& n) { return bstr(n.value); });
    }
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
        return answer(out, [](const AccessItem& n) { return BOOL(readOnly(n)); });
    }
    HRESULT STDMETHODCALLTYPE Select() override { return _state->queue(_id, QUELVAR_ACCESS_SELECT); }
    HRESULT STDMETHODCALLTYPE AddToSelection() override {
        AccessItem n;
        if (!read(&n)) return kNotAvailable;
        // One item is selected at a time: adding is selecting when none is.
        return (n.state & kAccessSelected) ? S_OK : _state->queue(_id, QUELVAR_ACCESS_SELECT);
    }
    // The selected item cannot be removed, because that would leave nothing selected; removing an
    // item that is not selected succeeds without doing anything.
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override {
        AccessItem n;
        if (!read(&n)) return kNotAvailable;
        return (n.state & kAccessSelected) ? UIA_E_INVALIDOPERATION : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* out) override {
        return answer(out, [](const AccessItem& n) { return BOOL((n.state & kAccessSelected) != 0); });
    }
    HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** out) override;
    HRESULT STDMETHODCALLTYPE Expand() override { return _state->queue(_id, QUELVAR_ACCESS_EXPAND); }
    HRESULT STDMETHODCALLTYPE Collapse() override { return _state->queue(_id, QUELVAR_ACCESS_COLLAPSE); }
    HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(enum ExpandCollapseState* out) override {
        return answer(out, [](const AccessItem& n) {
            return (n.state & kAccessExpanded) ? ExpandCollapseState_Expanded : ExpandCollapseState_Collapsed;
        });
    }
    // Small and large steps end in the same request, one scroll action up or down. Any horizontal
    // amount is refused, even when the vertical one could be served.
    HRESULT STDMETHODCALLTYPE Scroll(enum ScrollAmount horizontal, enum ScrollAmount vertical) override {
        if (horizontal != ScrollAmount_NoAmount) return UIA_E_INVALIDOPERATION;
        switch (vertical) {
        case ScrollAmount_LargeDecrement:
        case ScrollAmount_SmallDecrement: return _state->queue(_id, QUELVAR_ACCESS_SCROLL_UP);
        case ScrollAmount_LargeIncrement:
        case ScrollAmount_SmallIncrement: return _state->queue(_id, QUELVAR_ACCESS_SCROLL_DOWN);
        // Nothing to scroll, so nothing is queued, but a control that is gone is still reported.
        default: return read(nullptr) ? S_OK : kNotAvailable;
        }
    }
    HRESULT STDMETHODCALLTYPE SetScrollPercent(double, double) override {
        // The module scrolls by pages only.
        return UIA_E_INVALIDOPERATION;
    }
    HRESULT STDMETHODCALLTYPE get_HorizontalScrollPercent(double* out) override {
        return answer(out, [](const AccessItem&) { return kUiaScrollPatternNoScroll; });
    }
    HRESULT STDMETHODCALLTYPE get_VerticalScrollPercent(double* out) override {
        // A negative percent in the tree marks content that does not scroll: -1 gives the "no
        // scroll" constant, while 0 and 25 are passed on as they are.
        return answer(out, [](const AccessItem& n) { return n.scrollPercent < 0 ? kUiaScrollPatternNoScroll : n.scrollPercent; });
    }
    // The whole width counts as visible, in line with the two other horizontal answers, which say
    // there is nothing to scroll.
    HRESULT STDMETHODCALLTYPE get_HorizontalViewSize(double* out) override {
        return answer(out, [](const AccessItem&) { return 100.0; });
    }
    HRESULT STDMETHODCALLTYPE get_VerticalViewSize(double* out) override {
        // The content's height is not published; a list shows a part of it.
        return answer(out, [](const AccessItem& n) { return n.scrollPercent >= 0 ? 50.0 : 100.0; });
    }
    HRESULT STDMETHODCALLTYPE get_HorizontallyScrollable(BOOL* out) override {
        return answer(out, [](const AccessItem&) { return BOOL(FALSE); });
    }
    HRESULT STDMETHODCALLTYPE get_VerticallyScrollable(BOOL* out) override {
        // Goes by the percent, not by the kAccessScrollable flag that decides whether the pattern
        // is offered. A control with the flag and a negative percent therefore has the pattern but
        // answers FALSE here.
        return answer(out, [](const AccessItem& n) { return BOOL(n.scrollPercent >= 0); });
    }

private:
    // A property of this node: E_POINTER without `out`, "not available"
    // when the node is gone, else `of(node)`.
    template <typename T, typename Of>
    HRESULT answer(T* out, Of of) {
        // The result is set to zero or null before the lookup, so a failed call leaves no garbage
        // behind. `of` works on a copy after the lock is released, so it may allocate, as
        // get_Value does.
        if (!out) return E_POINTER;
        *out = T{};
        AccessItem n;
        if (!read(&n)) return kNotAvailable;
        *out = of(n);
        return S_OK;
    }

    // A copy of this node from the current tree, and the view; false when
    // the node or the view is gone.
    bool read(AccessItem* item, HWND* view = nullptr) {
        // View and node are read under one lock, so the two belong to the same moment. Callers
        // must not hold the lock already.
        std::lock_guard<std::mutex> hold(_state->lock);
        if (!_state->view) return false;
        const int i = _state->tree.indexOf(_id);
        if (i < 0) return false;
        // Copied rather than pointed to, because publish() may replace the whole tree as soon as
        // the lock is released.
        if (item) *item = _state->tree.at(i);
        if (view) *view = _state->view;
        return true;
    }

    std::shared_ptr<AccessState> _state;
    // A counted reference, taken in the constructor and given back in the destructor.
    IRawElementProviderFragmentRoot* _root;
    unsigned _id;
};

// The view window: the root of the controls' fragments.
class RootProvider final
    : public ProviderBase<IRawElementProviderSimple, IRawElementProviderFragment, IRawElementProviderFragmentRoot> {
public:
    explicit RootProvider(std::shared_ptr<AccessState> state) : _state(std::move(state)) {}

    // A new provider for the node at index `i` of the current tree (lock held).
    IRawElementProviderFragment* node(int i) {
        // Callers pass the tree's lookup results straight in; a negative one means there is no
        // such control and becomes a null element.
        if (i < 0) return nullptr;
        // The new element's first reference goes to the caller. Nothing is cached, so asking twice
        // for one control gives two objects with the same runtime id.
        return static_cast<IRawElementProviderFragment*>(new NodeProvider(_state, this, _state->tree.at(i).id));
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IRawElementProviderSimple))
            *out = static_cast<IRawElementProviderSimple*>(this);
        else if (riid == __uuidof(IRawElementProviderFragment)) *out = static_cast<IRawElementProviderFragment*>(this);
        else if (riid == __uuidof(IRawElementProviderFragmentRoot))
            *out = static_cast<IRawElementProviderFragmentRoot*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The view itself offers no patterns; they belong to the controls.
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        if (!alive()) return kNotAvailable;
        if (property == UIA_ControlTypePropertyId) {
            out->vt = VT_I4;
            out->lVal = kUiaPane;
        } else if (property == UIA_NamePropertyId) {
            // The view has no title of its own: the program window's.
            HWND top = nullptr;
            {
                std::lock_guard<std::mutex> hold(_state->lock);
                top = _state->view ? GetAncestor(_state->view, GA_ROOT) : nullptr;
            }
            // The title is read after the lock is dropped: GetWindowTextW may send a message to
            // the window, and its thread could be waiting for that lock. Titles longer than 255
            // characters are cut.
            wchar_t title[256] = {};
            // Without a title the variant stays empty, and the name is left to the window's own
            // provider.
            if (top && GetWindowTextW(top, title, 256) > 0) {
                out->vt = VT_BSTR;
                out->bstrVal = SysAllocString(title);
            }
        } else if (property == UIA_FrameworkIdPropertyId) {
            out->vt = VT_BSTR;
            out->bstrVal = SysAllocString(L"Quelvar");
        }
        return S_OK;  // the rest (name, window properties) from the window's own provider
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const HWND view = _state->currentView();
        if (!view) return kNotAvailable;
        const UiaFunctions& uia = uiaFunctions();
        // The function is looked up at run time; when it is absent, the root answers S_OK with no
        // host.
        return uia.hostProviderFromHwnd ? uia.hostProviderFromHwnd(view, out) : S_OK;
    }

    HRESULT STDMETHODCALLTYPE Navigate(enum NavigateDirection direction, IRawElementProviderFragment** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Must come before the lock below, which asked() takes as well.
        _state->asked();
        std::lock_guard<std::mutex> hold(_state->lock);
        if (!_state->view) return kNotAvailable;
        // Index -1 stands for the view, the parent of the top-level controls.
        if (direction == NavigateDirection_FirstChild) *out = node(_state->tree.firstChild(-1));
        else if (direction == NavigateDirection_LastChild) *out = node(_state->tree.lastChild(-1));
        return S_OK;  // the view has no parent or siblings in this tree
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;  // a window's root: UI Automation takes the window's
        return alive() ? S_OK : kNotAvailable;
    }
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(struct UiaRect* out) override {
        if (!out) return E_POINTER;
        *out = UiaRect{};
        const HWND view = _state->currentView();
        if (!view) return kNotAvailable;
        RECT r{};
        GetClientRect(view, &r);
        // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
        // An 800 by 600 view with its origin at (300, 200) gives {300, 200, 800, 600}.
        const POINT origin = clientOrigin(view);
        *out = UiaRect{double(origin.x), double(origin.y), double(r.right), double(r.bottom)};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFocus() override {
        const HWND view = _state->currentView();
        if (!view) return kNotAvailable;
        // The 1 tells this message from those with 0 that asked() and queue() post. The root has
        // no control id, so the request cannot go through queue().
        PostMessageW(view, UiaProvider::kActionMessage, 1, 0);  // focus the view itself
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!alive()) return kNotAvailable;
        AddRef();
        *out = this;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        _state->asked();
        std::lock_guard<std::mutex> hold(_state->lock);
        if (!_state->view) return kNotAvailable;
        // Fractions are cut off, then the point is moved into the client coordinates the tree
        // uses. With the origin at (300, 200), (310.6, 220.2) becomes (310, 220) and then (10,
        // 20).
        POINT p{LONG(x), LONG(y)};
        ScreenToClient(_state->view, &p);
        *out = node(_state->tree.at(float(p.x), float(p.y)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        _state->asked();
        std::lock_guard<std::mutex> hold(_state->lock);
        // Below, focused() gives an id rather than an index, so it goes through indexOf before an
        // element is made for it.
        if (!_state->view) return kNotAvailable;
        *out = node(_state->tree.indexOf(_state->tree.focused()));
        return S_OK;
    }

private:
    // Locks for the test alone, so it must not be called with the lock held.
    bool alive() {
        std::lock_guard<std::mutex> hold(_state->lock);
        return _state->view != nullptr;
    }

    std::shared_ptr<AccessState> _state;
};

HRESULT NodeProvider::Navigate(enum NavigateDirection direction, IRawElementProviderFragment** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The cast holds because NodeProvider objects are created in RootProvider::node, which passes
    // itself as the root.
    auto* root = static_cast<RootProvider*>(_root);
    // Held to the end: `i` and the indexes derived from it mean something only while this tree
    // stays in place, and node() expects the lock.
    std::lock_guard<std::mutex> hold(_state->lock);
    const AccessTree& tree = _state->tree;
    const int i = _state->view ? tree.indexOf(_id) : -1;
    if (i < 0) return kNotAvailable;
    switch (direction) {
    case NavigateDirection_Parent:
        // A negative parent index marks a control directly under the view. Its parent is the
        // existing root, handed out with one more reference, not a new element.
        if (tree.at(i).parent < 0) {
            _root->AddRef();
            *out = static_cast<IRawElementProviderFragment*>(root);
        } else {
            *out = root->node(tree.at(i).parent);
        }
        break;
    case NavigateDirection_NextSibling: *out = root->node(tree.nextSibling(i)); break;
    case NavigateDirection_PreviousSibling: *out = root->node(tree.previousSibling(i)); break;
    case NavigateDirection_FirstChild: *out = root->node(tree.firstChild(i)); break;
    case NavigateDirection_LastChild: *out = root->node(tree.lastChild(i)); break;
    }
    return S_OK;
}

HRESULT NodeProvider::get_SelectionContainer(IRawElementProviderSimple** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    AccessItem parent;
    {
        // The lock is limited to this block because Navigate below takes it again.
        std::lock_guard<std::mutex> hold(_state->lock);
        const int i = _state->view ? _state->tree.indexOf(_id) : -1;
        if (i < 0) return kNotAvailable;
        if (_state->tree.at(i).parent >= 0) parent = _state->tree.at(_state->tree.at(i).parent);
    }
    // Only a list or a tab counts as a container; an item under anything else answers S_OK with
    // null.
    if (parent.role != QUELVAR_ACCESS_LIST && parent.role != QUELVAR_ACCESS_TAB) return S_OK;
    IRawElementProviderFragment* container = nullptr;
    const HRESULT hr = Navigate(NavigateDirection_Parent, &container);
    if (container) {
        // Navigate returned a reference to the fragment interface. The query adds one for the
        // caller's pointer, and Release then drops the first.
        container->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(out));
        container->Release();
    }
    return hr;
}
}  // namespace

IRawElementProviderSimple* createRootProvider(std::shared_ptr<AccessState> state) {
    return new RootProvider(std::move(state));
}

IRawElementProviderSimple* nodeProvider(IRawElementProviderSimple* root, int i) {
    IRawElementProviderFragment* fragment = static_cast<RootProvider*>(root)->node(i);
    if (!fragment) return nullptr;
    IRawElementProviderSimple* simple = nullptr;
    // The query adds the reference the caller receives, and Release drops the one from creation,
    // so exactly one remains.
    fragment->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(&simple));
    fragment->Release();
    return simple;
}

}  // namespace quelvar::engine
