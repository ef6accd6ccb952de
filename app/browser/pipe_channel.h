#pragma once
// The DevTools pipe as a message channel: each message is one JSON text
// followed by a NUL byte. A reader thread splits what the browser writes,
// parses each message once and hands it to the loop; a message beyond the
// size limit is dropped before it is parsed (its bytes skipped up to its
// end) and the channel stays open. The reader stops reading while the loop
// has not yet taken what it was handed (a byte and a message budget), so a
// browser that floods the pipe waits on its own writes instead of filling
// this program's memory.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/message_channel.h"
#include "core/loop.h"

namespace quelvar {

namespace platform {
class DevToolsPipe;
}

// Splits NUL-terminated messages; a pure function of the bytes fed.
class PipeMessageSplitter {
public:
    explicit PipeMessageSplitter(std::size_t maxMessageBytes) : _max(maxMessageBytes) {}
    struct Output {
        std::vector<std::string> messages;
        std::size_t dropped = 0;  // messages over the limit that ended in these bytes
    };
    Output feed(std::string_view bytes);

private:
    std::size_t _max;
    std::string _partial;
    bool _skipping = false;
};

class PipeChannel : public MessageChannel {
public:
    // A real transcript of some MiB comes with room to spare.
    static constexpr std::size_t kMaxMessageBytes = 16u << 20;
    // Handed to the loop and not yet taken.
    static constexpr std::size_t kMaxQueuedBytes = 16u << 20;
    static constexpr std::size_t kMaxQueuedMessages = 64;

    // Starts reading at once; the handlers may be set right after.
    PipeChannel(Loop& loop, std::unique_ptr<platform::DevToolsPipe> pipe,
                std::size_t maxMessageBytes = kMaxMessageBytes);
    ~PipeChannel() override;

    void setOnMessage(MessageHandler handler) override;
    void setOnClosed(ClosedHandler handler) override;
    void send(std::string_view text) override;
    void close() override;
    bool isOpen() const override;

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

}  // namespace quelvar
