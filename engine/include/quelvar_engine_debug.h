#pragma once
// Diagnostics of the UI engine for test programs and benchmarks; the host
// does not use them.
#include <unknwn.h>

#include "quelvar_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

// Frames presented by this controller since it was created.
QUELVAR_ENGINE_API unsigned long long QuelvarEngineDebugFrameCount(QuelvarViewControllerRef controller);

// How long the last frame took to draw and present, in microseconds.
QUELVAR_ENGINE_API unsigned long long QuelvarEngineDebugLastFrameMicros(QuelvarViewControllerRef controller);

// Whether the module's entry ran and handed the engine its UI.
QUELVAR_ENGINE_API bool QuelvarEngineDebugHasApp(QuelvarViewControllerRef controller);

// Draws a frame and saves it, as the output drew it (read back from the
// Direct3D 11 back buffer, or the CPU renderer's frame), to a 32-bit BMP file.
QUELVAR_ENGINE_API void QuelvarEngineDebugCaptureNextFrame(QuelvarViewControllerRef controller,
                                                           const wchar_t* bmp_path);

// Size of the system font files the engine has open for characters that the
// screen's own fonts lack (FreeType reads only parts of them).
QUELVAR_ENGINE_API unsigned long long QuelvarEngineDebugFallbackFontBytes(QuelvarViewControllerRef controller);

// Lines of text laid out through the shaper (complex scripts or right-to-left
// text) since the controller was created; plain text never counts.
QUELVAR_ENGINE_API unsigned long long QuelvarEngineDebugLinesShaped(QuelvarViewControllerRef controller);

// Test seam of the Direct3D 11 output: the next `count` Present calls report
// these results (HRESULT values) instead of their own; the real Present still
// runs. No effect on the CPU renderer.
QUELVAR_ENGINE_API void QuelvarEngineDebugFakePresentResults(QuelvarViewControllerRef controller, const int* results,
                                                             int count);

// How often the output's device was lost and made anew.
QUELVAR_ENGINE_API unsigned QuelvarEngineDebugDeviceResets(QuelvarViewControllerRef controller);

// The view's DPI scale and the scrollbar size of the style the last frame
// was drawn with (10 logical pixels).
QUELVAR_ENGINE_API void QuelvarEngineDebugScale(QuelvarViewControllerRef controller, float* dpi_scale,
                                                float* scrollbar_size);

// The view's UI Automation root provider (IRawElementProviderSimple,
// IRawElementProviderFragment, IRawElementProviderFragmentRoot), AddRef'd, as
// the view's WM_GETOBJECT hands it to UI Automation; asking counts as a
// client's request for the tree, and the next frame publishes it. NULL once
// the controller shuts down.
QUELVAR_ENGINE_API IUnknown* QuelvarEngineDebugAccessRoot(QuelvarViewControllerRef controller);

#ifdef __cplusplus
}
#endif
