/*
 * Speaks the client side of the WebSocket protocol over a loopback socket. open() starts a thread
 * that connects, does the HTTP upgrade and then feeds received bytes to the frame parser; text
 * messages are parsed there and posted to the loop, while pings and closes are answered on the
 * thread itself. Sends come from the loop's thread and share the socket with those answers under a
 * mutex. Any failure on the thread, a normal close included, ends in one place that rejects a
 * pending open or calls the closed handler. A client opens once, and its destructor joins the
 * thread.
 */
#include "browser/websocket.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "browser/devtools_message.h"
#include "core/debug_log.h"
#include "core/unicode_text.h"
#include "platform/sockets.h"

namespace quelvar {

// ---------------------------------------------------------------- helpers

namespace {

// SHA-1, which the WebSocket handshake prescribes for the accept value. The message is padded to
// whole 64-byte chunks, and each chunk is mixed into the five words of h.
std::array<std::uint8_t, 20> sha1(std::string_view data) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string msg(data);
    std::uint64_t bitLength = static_cast<std::uint64_t>(data.size()) * 8;
    // A 0x80 byte, then zeros up to 56 modulo 64, leaves eight bytes for the bit length. The 60
    // bytes hashed for a handshake become 61, then 120, then 128: two chunks.
    msg.push_back(static_cast<char>(0x80));
    while (msg.size() % 64 != 56) msg.push_back('\0');
    for (int i = 7; i >= 0; --i) msg.push_back(static_cast<char>((bitLength >> (i * 8)) & 0xFF));
    auto rol = [](std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
    for (std::size_t chunk = 0; chunk < msg.size(); chunk += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(msg.data() + chunk + i * 4);
            // Words are big-endian. The bytes are read as unsigned char because a negative char
            // would spread its sign bits over the word.
            w[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
            else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
            else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
            else { f = b ^ c ^ d; k = 0xCA62C1D6; }
            std::uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d; d = c; c = rol(b, 30); b = a; a = t;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
    }
    std::array<std::uint8_t, 20> out{};
    // Each word is written high byte first, whatever the machine's own byte order.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<std::uint8_t>(h[i] >> (24 - j * 8));
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

std::uint32_t randomMask() {
    // One generator for each thread, so the loop's thread and the socket's thread draw masks
    // without a lock.
    static thread_local std::mt19937 gen{std::random_device{}()};
    return static_cast<std::uint32_t>(gen());
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Takes whole groups of three bytes, each giving four characters of six bits. One or two bytes
    // may remain for the padded cases below; empty input gives empty text.
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        out += table[v >> 18]; out += table[(v >> 12) & 63]; out += table[(v >> 6) & 63]; out += table[v & 63];
    }
    if (i + 1 == bytes.size()) {
        // One byte left: "M" (0x4D) gives 19 and 16, so "TQ==".
        std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        out += table[v >> 18]; out += table[(v >> 12) & 63]; out += "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes left: "Ma" gives "TWE=".
        std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
        out += table[v >> 18]; out += table[(v >> 12) & 63]; out += table[(v >> 6) & 63]; out += '=';
    }
    return out;
}

std::string webSocketAccept(std::string_view key) {
    // The fixed text comes from the WebSocket standard; the server appends the same one to the
    // key, so equal results show that it understood the upgrade. The 20-byte digest becomes 28
    // characters.
    auto digest = sha1(std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    return base64Encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

// ---------------------------------------------------------------- frames

std::string encodeClientFrame(WsOpcode opcode, std::string_view payload, std::uint32_t mask) {
    std::string out;
    // The high bit marks a final frame: each message is sent whole, never in fragments.
    out.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
    std::uint64_t n = payload.size();
    // The shortest length form is used, and 0x80 marks the payload as masked. A length of 5 is
    // 0x85; 300 is 0xFE 0x01 0x2C; 70000 is 0xFF followed by eight bytes ending in 01 11 70.
    if (n < 126) {
        out.push_back(static_cast<char>(0x80 | n));
    } else if (n <= 0xFFFF) {
        out.push_back(static_cast<char>(0x80 | 126));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        out.push_back(static_cast<char>(0x80 | 127));
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((n >> (i * 8)) & 0xFF));
    }
    // The server undoes the mask with these four bytes, so their order here must match the order
    // used in the XOR below.
    std::uint8_t key[4] = {std::uint8_t(mask >> 24), std::uint8_t(mask >> 16), std::uint8_t(mask >> 8), std::uint8_t(mask)};
    out.append(reinterpret_cast<const char*>(key), 4);
    std::size_t start = out.size();
    out.append(payload);
    for (std::size_t i = 0; i < payload.size(); ++i) out[start + i] = static_cast<char>(out[start + i] ^ key[i % 4]);
    return out;
}

// Takes bytes cut at any point and returns the messages and control frames completed by them. An
// incomplete frame stays in _buffer and its header is read again on the next call. A breach of the
// protocol throws, and the client then ends the connection.
std::vector<WsEvent> WebSocketFrameParser::feed(std::string_view bytes) {
    _buffer.append(bytes);
    std::vector<WsEvent> events;
    std::size_t pos = 0;
    for (;;) {
        if (_skip > 0) {  // the rest of a message over the limit
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(_buffer.size() - pos, _skip));
            pos += n;
            _skip -= n;
            // The bytes ran out before the oversized frame did; the next feed goes on skipping.
            if (_skip > 0) break;
            continue;
        }
        std::size_t avail = _buffer.size() - pos;
        if (avail < 2) break;
        auto b0 = static_cast<std::uint8_t>(_buffer[pos]);
        auto b1 = static_cast<std::uint8_t>(_buffer[pos + 1]);
        bool fin = b0 & 0x80;
        // The reserved bits belong to extensions, and the client's upgrade request offers none.
        if (b0 & 0x70) throw WebSocketError("WebSocket frame with reserved bits set");
        std::uint8_t op = b0 & 0x0F;
        if (b1 & 0x80) throw WebSocketError("WebSocket server frame is masked");
        bool control = op >= 8;
        if (op != 0 && op != 1 && op != 2 && op != 8 && op != 9 && op != 10)
            throw WebSocketError("WebSocket frame with unknown opcode " + std::to_string(op));
        std::uint64_t len = b1 & 0x7F;
        std::size_t header = 2;
        if (len == 126) {
            if (avail < 4) break;
            len = (std::uint64_t(std::uint8_t(_buffer[pos + 2])) << 8) | std::uint8_t(_buffer[pos + 3]);
            // A length below 126 must fit in the second byte, so 100 sent in this form is refused;
            // likewise 65535 in the eight-byte form below.
            if (len < 126) throw WebSocketError("WebSocket frame length not in its shortest form");
            header = 4;
        } else if (len == 127) {
            if (avail < 10) break;
            len = 0;
            for (int i = 0; i < 8; ++i) len = (len << 8) | std::uint8_t(_buffer[pos + 2 + i]);
            if (len >> 63) throw WebSocketError("WebSocket frame length out of range");
            if (len <= 0xFFFF) throw WebSocketError("WebSocket frame length not in its shortest form");
            header = 10;
        }
        // Control frames are checked ahead of the size limit, so a ping between the fragments of a
        // skipped message is still answered.
        if (control && (!fin || len > 125)) throw WebSocketError("WebSocket control frame fragmented or too long");
        // Decided from the header, before the payload has arrived, so an oversized frame is not
        // gathered first. With a limit of 16 and 10 bytes held, a continuation of 7 drops the
        // message.
        if (!control && (_skipping || len + _message.size() > _max)) {
            // Over the limit: the message is dropped (its frames skipped as
            // they come, never held) and the connection goes on.
            if (op == 0 && !_fragmented && !_skipping)
                throw WebSocketError("WebSocket continuation frame without a message");
            if (op != 0 && (_fragmented || _skipping))
                throw WebSocketError("WebSocket message started inside a fragmented one");
            _fragmented.reset();
            _message.clear();
            _message.shrink_to_fit();
            // Without the final bit the later fragments are skipped too, until one carries it. The
            // message is counted once, at that last frame.
            _skipping = !fin;
            if (fin) ++_dropped;
            pos += header;
            _skip = len;
            continue;
        }
        // For data frames len is at most _max here, so waiting for the whole frame holds a bounded
        // amount.
        if (avail < header + len) break;
        std::string_view payload(_buffer.data() + pos + header, static_cast<std::size_t>(len));
        pos += header + static_cast<std::size_t>(len);

        if (control) {
            // A control frame may stand between two fragments; _message and _fragmented stay as
            // they are.
            WsEvent ev{static_cast<WsOpcode>(op), std::string(payload), 0};
            if (op == 8) {
                if (payload.size() == 1) throw WebSocketError("WebSocket close frame with a one-byte body");
                if (payload.size() >= 2) {
                    ev.closeCode = (std::uint8_t(payload[0]) << 8) | std::uint8_t(payload[1]);
                    ev.payload = std::string(payload.substr(2));
                    if (!text::isValidUtf8(ev.payload)) throw WebSocketError("WebSocket close reason is not UTF-8");
                } else {
                    // 1005 is the standard's code for a close without a status. It is reported to
                    // the caller and must not be sent in a frame.
                    ev.closeCode = 1005;
                }
            }
            events.push_back(std::move(ev));
            continue;
        }
        if (op == 0) {
            if (!_fragmented) throw WebSocketError("WebSocket continuation frame without a message");
            _message.append(payload);
        } else {
            if (_fragmented) throw WebSocketError("WebSocket message started inside a fragmented one");
            _fragmented = static_cast<WsOpcode>(op);
            _message.assign(payload);
        }
        if (fin) {
            WsOpcode kind = *_fragmented;
            _fragmented.reset();
            // Checked on the joined message, since a fragment may end in the middle of a
            // character.
            if (kind == WsOpcode::text && !text::isValidUtf8(_message))
                throw WebSocketError("WebSocket text message is not UTF-8");
            events.push_back(WsEvent{kind, std::move(_message), 0});
            // A moved-from string has no defined content, and the size check for the next message
            // counts on an empty one.
            _message.clear();
        }
    }
    // Comes last because payload views point into _buffer. What remains is the start of an
    // unfinished frame.
    _buffer.erase(0, pos);
    return events;
}

// ---------------------------------------------------------------- client

struct WebSocketClient::Shared {
    // Held for a whole frame: the loop's text and the thread's pong or close would otherwise
    // interleave on the socket.
    std::mutex sendMutex;
    // Set by the thread once connected; `abandoned` (the open timed out or
    // the client went) stops it from being used. Both under socketMutex.
    std::mutex socketMutex;
    std::unique_ptr<platform::LoopbackSocket> socket;
    bool abandoned = false;
    std::atomic<bool> open{false};
    // Whichever side sets it first sends the close frame, so at most one goes out.
    std::atomic<bool> closeSent{false};
    bool destroyed = false;  // loop thread only
    TimerId openTimer = 0;   // loop thread only
    // Settled on the loop's thread by the handshake, the timer, a failure or the destructor.
    Completion<void> opening;
    MessageHandler onMessage;
    ClosedHandler onClosed;
    std::thread thread;

    void abandon() {
        // Shuts the socket down but keeps the object, because the thread may still be using it. If
        // there is no socket yet, the flag makes the thread give up once its connect returns.
        std::lock_guard<std::mutex> lock(socketMutex);
        abandoned = true;
        if (socket) socket->shutdown();
    }

    void sendFrame(WsOpcode op, std::string_view payload) {
        std::lock_guard<std::mutex> lock(sendMutex);
        socket->sendAll(encodeClientFrame(op, payload, randomMask()));
    }
};

WebSocketClient::WebSocketClient(Loop& loop) : _loop(loop), _shared(std::make_shared<Shared>()) {}

WebSocketClient::~WebSocketClient() {
    _shared->destroyed = true;
    _shared->open = false;
    if (_shared->openTimer) _loop.cancelTimer(_shared->openTimer);
    // The rejection is posted, so code waiting for the open is not resumed inside the destructor.
    if (!_shared->opening.done()) {
        _loop.post([c = _shared->opening]() mutable {
            c.reject(std::make_exception_ptr(WebSocketError("WebSocket client closed")));
        });
    }
    // Must precede the join: the thread may be blocked in a receive, which the shutdown ends. A
    // connect still under way is waited for.
    _shared->abandon();
    if (_shared->thread.joinable()) _shared->thread.join();
}

// A message that reaches the loop while no handler is set is dropped, so set both handlers before
// open().
void WebSocketClient::setOnMessage(MessageHandler handler) { _shared->onMessage = std::move(handler); }
void WebSocketClient::setOnClosed(ClosedHandler handler) { _shared->onClosed = std::move(handler); }
bool WebSocketClient::isOpen() const { return _shared->open; }

Task<void> WebSocketClient::open(std::uint16_t port, std::string path, Millis timeoutMs) {
    // The thread stays joinable after it has finished, so a client cannot be opened a second time,
    // even after a failure.
    if (_shared->thread.joinable()) return failedTask<void>(std::make_exception_ptr(WebSocketError("WebSocket already opened")));
    // The path goes into the request line as it is; a space or line break would cut that line
    // short or start a new header.
    if (path.empty() || path[0] != '/' || path.find_first_of("\r\n ") != std::string::npos)
        return failedTask<void>(std::make_exception_ptr(WebSocketError("WebSocket path is not valid: " + path)));
    // The connection is made on the thread, within the open's time limit:
    // a listener that never accepts never holds the loop.
    Completion<void> opened = _shared->opening;
    _shared->openTimer = _loop.startTimer(timeoutMs, [opened, shared = _shared]() mutable {
        // Cleared first, as this timer has fired and must not be cancelled later.
        shared->openTimer = 0;
        if (opened.done()) return;
        opened.reject(std::make_exception_ptr(WebSocketError("WebSocket connection timed out")));
        shared->abandon();
    });

    // The standard asks for 16 random bytes, which become 24 characters of base64.
    std::string keyBytes(16, '\0');
    for (auto& c : keyBytes) c = static_cast<char>(randomMask() & 0xFF);
    std::string key = base64Encode(keyBytes);
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                          "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    Loop* loop = &_loop;
    // Bounds the connect alone: 0 becomes 1 and 90000 becomes 60000. The timer above covers the
    // whole open with the caller's own value.
    const int connectMs = static_cast<int>(std::clamp<Millis>(timeoutMs, 1, 60000));
    _shared->thread = std::thread([shared = _shared, loop, port, connectMs, request, expected = webSocketAccept(key),
                                   opened]() mutable {
        auto post = [&](std::function<void(Shared&)> fn) {
            loop->post([shared, fn = std::move(fn)] {
                if (!shared->destroyed) fn(*shared);
            });
        };
        std::string failure;
        try {
            {
                // Connects without the lock, since abandon() takes it on the loop's thread and
                // would be held up by a slow connect.
                auto socket = platform::LoopbackSocket::connect(port, connectMs);
                std::lock_guard<std::mutex> lock(shared->socketMutex);
                // Testing the flag and storing the socket under one lock leaves no gap: either
                // this sees the flag, or abandon() sees the socket.
                if (shared->abandoned) throw WebSocketError("WebSocket connection abandoned");
                shared->socket = std::move(socket);
            }
            shared->socket->sendAll(request);
            std::string head;
            char buf[16384];
            std::size_t end;
            // The answer may come in pieces, so the blank line is searched for in all the bytes so
            // far.
            while ((end = head.find("\r\n\r\n")) == std::string::npos) {
                if (head.size() > 65536) throw WebSocketError("WebSocket handshake answer too long");
                std::size_t n = shared->socket->receive(buf, sizeof buf);
                if (n == 0) throw WebSocketError("connection closed during the WebSocket handshake");
                head.append(buf, n);
            }
            // The server may send its first frames right behind the answer. They are saved before
            // head is cut and go to the parser first.
            std::string rest = head.substr(end + 4);
            head.resize(end);
            std::size_t lineEnd = head.find("\r\n");
            std::string status = head.substr(0, lineEnd);
            if (status.rfind("HTTP/1.1 101", 0) != 0)
                throw WebSocketError("WebSocket upgrade refused: " + status);
            bool upgrade = false, connection = false, accept = false;
            // An answer with a status line alone has no headers to read and fails the check after
            // the loop.
            std::size_t p = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
            while (p < head.size()) {
                std::size_t e = head.find("\r\n", p);
                if (e == std::string::npos) e = head.size();
                std::string line = head.substr(p, e - p);
                p = e + 2;
                std::size_t colon = line.find(':');
                if (colon == std::string::npos) continue;
                std::string name = lower(trim(line.substr(0, colon)));
                std::string value = trim(line.substr(colon + 1));
                // Header names and these two values ignore case, and Connection may be a list such
                // as "keep-alive, Upgrade". The accept value is base64, where case counts, so it
                // is compared as it stands.
                if (name == "upgrade") upgrade = lower(value) == "websocket";
                else if (name == "connection") connection = lower(value).find("upgrade") != std::string::npos;
                else if (name == "sec-websocket-accept") accept = value == expected;
            }
            if (!upgrade || !connection || !accept) throw WebSocketError("WebSocket upgrade answer is not valid");
            // Set before the open resolves, so the code that waited for it can send at once.
            shared->open = true;
            post([opened, loop](Shared& s) mutable {
                // The exchange leaves zero behind, so neither the destructor nor the failure path
                // cancels the timer again.
                if (s.openTimer) loop->cancelTimer(std::exchange(s.openTimer, 0));
                opened.resolve();
            });

            WebSocketFrameParser parser;
            std::vector<WsEvent> events = parser.feed(rest);
            for (;;) {
                // Runs before the first receive, or a message that came with the handshake would
                // wait for more bytes.
                for (auto& ev : events) {
                    switch (ev.opcode) {
                    case WsOpcode::text:
                        post([message = parseDevToolsMessage(ev.payload)](Shared& s) mutable {
                            if (s.onMessage) s.onMessage(std::move(message));
                        });
                        break;
                    case WsOpcode::ping:
                        // A pong must carry the ping's own payload.
                        shared->sendFrame(WsOpcode::pong, ev.payload);
                        break;
                    case WsOpcode::close: {
                        if (!shared->closeSent.exchange(true)) {
                            // Echoes the code received, high byte first: 1001 goes back as 0x03
                            // 0xE9. A close without a code is answered with 1000, which is 0x03
                            // 0xE8.
                            std::string body{char(ev.closeCode == 1005 ? 0x03 : ev.closeCode >> 8),
                                             char(ev.closeCode == 1005 ? 0xE8 : ev.closeCode & 0xFF)};
                            try { shared->sendFrame(WsOpcode::close, body); } catch (...) { /* the peer is gone; the socket closes anyway */ }
                        }
                        // Leaves both loops through the common ending below, with the code and
                        // reason as the text for the closed handler.
                        throw WebSocketError("the browser closed the connection (" + std::to_string(ev.closeCode) +
                                             (ev.payload.empty() ? "" : ", " + ev.payload) + ")");
                    }
                    default:
                        break;  // binary messages and pongs are not used
                    }
                }
                std::size_t n = shared->socket->receive(buf, sizeof buf);
                if (n == 0) throw WebSocketError("the browser closed the connection");
                const std::size_t droppedBefore = parser.dropped();
                events = parser.feed(std::string_view(buf, n));
                // Compares the counter so that the drop is logged on the loop; several drops in
                // one feed give one line.
                if (parser.dropped() != droppedBefore)
                    post([](Shared&) { debugLog("[DevTools] dropped a WebSocket message over the size limit"); });
            }
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "WebSocket connection failed";
        }
        // Cleared before the shutdown, so send() refuses by its own check instead of failing on
        // the socket.
        shared->open = false;
        {
            std::lock_guard<std::mutex> lock(shared->socketMutex);
            if (shared->socket) shared->socket->shutdown();
        }
        post([opened, loop, failure](Shared& s) mutable {
            if (s.openTimer) loop->cancelTimer(std::exchange(s.openTimer, 0));
            // A failure during the open goes to its waiter and the closed handler is not called;
            // once the open has settled, the handler gets it.
            if (!opened.done()) {
                opened.reject(std::make_exception_ptr(WebSocketError(failure)));
                return;
            }
            if (s.onClosed) s.onClosed(failure);
        });
    });
    return opened.task();
}

void WebSocketClient::send(std::string_view text) {
    // The socket is stored before `open` turns true, so past this check sendFrame has one to use.
    if (!_shared->open) throw WebSocketError("WebSocket is not open");
    try {
        _shared->sendFrame(WsOpcode::text, text);
    } catch (const std::exception& e) {
        throw WebSocketError(std::string("WebSocket send failed: ") + e.what());
    }
}

void WebSocketClient::close() {
    // The close frame carries code 1000. During the handshake `open` is still false, so no frame
    // is sent and the socket is just abandoned.
    if (_shared->open && !_shared->closeSent.exchange(true)) {
        try { _shared->sendFrame(WsOpcode::close, std::string("\x03\xE8", 2)); } catch (...) { /* the peer is gone; the socket closes anyway */ }
    }
    _shared->open = false;
    // Does not join: the thread ends by itself and then posts its failure text to the loop.
    _shared->abandon();
}

}  // namespace quelvar
