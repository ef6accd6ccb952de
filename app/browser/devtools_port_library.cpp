/*
 * Opens a WebSocket to the browser's port and hands it over as a MessageChannel once open() has
 * completed; if that throws, the socket is destroyed and the caller gets the error.
 */
#include "browser/devtools_port_library.h"

#include "browser/port_transport.h"
#include "browser/websocket.h"

namespace quelvar {

namespace {

Task<std::unique_ptr<MessageChannel>> openWebSocket(Loop& loop, std::uint16_t port, std::string path, Millis timeoutMs) {
    auto socket = std::make_unique<WebSocketClient>(loop);
    co_await socket->open(port, std::move(path), timeoutMs);
    co_return std::unique_ptr<MessageChannel>(std::move(socket));
}

}  // namespace

void installDevToolsPortTransport() { installPortConnector(openWebSocket); }

}  // namespace quelvar
