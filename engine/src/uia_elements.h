#pragma once
// The UI Automation elements of a view (uia_provider.h): the fragment root,
// which stands for the view window, and a fragment for each control of the
// tree the module published last. Elements find their control again by its
// id at every call, in the state they share with the view's provider; once
// the view is gone (`view` null) every call answers "not available".
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "access_tree.h"
#include "uia_api.h"
#include "uia_provider.h"

namespace quelvar::engine {

// What the view and its elements share. Elements may be called on other
// threads than the UI thread (a client that does not go through COM's
// marshalling), so the tree is read under the lock.
struct AccessState {
    std::mutex lock;
    HWND view = nullptr;  // null once the view is gone
    AccessTree tree;
    ListenWindow listen;
    std::vector<UiaProvider::Action> actions;

    // A client asked for the tree: keep it published for a while, and draw
    // a frame when it may be stale.
    void asked();
    HWND currentView();
    // A client's request for control `id`, for the module between frames:
    // "not available" when the control is gone, "not enabled" when disabled.
    HRESULT queue(unsigned id, int action, std::string text = {});
};

// The root element of the view (one reference, the caller's).
IRawElementProviderSimple* createRootProvider(std::shared_ptr<AccessState> state);
// A new element for the control at index `i` of the current tree (null when
// `i` is negative), with one reference; the state's lock must be held.
// `root` is one createRootProvider made.
IRawElementProviderSimple* nodeProvider(IRawElementProviderSimple* root, int i);

// A BSTR of UTF-8 text, and a VARIANT holding a bool.
BSTR bstr(const std::string& utf8);
void setBool(VARIANT* v, bool b);

}  // namespace quelvar::engine
