#pragma once
// The DevTools port: a TCP transport on loopback for a browser that cannot
// take the DevTools pipe (the test suites' Linux chromium, started from
// Wine). It is no way for the product to reach its browser (any process of
// any user can connect to a port on loopback): the product speaks pipes
// only. The transport, with its WebSocket client and sockets, is a library
// of its own (quelvar_devtools_port) that installs itself here, and it is
// used only while the test switch QUELVAR_TEST_DEVTOOLS_PORT is "1".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "browser/message_channel.h"
#include "core/loop.h"
#include "core/task.h"

namespace quelvar {

inline constexpr const char* kDevToolsPortSwitch = "QUELVAR_TEST_DEVTOOLS_PORT";

// Opens the DevTools endpoint `path` on 127.0.0.1:`port` within `timeoutMs`.
using PortConnector =
    std::function<Task<std::unique_ptr<MessageChannel>>(Loop& loop, std::uint16_t port, std::string path, Millis timeoutMs)>;

// Called by the port library.
void installPortConnector(PortConnector connector);

// The installed connector while the test switch is on; empty otherwise.
PortConnector switchedPortConnector();

}  // namespace quelvar
