/*
 * Turns a text step into direct COM calls on a provider tree and turns the answers back into text.
 * A step is split at its bars, the control is looked up by a depth-first search, and each
 * candidate is flattened into strings by describeOne, which both the matching and most
 * expectations then read. Actions instead fetch the pattern interface again and keep its HRESULT.
 * Interface pointers are counted by hand: a helper that returns one hands its reference to the
 * caller. The first describe also keeps one control alive, which callsAfterRelease needs later.
 */
#include "uia_walk.h"

#include <cstdio>
#include <functional>
#include <sstream>

#include "uia_api.h"

namespace {

// With the default n of -1 Windows counts the terminator too, so L"ab" converts to 3 bytes and the
// last is dropped again. A null pointer gives an empty string, which matters because a null BSTR
// is a valid empty one.
std::string utf8(const wchar_t* w, int n = -1) {
    if (!w) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, w, n, out.data(), size, nullptr, nullptr);
    if (n < 0 && !out.empty()) out.pop_back();  // the terminator
    return out;
}

// The length is passed explicitly, so no terminator is counted and none has to be removed. Empty
// input makes the size call return 0 and yields an empty string.
std::wstring wide(const std::string& s) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(size > 0 ? size_t(size) : 0, L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), size);
    return out;
}

// The cast matches %lX, since HRESULT is signed; E_NOINTERFACE prints as 0x80004002.
std::string hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", (unsigned long)hr);
    return buf;
}

// These words are what the TYPE of a step is compared with. A control that ends up as "other" can
// still be singled out by its localized type name.
const char* typeName(long id) {
    switch (id) {
    case kUiaButton: return "button";
    case kUiaCheckBox: return "check box";
    case kUiaComboBox: return "combo box";
    case kUiaEdit: return "edit";
    case kUiaHyperlink: return "hyperlink";
    case kUiaListItem: return "list item";
    case kUiaList: return "list";
    case kUiaMenuItem: return "menu item";
    case kUiaProgressBar: return "progress bar";
    case kUiaTab: return "tab";
    case kUiaTabItem: return "tab item";
    case kUiaText: return "text";
    case kUiaPane: return "pane";
    default: return "other";
    }
}

// QueryInterface adds a reference, so the caller must release a non-null result. Null input or an
// unsupported interface both give null.
template <typename T>
T* as(IUnknown* u) {
    T* out = nullptr;
    if (u) u->QueryInterface(__uuidof(T), reinterpret_cast<void**>(&out));
    return out;
}

// What one control says about itself.
struct Info {
    // `patterns` is more than log text: the expect steps search it for pieces such as Toggle=on,
    // so its format and theirs must change together.
    std::string name, type, localized, patterns, rect;
};

// A failed call or a value that is not a string gives an empty result. The text is copied out
// before VariantClear frees the BSTR.
std::string stringProperty(IRawElementProviderSimple* s, PROPERTYID id) {
    VARIANT v;
    VariantInit(&v);
    std::string out;
    if (SUCCEEDED(s->GetPropertyValue(id, &v)) && v.vt == VT_BSTR) out = utf8(v.bstrVal);
    VariantClear(&v);
    return out;
}

// A provider can answer success with a null pointer for a pattern it lacks, so both are checked.
// The IUnknown is released once the typed pointer holds its own reference; the caller releases
// that one.
template <typename T>
T* pattern(IRawElementProviderSimple* s, PATTERNID id) {
    IUnknown* u = nullptr;
    if (FAILED(s->GetPatternProvider(id, &u)) || !u) return nullptr;
    T* p = as<T>(u);
    u->Release();
    return p;
}

// Asks for each pattern in a fixed order and joins the answers with commas, for example:
// Toggle=on, SelectionItem=selected. The states are read at this moment, so a later action does
// not change an Info already taken. Without the simple interface all fields stay empty.
Info describeOne(IRawElementProviderFragment* f) {
    Info info;
    IRawElementProviderSimple* s = as<IRawElementProviderSimple>(f);
    if (!s) return info;
    info.name = stringProperty(s, UIA_NamePropertyId);
    info.localized = stringProperty(s, UIA_LocalizedControlTypePropertyId);
    VARIANT v;
    VariantInit(&v);
    if (SUCCEEDED(s->GetPropertyValue(UIA_ControlTypePropertyId, &v)) && v.vt == VT_I4) info.type = typeName(v.lVal);
    VariantClear(&v);
    std::string p;
    auto add = [&](const std::string& text) { p += (p.empty() ? "" : ", ") + text; };
    if (auto* x = pattern<IInvokeProvider>(s, UIA_InvokePatternId)) {
        add("Invoke");
        x->Release();
    }
    if (auto* x = pattern<IToggleProvider>(s, UIA_TogglePatternId)) {
        ToggleState t = ToggleState_Off;
        x->get_ToggleState(&t);
        add(std::string("Toggle=") + (t == ToggleState_On ? "on" : "off"));
        x->Release();
    }
    if (auto* x = pattern<IValueProvider>(s, UIA_ValuePatternId)) {
        // The BSTR belongs to this code after the call; utf8 copies it first, and SysFreeString
        // accepts null.
        BSTR b = nullptr;
        x->get_Value(&b);
        add("Value=\"" + utf8(b) + "\"");
        SysFreeString(b);
        x->Release();
    }
    if (auto* x = pattern<ISelectionItemProvider>(s, UIA_SelectionItemPatternId)) {
        BOOL selected = FALSE;
        x->get_IsSelected(&selected);
        add(std::string("SelectionItem") + (selected ? "=selected" : ""));
        x->Release();
    }
    if (auto* x = pattern<IExpandCollapseProvider>(s, UIA_ExpandCollapsePatternId)) {
        ExpandCollapseState e = ExpandCollapseState_Collapsed;
        x->get_ExpandCollapseState(&e);
        add(std::string("ExpandCollapse=") + (e == ExpandCollapseState_Expanded ? "expanded" : "collapsed"));
        x->Release();
    }
    if (auto* x = pattern<IScrollProvider>(s, UIA_ScrollPatternId)) {
        double percent = 0;
        x->get_VerticalScrollPercent(&percent);
        // The cast drops the fraction, so 49.9 reads as 49%, and expect-scroll has to name the
        // truncated number.
        add("Scroll=" + std::to_string(int(percent)) + "%");
        x->Release();
    }
    // The dash stands for a control without any of these patterns; if it is also disabled it reads
    // "- (disabled)". Only an explicit false counts as disabled, not a failed call or another
    // variant type.
    info.patterns = p.empty() ? "-" : p;
    VariantInit(&v);
    if (SUCCEEDED(s->GetPropertyValue(UIA_IsEnabledPropertyId, &v)) && v.vt == VT_BOOL && v.boolVal == VARIANT_FALSE)
        info.patterns += " (disabled)";
    UiaRect r{};
    f->get_BoundingRectangle(&r);
    info.rect = std::to_string(int(r.left)) + "," + std::to_string(int(r.top)) + " " + std::to_string(int(r.width)) +
                "x" + std::to_string(int(r.height));
    s->Release();
    return info;
}

bool matches(const Info& info, const std::string& name, const std::string& type) {
    // "Save*" compares the first 4 characters, so "Save as" matches and "Sav" does not. A lone "*"
    // compares none and matches any name, even an empty one. Without the star the whole name must
    // be equal.
    const bool nameOk = !name.empty() && name.back() == '*'
                            ? info.name.compare(0, name.size() - 1, name, 0, name.size() - 1) == 0
                            : info.name == name;
    const bool typeOk = type == "*" || info.type == type || (!info.localized.empty() && info.localized == type);
    return nameOk && typeOk;
}

// Depth-first over the fragments below `parent`; `visit` returns false to stop.
bool eachBelow(IRawElementProviderFragment* parent, int depth,
               const std::function<bool(IRawElementProviderFragment*, int)>& visit, int guard = 0) {
    // `parent` itself is not visited, and a failed step to the first child counts as having no
    // children. False travels up through all levels, so one visitor's stop ends the whole walk.
    // The child's reference is dropped here; a visitor that wants to keep the control must AddRef
    // it.
    IRawElementProviderFragment* child = nullptr;
    if (FAILED(parent->Navigate(NavigateDirection_FirstChild, &child))) return true;
    while (child) {
        if (++guard > 5000) {  // a navigation that never ends
            child->Release();
            return false;
        }
        if (!visit(child, depth) || !eachBelow(child, depth + 1, visit, guard)) {
            child->Release();
            return false;
        }
        // The sibling is fetched while the child is still referenced, because the child is the
        // object being asked. `next` starts as null so that the loop ends when no sibling is
        // delivered.
        IRawElementProviderFragment* next = nullptr;
        child->Navigate(NavigateDirection_NextSibling, &next);
        child->Release();
        child = next;
    }
    return true;
}

}  // namespace

// Takes over the caller's reference to `root`. Both interfaces are kept or neither is, so code
// that has checked _root may use _fragmentRoot without a check of its own.
UiaWalk::UiaWalk(IUnknown* root) {
    if (!root) return;
    _root = as<IRawElementProviderFragment>(root);
    _fragmentRoot = as<IRawElementProviderFragmentRoot>(root);
    root->Release();
    if (!_root || !_fragmentRoot) {
        if (_root) _root->Release();
        if (_fragmentRoot) _fragmentRoot->Release();
        _root = nullptr;
        _fragmentRoot = nullptr;
    }
}

UiaWalk::~UiaWalk() {
    if (_held) _held->Release();
    if (_root) _root->Release();
    if (_fragmentRoot) _fragmentRoot->Release();
}

// Prefers the localized type in the output, so a listed type can be pasted into a step. An empty
// vector means there is no usable root or no control below it.
std::vector<std::string> UiaWalk::describe() {
    std::vector<std::string> lines;
    if (!_root) return lines;
    eachBelow(_root, 0, [&](IRawElementProviderFragment* f, int depth) {
        const Info info = describeOne(f);
        const std::string type = info.localized.empty() ? info.type : info.localized;
        lines.push_back(std::string(size_t(depth) * 2, ' ') + info.name + " | " + type + " | " + info.patterns +
                        " | " + info.rect);
        // Set by the first control ever seen and not replaced by later walks. The extra reference
        // keeps the object callable after the tree has dropped it; the destructor gives it back.
        if (!_held) {
            _held = f;
            _held->AddRef();
        }
        return true;
    });
    return lines;
}

// With duplicate names the first match in depth-first order wins. The AddRef outlives the walk's
// own release, so the caller must release the result.
IRawElementProviderFragment* UiaWalk::find(const std::string& name, const std::string& type) {
    IRawElementProviderFragment* found = nullptr;
    if (!_root) return nullptr;
    eachBelow(_root, 0, [&](IRawElementProviderFragment* f, int) {
        if (!matches(describeOne(f), name, type)) return true;
        found = f;
        found->AddRef();
        return false;
    });
    return found;
}

UiaWalk::Result UiaWalk::run(const std::string& step) {
    std::vector<std::string> parts;
    std::stringstream in(step);
    // An empty last field yields no part, so "set|Name|edit|" has three parts and the argument
    // falls back to empty text. Parts after the fourth are ignored.
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    Result result;
    if (parts.empty()) return result;
    const std::string verb = parts[0];
    if (verb == "walk" || verb == "walk-or-skip") {
        const std::vector<std::string> lines = describe();
        result.ok = !lines.empty();
        result.done = result.ok || verb == "walk";  // a tree may come with a later frame
        for (const std::string& line : lines) result.text += line + "\n";
        return result;
    }
    if (parts.size() < 3) {
        result.ok = false;
        result.text = "a step needs a name and a type";
        return result;
    }
    const std::string name = parts[1], type = parts[2], arg = parts.size() > 3 ? parts[3] : "";
    IRawElementProviderFragment* f = find(name, type);
    // Handled before the null check below, since here a missing control is the success. While it
    // is still found, the step stays open and can be asked again.
    if (verb == "expect-gone") {
        result.ok = f == nullptr;
        result.done = result.ok;
        if (f) f->Release();
        return result;
    }
    if (!f) {
        result.ok = false;
        // rfind from position 0 is a prefix test. A missing control ends an action at once, but
        // leaves an expectation open.
        result.done = verb.rfind("expect", 0) != 0;  // an expectation may still come true
        result.text = "no " + type + " named \"" + name + "\"";
        return result;
    }
    IRawElementProviderSimple* s = as<IRawElementProviderSimple>(f);
    const Info info = describeOne(f);
    // Taken before the action runs, so the log shows the state the control had beforehand.
    result.text = info.name + " | " + info.type + " | " + info.patterns;
    // Stays S_OK for the plain expectations, which report through result.ok; a missing pattern
    // becomes E_NOINTERFACE and is treated like a failed call.
    HRESULT hr = S_OK;
    if (verb == "invoke") {
        auto* p = pattern<IInvokeProvider>(s, UIA_InvokePatternId);
        hr = p ? p->Invoke() : E_NOINTERFACE;
        if (p) p->Release();
    } else if (verb == "toggle") {
        auto* p = pattern<IToggleProvider>(s, UIA_TogglePatternId);
        hr = p ? p->Toggle() : E_NOINTERFACE;
        if (p) p->Release();
    } else if (verb == "set") {
        auto* p = pattern<IValueProvider>(s, UIA_ValuePatternId);
        hr = p ? p->SetValue(wide(arg).c_str()) : E_NOINTERFACE;
        if (p) p->Release();
    } else if (verb == "select") {
        auto* p = pattern<ISelectionItemProvider>(s, UIA_SelectionItemPatternId);
        hr = p ? p->Select() : E_NOINTERFACE;
        if (p) p->Release();
    } else if (verb == "expand" || verb == "collapse") {
        auto* p = pattern<IExpandCollapseProvider>(s, UIA_ExpandCollapsePatternId);
        hr = p ? (verb == "expand" ? p->Expand() : p->Collapse()) : E_NOINTERFACE;
        if (p) p->Release();
    } else if (verb == "scroll-down" || verb == "scroll-up") {
        auto* p = pattern<IScrollProvider>(s, UIA_ScrollPatternId);
        hr = p ? p->Scroll(ScrollAmount_NoAmount,
                           verb == "scroll-down" ? ScrollAmount_LargeIncrement : ScrollAmount_LargeDecrement)
               : E_NOINTERFACE;
        if (p) p->Release();
    } else if (verb == "activate") {
        // What "click NAME" does by voice: invoke, else select, else toggle.
        if (auto* p = pattern<IInvokeProvider>(s, UIA_InvokePatternId)) {
            hr = p->Invoke();
            p->Release();
        } else if (auto* q = pattern<ISelectionItemProvider>(s, UIA_SelectionItemPatternId)) {
            hr = q->Select();
            q->Release();
        } else if (auto* t = pattern<IToggleProvider>(s, UIA_TogglePatternId)) {
            hr = t->Toggle();
            t->Release();
        } else {
            hr = E_NOINTERFACE;
        }
    } else if (verb == "focus") {
        hr = f->SetFocus();
    } else if (verb == "expect") {
        // found
    } else if (verb == "expect-toggle") {
        result.ok = info.patterns.find("Toggle=" + arg) != std::string::npos;
    } else if (verb == "expect-value") {
        // The closing quote is part of the search text, so expecting "ab" does not accept the
        // value "abc".
        result.ok = info.patterns.find("Value=\"" + arg + "\"") != std::string::npos;
    } else if (verb == "expect-selected") {
        result.ok = info.patterns.find("SelectionItem=selected") != std::string::npos;
    } else if (verb == "expect-expanded") {
        result.ok = info.patterns.find("ExpandCollapse=" + arg) != std::string::npos;
    } else if (verb == "expect-scroll") {
        result.ok = info.patterns.find("Scroll=" + arg + "%") != std::string::npos;
    } else if (verb == "expect-focus") {
        // Focus is compared by name and type, not by pointer, so a different object describing the
        // same control also passes.
        IRawElementProviderFragment* focused = nullptr;
        _fragmentRoot->GetFocus(&focused);
        result.ok = focused && matches(describeOne(focused), name, type);
        if (focused) focused->Release();
    } else if (verb == "expect-refused") {
        if (arg == "invoke") {
            auto* p = pattern<IInvokeProvider>(s, UIA_InvokePatternId);
            hr = p ? p->Invoke() : E_NOINTERFACE;
            if (p) p->Release();
        }
        result.ok = FAILED(hr);
        result.text += " (answered " + hex(hr) + ")";
        // The refusal was the wanted outcome, so hr is cleared to keep the general failure check
        // below from turning it into an error.
        hr = S_OK;
    } else {
        result.ok = false;
        result.text = "unknown step " + verb;
    }
    if (FAILED(hr)) {
        result.ok = false;
        result.text += " (the call answered " + hex(hr) + ")";
    }
    // Unmet expectations are reopened here for another try, whereas a failed action stays done and
    // final.
    if (!result.ok && verb.rfind("expect", 0) == 0) result.done = false;
    if (s) s->Release();
    f->Release();
    return result;
}

// `answers` is appended to and must not be null. True needs at least one call and the exact "not
// available" code from each; another failure, such as a missing interface, counts against it.
// After a walk there are three calls, without one only GetFocus.
bool UiaWalk::callsAfterRelease(std::string* answers) {
    int calls = 0, gone = 0;
    auto note = [&](const char* what, HRESULT hr) {
        *answers += std::string(calls++ ? ", " : "") + what + " " + hex(hr);
        if (hr == UIA_E_ELEMENTNOTAVAILABLE) ++gone;
    };
    if (_held) {
        IRawElementProviderSimple* s = as<IRawElementProviderSimple>(_held);
        VARIANT v;
        VariantInit(&v);
        note("GetPropertyValue", s ? s->GetPropertyValue(UIA_NamePropertyId, &v) : E_NOINTERFACE);
        VariantClear(&v);
        if (s) s->Release();
        IRawElementProviderFragment* next = nullptr;
        note("Navigate", _held->Navigate(NavigateDirection_NextSibling, &next));
        if (next) next->Release();
    }
    if (_fragmentRoot) {
        IRawElementProviderFragment* focused = nullptr;
        note("GetFocus", _fragmentRoot->GetFocus(&focused));
        if (focused) focused->Release();
    }
    return calls > 0 && gone == calls;
}
