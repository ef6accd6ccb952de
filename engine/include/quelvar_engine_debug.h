#pragma once
// Diagnostics of the UI engine for test programs and benchmarks; the host
// does not use them.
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

#ifdef __cplusplus
}
#endif
