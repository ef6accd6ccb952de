/*
 * Keeps the handlers of the windows alive and runs them on a command, logging exceptions so the
 * remaining handlers still get their turn.
 */
#include "platform/host_commands.h"

#include <exception>
#include <set>
#include <vector>

#include "core/debug_log.h"
#include "platform/host_commands_impl.h"

namespace quelvar::platform {

// Never freed, so windows destroyed during static destruction can still erase themselves.
std::set<HostCommandWindow::Handlers*>& hostCommandTargets() {
    static auto* targets = new std::set<HostCommandWindow::Handlers*>();
    return *targets;
}

void HostCommandWindow::deliverPasteLast() {
    // Copied first: a handler may destroy a window.
    const std::vector<Handlers*> targets(hostCommandTargets().begin(), hostCommandTargets().end());
    for (Handlers* handlers : targets) {
        // Looked up before it is dereferenced: an earlier handler may have destroyed this one.
        if (!hostCommandTargets().count(handlers) || !handlers->onPasteLast) continue;
        try {
            handlers->onPasteLast();
        } catch (...) {
            debugLog("[HostCommands] Paste Last Dictation failed: " + describeError(std::current_exception()));
        }
    }
}

}  // namespace quelvar::platform
