// The WebSocket frame parser on split and malformed input, the client frame
// encoding and the handshake key, and the small parsers of the DevTools
// backend (arguments by the Windows rules, DevToolsActivePort).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/devtools_browser_control.h"
#include "browser/websocket.h"

using namespace quelvar;

namespace {

// Builds server frames byte by byte, feeds them to the parser in pieces of chosen sizes and checks
// the events, drops or exceptions that result. The parser keeps partial frames and open fragmented
// messages between calls, so each stream and each chunk size gets a new one. Frames going the
// other way are compared as raw bytes, and the handshake value, the base64 helper and the
// DevToolsActivePort parser are checked on fixed strings.
std::string frame(std::uint8_t b0, std::string_view payload, int lengthForm = 0) {
    std::string out;
    out.push_back(static_cast<char>(b0));
    std::size_t n = payload.size();
    // With lengthForm 0 the shortest form is chosen: 5 bytes give the single byte 5, 300 bytes
    // give 126, 0x01, 0x2C. Passing 16 or 64 forces a longer form than needed, which the malformed
    // cases rely on.
    if (lengthForm == 0 && n < 126) {
        out.push_back(static_cast<char>(n));
    } else if (lengthForm <= 16 && n <= 0xFFFF) {
        out.push_back(126);
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    } else {
        out.push_back(127);
        // Most significant byte first: 70000 is written as five zero bytes, then 0x01, 0x11, 0x70.
        // The cast widens before the shift, since shifting a 32-bit size by 56 would be undefined.
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((std::uint64_t(n) >> (8 * i)) & 0xFF));
    }
    out.append(payload);
    return out;
}

// Collects events in order of arrival and lets the parser's exceptions through to the caller.
// chunk must be above zero or the loop never advances; substr shortens the last piece.
std::vector<WsEvent> feedAll(WebSocketFrameParser& p, const std::string& bytes, std::size_t chunk) {
    std::vector<WsEvent> all;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        auto evs = p.feed(std::string_view(bytes).substr(i, chunk));
        all.insert(all.end(), evs.begin(), evs.end());
    }
    return all;
}

}  // namespace

TEST(WebSocketParser, WellFormedStreamsGiveTheSameEventsHoweverTheyAreSplit) {
    std::string big(70000, 'x');
    std::string medium(300, 'y');
    std::string stream = frame(0x81, "hello") +                                   // text
                         frame(0x01, "frag-") + frame(0x89, "p") +               // fragment, ping inside
                         frame(0x00, "ment-") + frame(0x80, "end") +              // continuation, final
                         frame(0x81, medium) +                                    // 16-bit length
                         frame(0x81, big) +                                       // 64-bit length
                         frame(0x81, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA4") +      // UTF-8
                         frame(0x8A, "") + frame(0x81, "") +                      // pong, empty text
                         frame(0x88, std::string("\x03\xE8", 2) + "bye");         // close 1000
    for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(4096),
                              stream.size()}) {
        WebSocketFrameParser parser;
        auto events = feedAll(parser, stream, chunk);
        // Eleven frames give nine events because the three fragments become one message. The ping
        // sent between them comes out first, as the message is complete only with its final frame.
        ASSERT_EQ(events.size(), 9u) << "chunk " << chunk;
        EXPECT_EQ(events[0].opcode, WsOpcode::text);
        EXPECT_EQ(events[0].payload, "hello");
        EXPECT_EQ(events[1].opcode, WsOpcode::ping);
        EXPECT_EQ(events[1].payload, "p");
        EXPECT_EQ(events[2].payload, "frag-ment-end");
        EXPECT_EQ(events[3].payload, medium);
        EXPECT_EQ(events[4].payload, big);
        EXPECT_EQ(events[5].payload, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA4");
        EXPECT_EQ(events[6].opcode, WsOpcode::pong);
        EXPECT_EQ(events[7].opcode, WsOpcode::text);
        EXPECT_EQ(events[7].payload, "");
        EXPECT_EQ(events[8].opcode, WsOpcode::close);
        // 0x03E8 is 1000. The two code bytes are taken off the body, so the payload holds only the
        // reason.
        EXPECT_EQ(events[8].closeCode, 1000);
        EXPECT_EQ(events[8].payload, "bye");
    }
}

TEST(WebSocketParser, IncompleteFrameWaitsForMoreBytes) {
    WebSocketFrameParser parser;
    // 204 bytes: a four-byte header and 200 of payload. The cuts at 3 and 103 leave first the
    // length and then the payload unfinished.
    std::string f = frame(0x81, std::string(200, 'a'));
    EXPECT_TRUE(parser.feed(f.substr(0, 3)).empty());   // inside the 16-bit length
    EXPECT_TRUE(parser.feed(f.substr(3, 100)).empty()); // inside the payload
    EXPECT_EQ(parser.feed(f.substr(103)).size(), 1u);
    WebSocketFrameParser closeOnly;
    auto ev = closeOnly.feed(frame(0x88, ""));
    ASSERT_EQ(ev.size(), 1u);
    // A close frame without a body carries no code; RFC 6455 reserves 1005 for reporting that.
    EXPECT_EQ(ev[0].closeCode, 1005);
}

TEST(WebSocketParser, MalformedFramesAreProtocolErrors) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string masked = frame(0x81, "abcd");
    // Sets the mask bit without adding a key. A masked frame of this length would need four more
    // bytes, so the parser has to refuse it from the header and not wait for the rest.
    masked[1] = static_cast<char>(masked[1] | 0x80);
    const std::vector<Case> cases = {
        {"masked server frame", masked},
        {"reserved bit", frame(0xC1, "x")},
        {"unknown opcode 3", frame(0x83, "x")},
        {"unknown control opcode 11", frame(0x8B, "")},
        {"fragmented ping", frame(0x09, "x")},
        {"control frame over 125 bytes", frame(0x89, std::string(126, 'p'))},
        {"continuation without a start", frame(0x80, "x")},
        {"new message inside a fragmented one", frame(0x01, "a") + frame(0x81, "b")},
        {"16-bit length for a short payload", frame(0x81, "short", 16)},
        {"64-bit length for a 16-bit payload", frame(0x81, std::string(200, 'z'), 64)},
        {"64-bit length with the top bit set", std::string("\x81\x7F\x80\x00\x00\x00\x00\x00\x00\x01", 10)},
        {"invalid UTF-8 text", frame(0x81, "\xC3\x28")},
        {"overlong UTF-8", frame(0x81, "\xC0\xAF")},
        {"UTF-16 surrogate in UTF-8", frame(0x81, "\xED\xA0\x80")},
        {"truncated UTF-8 at the end", frame(0x81, "ab\xE2\x82")},
        {"UTF-8 split over fragments is fine, broken at the end is not", frame(0x01, "\xE2\x82") + frame(0x80, "")},
        {"close with a one-byte body", frame(0x88, "\x03")},
        {"close reason not UTF-8", frame(0x88, std::string("\x03\xE8\xFF", 3))},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {std::size_t(1), c.bytes.size()}) {
            // The limit is far above the complete payloads here, so the exceptions come from the
            // format and not from size. The length with its top bit set must throw too, not count
            // as an oversized message.
            WebSocketFrameParser parser(1u << 20);
            EXPECT_THROW(feedAll(parser, c.bytes, chunk), WebSocketError) << c.name << ", chunk " << chunk;
        }
    }
    // A message over the limit is dropped, whole or in fragments, however
    // the bytes come; the messages around it arrive.
    const std::string big(300, 'b');
    const std::string stream = frame(0x81, "before") + frame(0x81, big) + frame(0x89, "ping") + frame(0x01, "x") +
                               frame(0x00, big) + frame(0x80, "y") + frame(0x81, "after");
    for (std::size_t chunk : {std::size_t(1), std::size_t(7), stream.size()}) {
        WebSocketFrameParser limited(200);
        auto events = feedAll(limited, stream, chunk);
        ASSERT_EQ(events.size(), 3u) << chunk;
        EXPECT_EQ(events[0].payload, "before");
        EXPECT_EQ(events[1].opcode, WsOpcode::ping);
        EXPECT_EQ(events[2].payload, "after");
        // Counted per message, not per frame: the 300-byte text is one, and the three fragments
        // with 302 bytes between them are the other.
        EXPECT_EQ(limited.dropped(), 2u);
    }
    // A character split across fragments is joined before it is checked.
    WebSocketFrameParser parser;
    auto ev = parser.feed(frame(0x01, "\xE2\x82") + frame(0x80, "\xAC"));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload, "\xE2\x82\xAC");
}

TEST(WebSocketClientFrames, MaskedWithTheGivenKeyAndShortestLength) {
    // The key is applied from its most significant byte: 'H' 0x48 xor 0x37 gives 0x7f, and the
    // fifth letter uses 0x37 again. 0x85 is the mask bit plus length 5.
    std::string f = encodeClientFrame(WsOpcode::text, "Hello", 0x37fa213d);
    // RFC 6455 section 5.7: a masked "Hello".
    EXPECT_EQ(f, std::string("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11));
    // 126 is the first length that no longer fits the second byte, and 65536 the first that needs
    // eight bytes. The cast matters where char is signed, as 0xFE would read as -2.
    EXPECT_EQ(static_cast<std::uint8_t>(encodeClientFrame(WsOpcode::text, std::string(126, 'a'), 1)[1]), 0x80 | 126);
    EXPECT_EQ(static_cast<std::uint8_t>(encodeClientFrame(WsOpcode::text, std::string(65536, 'a'), 1)[1]), 0x80 | 127);
    // The 14 extra bytes are two of header, eight of length and four of key.
    EXPECT_EQ(encodeClientFrame(WsOpcode::text, std::string(65536, 'a'), 1).size(), 65536u + 14);
}

TEST(WebSocketClientFrames, HandshakeAcceptValue) {
    // RFC 6455 section 1.3.
    EXPECT_EQ(webSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("f"), "Zg==");
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    EXPECT_EQ(base64Encode("foo"), "Zm9v");
}

TEST(DevToolsParsers, DevToolsActivePortFile) {
    auto e = parseDevToolsActivePort("41235\n/devtools/browser/7c1c0e0a-1f3b\n");
    // Stops the test here on an empty result, before the lines below dereference it.
    ASSERT_TRUE(e);
    EXPECT_EQ(e->port, 41235);
    EXPECT_EQ(e->path, "/devtools/browser/7c1c0e0a-1f3b");
    EXPECT_TRUE(parseDevToolsActivePort("9222\r\n/devtools/browser/abc"));
    // Refused are a missing path, a port outside 1 to 65535 or with letters in it, a path not
    // under /devtools/browser/, and one containing a space.
    for (const char* bad : {"", "41235", "41235\n", "0\n/devtools/browser/x", "70000\n/devtools/browser/x",
                            "12ab\n/devtools/browser/x", "9222\n/json/version", "9222\n/devtools/browser/a b",
                            "-1\n/devtools/browser/x"})
        EXPECT_FALSE(parseDevToolsActivePort(bad)) << bad;
}
