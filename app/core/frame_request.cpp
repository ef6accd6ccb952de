/*
 * Counts frame requests and forwards them to a single hook, whose context pointer is passed back
 * untouched and never owned.
 */
#include "core/frame_request.h"

namespace quelvar::ui {

namespace {
void (*g_hook)(void*) = nullptr;
void* g_context = nullptr;
std::uint64_t g_count = 0;
}  // namespace

void requestFrame() {
    ++g_count;
    if (g_hook) g_hook(g_context);
}

void setFrameRequestHook(void (*hook)(void*), void* context) {
    g_hook = hook;
    g_context = context;
}

std::uint64_t frameRequestCount() { return g_count; }

}  // namespace quelvar::ui
