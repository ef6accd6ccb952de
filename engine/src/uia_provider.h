#pragma once
// The view's UI Automation provider: a fragment root for the view window and
// a fragment for each control of the tree the module published last
// (access_tree.h). Clients' requests (invoke, toggle, set a value...) are
// queued and the view is sent kActionMessage; the engine takes them with
// takeActions on the UI thread, between frames, and hands them to the module.
//
// Providers are COM objects that clients may hold after the view is gone:
// they share a state with this object, and once `disconnect` ran every call
// answers UIA_E_ELEMENTNOTAVAILABLE; they never point into the engine.
#include <windows.h>
#include <unknwn.h>

#include <memory>
#include <string>
#include <vector>

#include "quelvar_module_api.h"

struct IRawElementProviderSimple;

namespace quelvar::engine {

struct AccessState;

class UiaProvider {
public:
    // Posted to the view when actions wait or the tree should be drawn anew.
    static constexpr UINT kActionMessage = WM_APP + 0x352;

    struct Action {
        unsigned id;
        int action;  // QuelvarAccessAction
        std::string text;
    };

    explicit UiaProvider(HWND view);
    ~UiaProvider();
    UiaProvider(const UiaProvider&) = delete;
    UiaProvider& operator=(const UiaProvider&) = delete;

    // WM_GETOBJECT: true with the answer in *result when it asked for the
    // UI Automation root; the tree then counts as asked for.
    bool onGetObject(HWND hwnd, WPARAM wp, LPARAM lp, LRESULT* result);
    // Whether the module should publish (see ListenWindow); no cost before
    // the first client asked.
    bool listening();
    // A new tree from the module; raises the events of what changed.
    void publish(const QuelvarAccessNode* nodes, int count);
    std::vector<Action> takeActions();
    // The root provider, AddRef'd (tests); it counts as a client's request.
    IUnknown* root();
    // The view goes away: clients are told, providers answer "not available".
    void disconnect();

private:
    std::shared_ptr<AccessState> _state;
    IRawElementProviderSimple* _root = nullptr;
    bool _connected = false;  // UiaReturnRawElementProvider was called
};

}  // namespace quelvar::engine
