#pragma once
// A two-way channel of whole text messages to the browser: the DevTools
// pipe of a browser this program started, or (where no pipe reaches) a
// WebSocket on loopback. Messages and the close arrive on the loop; send()
// and close() are called on the loop's thread.
#include <functional>
#include <string>
#include <string_view>

namespace quelvar {

class MessageChannel {
public:
    using MessageHandler = std::function<void(std::string)>;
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
