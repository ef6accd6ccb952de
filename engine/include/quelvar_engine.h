#pragma once
// The C interface of the UI engine (quelvar_engine.dll) that the host embeds.
// The host creates one view controller from the project and a client size,
// parents the controller's view window inside its main window, forwards its
// top-level messages to the engine first, and releases the controller when
// the main window goes away. Nothing else crosses this boundary: the host
// never sees Dear ImGui or the application module.
#include <windows.h>

#ifdef QUELVAR_ENGINE_IMPLEMENTATION
#define QUELVAR_ENGINE_API __declspec(dllexport)
#else
#define QUELVAR_ENGINE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QuelvarEngineProject {
    size_t struct_size;             // sizeof(QuelvarEngineProject)
    const wchar_t* assets_path;     // e.g. data\velaro_assets
    const wchar_t* icu_data_path;   // data\icudtl.dat (may be absent)
    const wchar_t* module_path;     // data\app.so
    int argc;                       // arguments passed on to the module
    const char** argv;              // UTF-8
} QuelvarEngineProject;

typedef struct QuelvarViewController* QuelvarViewControllerRef;

// Creates the engine, its view (a child window, not yet parented) of the
// given client size, loads the module and runs its entry. NULL on failure.
QUELVAR_ENGINE_API QuelvarViewControllerRef QuelvarViewControllerCreate(int width, int height,
                                                                        const QuelvarEngineProject* project);

// Releases the view, the renderer and the module.
QUELVAR_ENGINE_API void QuelvarViewControllerDestroy(QuelvarViewControllerRef controller);

// The view's window, to be parented and sized by the host.
QUELVAR_ENGINE_API HWND QuelvarViewControllerGetView(QuelvarViewControllerRef controller);

// Offers a top-level window message to the engine first. Returns true when
// the engine handled it, with the result in *result.
QUELVAR_ENGINE_API bool QuelvarViewControllerHandleTopLevelWindowProc(QuelvarViewControllerRef controller,
                                                                      HWND hwnd, UINT message, WPARAM wparam,
                                                                      LPARAM lparam, LRESULT* result);

// Calls `callback(user_data)` once, after the next frame has been presented.
QUELVAR_ENGINE_API void QuelvarViewControllerSetNextFrameCallback(QuelvarViewControllerRef controller,
                                                                   void (*callback)(void* user_data),
                                                                   void* user_data);

// Draws a frame now even if nothing changed.
QUELVAR_ENGINE_API void QuelvarViewControllerForceRedraw(QuelvarViewControllerRef controller);

// Reloads the system fonts (after WM_FONTCHANGE).
QUELVAR_ENGINE_API void QuelvarViewControllerReloadSystemFonts(QuelvarViewControllerRef controller);

// Effective DPI of a monitor (96 when unknown).
QUELVAR_ENGINE_API UINT QuelvarDesktopGetDpiForMonitor(HMONITOR monitor);

#ifdef __cplusplus
}
#endif
