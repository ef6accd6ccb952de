/*
 * Lets plain structs stand for WebView2's COM objects, in both directions. To call WebView2, code
 * goes through an interface pointer to lpVtbl and from there to the method, passing the object
 * itself as first argument. To be called back, code fills a HandlerVtbl, hands its object over as
 * IUnknown* and answers QueryInterface for the matching IID below; inside Invoke it reads the
 * event through the argument tables. The three IUnknown methods take slots 0 to 2 of each table,
 * so an interface's own methods start at slot 3.
 */
#pragma once
// The part of the WebView2 COM interface this program calls, declared here
// from Microsoft's WebView2 reference (Win32 C++): each interface is its
// table of function pointers in declaration order. Slots we never call are
// placeholders; every slot we call is checked by a static_assert on its
// position, so a shifted table fails the build instead of calling the wrong
// method. Windows build only.
#include <windows.h>
#include <unknwn.h>

#include <cstddef>

namespace quelvar::platform::wv2 {

using Slot = void*;  // a method this program does not call

// Filled in by an add_ method and handed back by value to the remove_ method of the same event;
// without it the handler cannot be taken off again.
struct EventRegistrationToken {
    __int64 value;
};

// The numbers belong to the interface and must not be renumbered. A runtime may report kinds that
// are not listed here, so a switch over them needs a default.
enum PermissionKind : int {
    kPermissionUnknown = 0,
    kPermissionMicrophone = 1,
    kPermissionCamera = 2,
    kPermissionGeolocation = 3,
    kPermissionNotifications = 4,
    kPermissionOtherSensors = 5,
    kPermissionClipboardRead = 6,
};
// The answer given through put_State. kPermissionDefault leaves the decision to WebView2's usual
// handling, which can ask the user.
enum PermissionState : int { kPermissionDefault = 0, kPermissionAllow = 1, kPermissionDeny = 2 };

// COM fixes this order. The members are pasted into each table, which keeps it a standard-layout
// struct as offsetof expects; a base struct holding them would not. The last line has no
// semicolon, so the place of use adds it.
#define QV_IUNKNOWN_SLOTS(Self)                                                   \
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self*, REFIID, void**);           \
    ULONG(STDMETHODCALLTYPE* AddRef)(Self*);                                     \
    ULONG(STDMETHODCALLTYPE* Release)(Self*)

// Slot 5 must lie at byte 40 in a 64-bit build and at byte 20 in a 32-bit one. A check also covers
// the number of slots before it: one placeholder lost or added above moves the offset. Two
// placeholders swapped go unnoticed, which matters only once one of them is called.
#define QV_SLOT_AT(Vtbl, member, index) \
    static_assert(offsetof(Vtbl, member) == (index) * sizeof(void*), #Vtbl "::" #member " is not slot " #index)

// Declared ahead because the tables name these types before their definitions; the controller's
// get_CoreWebView2, for one, returns an interface defined further down.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;

// A handler object we implement: IUnknown and one Invoke(A, B).
template <typename Self, typename A, typename B>
struct HandlerVtbl {
    // Self is the implementing struct. Its first member must be the pointer to this table, since
    // COM reads it from the start of the object.
    QV_IUNKNOWN_SLOTS(Self);
    // A and B depend on the handler: a completion handler gets an HRESULT and the result, an event
    // handler the sender and the event's arguments. Pointers that arrive here are borrowed for the
    // call, so an interface kept longer needs AddRef and a string needs a copy.
    HRESULT(STDMETHODCALLTYPE* Invoke)(Self*, A, B);
};

// ---- ICoreWebView2Environment
struct ICoreWebView2EnvironmentVtbl {
    QV_IUNKNOWN_SLOTS(ICoreWebView2Environment);
    // Works asynchronously: the HRESULT returned here only tells whether the creation was started.
    // The controller, or the error, arrives in the handler's Invoke.
    HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(ICoreWebView2Environment*, HWND parentWindow,
                                                             IUnknown* handler);
    // Placeholders hold their place even though nobody calls them. Without this one
    // get_BrowserVersionString would move from slot 5 to slot 4.
    Slot CreateWebResourceResponse;
    // The string is allocated for the caller, who frees it with CoTaskMemFree.
    HRESULT(STDMETHODCALLTYPE* get_BrowserVersionString)(ICoreWebView2Environment*, LPWSTR* versionInfo);
    Slot add_NewBrowserVersionAvailable;
    Slot remove_NewBrowserVersionAvailable;
};
struct ICoreWebView2Environment {
    const ICoreWebView2EnvironmentVtbl* lpVtbl;
};
QV_SLOT_AT(ICoreWebView2EnvironmentVtbl, Release, 2);
QV_SLOT_AT(ICoreWebView2EnvironmentVtbl, CreateCoreWebView2Controller, 3);
QV_SLOT_AT(ICoreWebView2EnvironmentVtbl, get_BrowserVersionString, 5);

// ---- ICoreWebView2Controller
struct ICoreWebView2ControllerVtbl {
    QV_IUNKNOWN_SLOTS(ICoreWebView2Controller);
    Slot get_IsVisible;
    HRESULT(STDMETHODCALLTYPE* put_IsVisible)(ICoreWebView2Controller*, BOOL isVisible);
    Slot get_Bounds;
    // The rectangle is in the client coordinates of the parent window and holds edges, not sizes:
    // to fill an 800 by 600 client area from its corner, pass 0, 0, 800, 600.
    HRESULT(STDMETHODCALLTYPE* put_Bounds)(ICoreWebView2Controller*, RECT bounds);
    Slot get_ZoomFactor;
    Slot put_ZoomFactor;
    Slot add_ZoomFactorChanged;
    Slot remove_ZoomFactorChanged;
    Slot SetBoundsAndZoomFactor;
    Slot MoveFocus;
    Slot add_MoveFocusRequested;
    Slot remove_MoveFocusRequested;
    Slot add_GotFocus;
    Slot remove_GotFocus;
    Slot add_LostFocus;
    Slot remove_LostFocus;
    Slot add_AcceleratorKeyPressed;
    Slot remove_AcceleratorKeyPressed;
    Slot get_ParentWindow;
    Slot put_ParentWindow;
    Slot NotifyParentWindowPositionChanged;
    // Shuts the WebView down at once, whatever references are still held; later calls on it fail.
    // The references must still be released.
    HRESULT(STDMETHODCALLTYPE* Close)(ICoreWebView2Controller*);
    // The pointer handed out carries a reference of its own, which the caller must Release.
    HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(ICoreWebView2Controller*, ICoreWebView2** coreWebView2);
};
struct ICoreWebView2Controller {
    const ICoreWebView2ControllerVtbl* lpVtbl;
};
QV_SLOT_AT(ICoreWebView2ControllerVtbl, put_IsVisible, 4);
QV_SLOT_AT(ICoreWebView2ControllerVtbl, put_Bounds, 6);
// Three IUnknown methods and the 21 controller methods declared before Close make 24.
QV_SLOT_AT(ICoreWebView2ControllerVtbl, Close, 24);
QV_SLOT_AT(ICoreWebView2ControllerVtbl, get_CoreWebView2, 25);

// ---- ICoreWebView2
struct ICoreWebView2Vtbl {
    QV_IUNKNOWN_SLOTS(ICoreWebView2);
    Slot get_Settings;
    Slot get_Source;
    // Success means only that the navigation was accepted. Whether the page loaded is told to the
    // handler registered with add_NavigationCompleted.
    HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2*, LPCWSTR uri);
    Slot NavigateToString;
    Slot add_NavigationStarting;
    Slot remove_NavigationStarting;
    Slot add_ContentLoading;
    Slot remove_ContentLoading;
    Slot add_SourceChanged;
    Slot remove_SourceChanged;
    Slot add_HistoryChanged;
    Slot remove_HistoryChanged;
    // WebView2 takes its own reference to the handler, so the caller may release its one after
    // registering. The object must therefore count references properly and not be freed by hand.
    HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)(ICoreWebView2*, IUnknown* handler, EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_NavigationCompleted)(ICoreWebView2*, EventRegistrationToken token);
    Slot add_FrameNavigationStarting;
    Slot remove_FrameNavigationStarting;
    Slot add_FrameNavigationCompleted;
    Slot remove_FrameNavigationCompleted;
    Slot add_ScriptDialogOpening;
    Slot remove_ScriptDialogOpening;
    HRESULT(STDMETHODCALLTYPE* add_PermissionRequested)(ICoreWebView2*, IUnknown* handler, EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_PermissionRequested)(ICoreWebView2*, EventRegistrationToken token);
    Slot add_ProcessFailed;
    Slot remove_ProcessFailed;
    Slot AddScriptToExecuteOnDocumentCreated;
    Slot RemoveScriptToExecuteOnDocumentCreated;
    // The handler receives the result as JSON: a script that yields the string ok delivers four
    // characters, the quotes included. Like the other asynchronous calls, it returns before the
    // script has run.
    HRESULT(STDMETHODCALLTYPE* ExecuteScript)(ICoreWebView2*, LPCWSTR javaScript, IUnknown* handler);
    Slot CapturePreview;
    HRESULT(STDMETHODCALLTYPE* Reload)(ICoreWebView2*);
    Slot PostWebMessageAsJson;
    Slot PostWebMessageAsString;
    HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(ICoreWebView2*, IUnknown* handler, EventRegistrationToken* token);
    HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(ICoreWebView2*, EventRegistrationToken token);
    // The parameters are the text of a JSON object, {} when the method takes none. The reply comes
    // to the handler as JSON too.
    HRESULT(STDMETHODCALLTYPE* CallDevToolsProtocolMethod)(ICoreWebView2*, LPCWSTR methodName,
                                                           LPCWSTR parametersAsJson, IUnknown* handler);
    Slot get_BrowserProcessId;
    Slot get_CanGoBack;
    Slot get_CanGoForward;
    Slot GoBack;
    Slot GoForward;
    Slot GetDevToolsProtocolEventReceiver;
    Slot Stop;
    HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(ICoreWebView2*, IUnknown* handler, EventRegistrationToken* token);
    // The table may stop after the last slot in use: WebView2 supplies the real one and it is only
    // read through lpVtbl, so methods that follow do not affect the offsets above.
    HRESULT(STDMETHODCALLTYPE* remove_NewWindowRequested)(ICoreWebView2*, EventRegistrationToken token);
};
struct ICoreWebView2 {
    const ICoreWebView2Vtbl* lpVtbl;
};
// Both halves of each add_ and remove_ pair in use are checked, as a shifted remove_ would call
// another method with the token.
QV_SLOT_AT(ICoreWebView2Vtbl, Navigate, 5);
QV_SLOT_AT(ICoreWebView2Vtbl, add_NavigationCompleted, 15);
QV_SLOT_AT(ICoreWebView2Vtbl, remove_NavigationCompleted, 16);
QV_SLOT_AT(ICoreWebView2Vtbl, add_PermissionRequested, 23);
QV_SLOT_AT(ICoreWebView2Vtbl, remove_PermissionRequested, 24);
QV_SLOT_AT(ICoreWebView2Vtbl, ExecuteScript, 29);
QV_SLOT_AT(ICoreWebView2Vtbl, Reload, 31);
QV_SLOT_AT(ICoreWebView2Vtbl, add_WebMessageReceived, 34);
QV_SLOT_AT(ICoreWebView2Vtbl, remove_WebMessageReceived, 35);
QV_SLOT_AT(ICoreWebView2Vtbl, CallDevToolsProtocolMethod, 36);
QV_SLOT_AT(ICoreWebView2Vtbl, add_NewWindowRequested, 44);
QV_SLOT_AT(ICoreWebView2Vtbl, remove_NewWindowRequested, 45);

// ---- Event arguments
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgsVtbl {
    QV_IUNKNOWN_SLOTS(ICoreWebView2WebMessageReceivedEventArgs);
    // The URI of the document that posted the message, which lets a handler tell pages apart
    // before acting on it. Free it with CoTaskMemFree.
    HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR* source);
    // A message posted as a string arrives with its JSON quotes, so it has to be parsed like any
    // other value. This string is also the caller's to free.
    HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR* json);
    Slot TryGetWebMessageAsString;
};
struct ICoreWebView2WebMessageReceivedEventArgs {
    const ICoreWebView2WebMessageReceivedEventArgsVtbl* lpVtbl;
};
QV_SLOT_AT(ICoreWebView2WebMessageReceivedEventArgsVtbl, get_Source, 3);
QV_SLOT_AT(ICoreWebView2WebMessageReceivedEventArgsVtbl, get_WebMessageAsJson, 4);

struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgsVtbl {
    QV_IUNKNOWN_SLOTS(ICoreWebView2PermissionRequestedEventArgs);
    Slot get_Uri;
    // Takes an int rather than a PermissionKind, so a kind outside the enum is received as a plain
    // number.
    HRESULT(STDMETHODCALLTYPE* get_PermissionKind)(ICoreWebView2PermissionRequestedEventArgs*, int* kind);
    Slot get_IsUserInitiated;
    Slot get_State;
    // Has to be called before Invoke returns: answering later needs a deferral, and GetDeferral is
    // only a placeholder here.
    HRESULT(STDMETHODCALLTYPE* put_State)(ICoreWebView2PermissionRequestedEventArgs*, int state);
    Slot GetDeferral;
};
struct ICoreWebView2PermissionRequestedEventArgs {
    const ICoreWebView2PermissionRequestedEventArgsVtbl* lpVtbl;
};
QV_SLOT_AT(ICoreWebView2PermissionRequestedEventArgsVtbl, get_PermissionKind, 4);
QV_SLOT_AT(ICoreWebView2PermissionRequestedEventArgsVtbl, put_State, 7);

struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgsVtbl {
    QV_IUNKNOWN_SLOTS(ICoreWebView2NewWindowRequestedEventArgs);
    // The address the page wants to open; the caller frees the string with CoTaskMemFree.
    HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NewWindowRequestedEventArgs*, LPWSTR* uri);
    Slot put_NewWindow;
    Slot get_NewWindow;
    // With TRUE, WebView2 opens no window of its own and the handler decides what becomes of the
    // address. Left unset, and with no window supplied, WebView2 opens a popup.
    HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2NewWindowRequestedEventArgs*, BOOL handled);
    Slot get_Handled;
    Slot get_IsUserInitiated;
    Slot GetDeferral;
    Slot get_WindowFeatures;
};
struct ICoreWebView2NewWindowRequestedEventArgs {
    const ICoreWebView2NewWindowRequestedEventArgsVtbl* lpVtbl;
};
QV_SLOT_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl, get_Uri, 3);
QV_SLOT_AT(ICoreWebView2NewWindowRequestedEventArgsVtbl, put_Handled, 6);

// ---- Handler interfaces we implement (IUnknown + Invoke at slot 3), with their IIDs.
// {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}
inline constexpr GUID kIidEnvironmentCompleted = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// {6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}
inline constexpr GUID kIidControllerCompleted = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// {49511172-CC67-4BCA-9923-137112F4C4CC}
inline constexpr GUID kIidExecuteScriptCompleted = {0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
// {D33A35BF-1C49-4F98-93AB-006E0533FE1C}
inline constexpr GUID kIidNavigationCompleted = {0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
// {57213F19-00E6-49FA-8E07-898EA01ECBD2}
inline constexpr GUID kIidWebMessageReceived = {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
// {15E1C6A3-C72A-4DF3-91D7-D097FBEC6BFD}
inline constexpr GUID kIidPermissionRequested = {0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
// {D4C185FE-C81C-4989-97AF-2D3FA7AB5651}
inline constexpr GUID kIidNewWindowRequested = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
// {5C4889F0-5EF6-4C5A-952C-D8F1B92D0574}
inline constexpr GUID kIidDevToolsMethodCompleted = {0x5c4889f0, 0x5ef6, 0x4c5a, {0x95, 0x2c, 0xd8, 0xf1, 0xb9, 0x2d, 0x05, 0x74}};

// Loader exports (WebView2Loader.dll).
using GetAvailableVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browserExecutableFolder, LPWSTR* versionInfo);
using CreateEnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browserExecutableFolder,
                                                                PCWSTR userDataFolder, IUnknown* environmentOptions,
                                                                IUnknown* environmentCreatedHandler);

#undef QV_SLOT_AT_UNUSED

}  // namespace quelvar::platform::wv2
