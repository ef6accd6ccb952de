#pragma once
// A two-way channel of whole messages to the browser: the DevTools pipe of a
// browser this program started, or (under the tests' switch) a WebSocket on
// loopback. Each message is parsed once on the channel's own thread
// (parseDevToolsMessage; a discarded value when it is not a JSON object) and
// arrives on the loop, as does the close; send() and close() are called on
// the loop's thread.
#include <functional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace quelvar {

class MessageChannel {
public:
    using MessageHandler = std::function<void(Json)>;
    using ClosedHandler = std::function<void(std::string reason)>;

    virtual ~MessageChannel() = default;
    virtual void setOnMessage(MessageHandler handler) = 0;
    virtual void setOnClosed(ClosedHandler handler) = 0;
    // Sends one message; throws when the channel is not open.
    virtual void send(std::string_view text) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

}  // namespace quelvar
