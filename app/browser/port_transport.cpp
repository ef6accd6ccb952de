/*
 * Keeps one process-wide connector and hands it out while the switch variable reads exactly "1".
 */
#include "browser/port_transport.h"

#include "platform/env.h"

namespace quelvar {

namespace {

PortConnector& installed() {
    static PortConnector connector;
    return connector;
}

}  // namespace

void installPortConnector(PortConnector connector) { installed() = std::move(connector); }

PortConnector switchedPortConnector() {
    // An unset variable counts as off.
    if (platform::getEnv(kDevToolsPortSwitch).value_or("") != "1") return {};
    return installed();
}

}  // namespace quelvar
