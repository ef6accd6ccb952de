#pragma once
// Inside the host command window: the handlers of every window alive.
#include <set>

#include "platform/host_commands.h"

namespace quelvar::platform {
std::set<HostCommandWindow::Handlers*>& hostCommandTargets();
}  // namespace quelvar::platform
