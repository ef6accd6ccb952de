/*
 * Holds the process's one current-loop pointer without owning it; asking for the loop before
 * setting it throws.
 */
#include "core/loop.h"

#include <stdexcept>

namespace quelvar {

namespace {
Loop* g_current = nullptr;
}

Loop& Loop::current() {
    if (!g_current) throw std::logic_error("no UI loop has been set");
    return *g_current;
}

bool Loop::hasCurrent() { return g_current != nullptr; }

void Loop::setCurrent(Loop* loop) { g_current = loop; }

}  // namespace quelvar
