#pragma once
// A small WebSocket client (RFC 6455) for the browser's DevTools endpoint on
// loopback: masked client frames, text messages, fragmentation, ping/pong and
// the closing handshake. The frame parser is a pure function of the bytes it
// is fed, so split and malformed input are tested without a socket.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "browser/message_channel.h"
#include "core/loop.h"
#include "core/task.h"

namespace quelvar {

class WebSocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class WsOpcode : std::uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// One complete message or control frame from the server.
struct WsEvent {
    WsOpcode opcode;       // text, binary, close, ping or pong (never continuation)
    std::string payload;   // whole message (fragments joined); close: the reason text
    int closeCode = 0;     // close only: the status code, 1005 when none was sent
};

// Parses server-to-client frames. Throws WebSocketError on a protocol error
// (a masked or reserved-bit frame, an unknown opcode, a fragmented or long
// control frame, a continuation without a start, a new message inside a
// fragmented one, invalid UTF-8 in a text message or a close reason); the
// connection is then unusable. A message longer than the limit is dropped
// and counted, and the frames after it are read as usual.
class WebSocketFrameParser {
public:
    explicit WebSocketFrameParser(std::size_t maxMessageBytes = 64u << 20) : _max(maxMessageBytes) {}
    // Appends bytes and returns every event that is now complete.
    std::vector<WsEvent> feed(std::string_view bytes);
    // Messages dropped so far for being over the size limit.
    std::size_t dropped() const { return _dropped; }

private:
    std::size_t _max;
    std::uint64_t _skip = 0;   // bytes of a dropped message still to come in this frame
    bool _skipping = false;    // inside a dropped fragmented message
    std::size_t _dropped = 0;
    std::string _buffer;
    std::optional<WsOpcode> _fragmented;
    std::string _message;
};

// One client frame (FIN set) masked with `mask`.
std::string encodeClientFrame(WsOpcode opcode, std::string_view payload, std::uint32_t mask);

// The Sec-WebSocket-Accept value the server must answer for `key`.
std::string webSocketAccept(std::string_view key);
std::string base64Encode(std::string_view bytes);

// A client connection on 127.0.0.1. open() connects and shakes hands on a
// worker thread; messages and the close come back on the loop. send() is
// called on the loop's thread. Destroying the client closes the connection
// and joins its thread; no callback runs after that.
class WebSocketClient : public MessageChannel {
public:
    explicit WebSocketClient(Loop& loop);
    ~WebSocketClient() override;
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Handlers are set before open().
    void setOnMessage(MessageHandler handler) override;
    void setOnClosed(ClosedHandler handler) override;

    // Resolves once the server accepted the upgrade; fails when the
    // connection, the handshake or `timeoutMs` failed.
    Task<void> open(std::uint16_t port, std::string path, Millis timeoutMs);
    // Sends one text message; throws WebSocketError when not open.
    void send(std::string_view text) override;
    // Starts the closing handshake and ends the connection.
    void close() override;
    bool isOpen() const override;

    struct Shared;

private:
    Loop& _loop;
    std::shared_ptr<Shared> _shared;
};

}  // namespace quelvar
