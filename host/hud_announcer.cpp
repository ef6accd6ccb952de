/*
 * Exposes the floating bar to screen readers by overriding accessibility properties on its window.
 * Attach sets the fixed ones, Announce replaces the name and raises an event at each spoken state,
 * and Detach clears all three. They share one lazily created COM service, so COM must be
 * initialised before the first call. Without that service Attach and Detach do nothing, while
 * Announce still raises its event.
 */
#include "hud_announcer.h"

#include <oleacc.h>

#include <string>

#include "host_logic.h"
#include "runner_log.h"

namespace quelvar {

namespace {

// UI Automation's LiveSetting property and its "polite" value (Windows 8 and
// later), as documented for Direct Annotation of Win32 windows.
constexpr GUID kLiveSettingProperty = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr int kPolite = 1;

IAccPropServices* Services() {
    // The initialiser runs once and its result is kept even when it is null, so a failure is
    // logged a single time and never retried.
    static IAccPropServices* services = [] {
        IAccPropServices* created = nullptr;
        const HRESULT hr = CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IAccPropServices, reinterpret_cast<void**>(&created));
        if (FAILED(hr)) {
            // The code is logged as a signed decimal: 0x80040154 appears as -2147221164.
            RunnerLog("Floating bar: no accessibility annotations (hr " + std::to_string(static_cast<long>(hr)) + ")");
            return static_cast<IAccPropServices*>(nullptr);
        }
        return created;  // kept for the program's life
    }();
    return services;
}

}  // namespace

void HudAnnouncer::Attach(HWND window) {
    IAccPropServices* services = Services();
    if (!window || !services) return;
    VARIANT live;
    VariantInit(&live);
    live.vt = VT_I4;
    live.lVal = kPolite;
    services->SetHwndProp(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, kLiveSettingProperty, live);
    VARIANT role;
    VariantInit(&role);
    role.vt = VT_I4;
    role.lVal = ROLE_SYSTEM_STATUSBAR;
    services->SetHwndProp(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_ROLE, role);
}

void HudAnnouncer::Announce(HWND window, int state) {
    if (!window) return;
    const std::wstring spoken(host::HudStateSpoken(state));
    // A state without spoken text leaves the previous name in place and raises no event.
    if (spoken.empty()) return;
    if (IAccPropServices* services = Services())
        services->SetHwndPropStr(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_NAME,
                                 spoken.c_str());
    // Raised after the name is set, because a screen reader reads the name in response to this
    // event.
    NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, window, OBJID_CLIENT, CHILDID_SELF);
}

void HudAnnouncer::Detach(HWND window) {
    IAccPropServices* services = Services();
    if (!window || !services) return;
    MSAAPROPID props[] = {kLiveSettingProperty, PROPID_ACC_ROLE, PROPID_ACC_NAME};
    // Window, object and child must match those used when setting, and the count must equal the
    // length of props.
    services->ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, props, 3);
}

}  // namespace quelvar
