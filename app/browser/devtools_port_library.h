#pragma once
// The test-only DevTools port transport (port_transport.h): installs the
// WebSocket client as the port connector. Part of quelvar_devtools_port, not
// of the module's core library; the connector is still used only while the
// test switch is on.
namespace quelvar {

void installDevToolsPortTransport();

}  // namespace quelvar
