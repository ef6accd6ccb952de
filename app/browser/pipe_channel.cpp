/*
 * Runs a reader thread that moves bytes from the pipe through the splitter and the parser to
 * handlers on the loop. The thread and the posted calls share one Shared object, so a call that
 * runs after the channel is gone still finds its state and sees `destroyed`. Each message adds to
 * the queue counters before it is posted and is subtracted once the loop has run it. Stopping
 * takes two signals, one for the flow wait and one for the pipe read.
 */
#include "browser/pipe_channel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "browser/devtools_message.h"
#include "core/debug_log.h"
#include "platform/browser_process.h"

namespace quelvar {

// Keeps an unfinished message in _partial between calls. Feeding "ab\0c" returns "ab" and holds
// "c"; feeding "d\0" next returns "cd".
PipeMessageSplitter::Output PipeMessageSplitter::feed(std::string_view bytes) {
    Output out;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        const std::string_view piece = bytes.substr(0, end);
        if (!_skipping) {
            // Checked before appending, so _partial never grows past _max. A message of exactly
            // _max bytes passes.
            if (_partial.size() + piece.size() > _max) {
                _partial.clear();
                _partial.shrink_to_fit();
                _skipping = true;
            } else {
                _partial.append(piece);
            }
        }
        // No NUL in these bytes: the message goes on in the next feed, and _skipping or _partial
        // carries its state there.
        if (end == std::string_view::npos) break;
        if (_skipping) {
            ++out.dropped;
            _skipping = false;
        } else {
            out.messages.push_back(std::move(_partial));
            _partial.clear();
        }
        bytes.remove_prefix(end + 1);
    }
    return out;
}

struct PipeChannel::Shared {
    Loop* loop = nullptr;
    std::unique_ptr<platform::DevToolsPipe> pipe;
    std::mutex sendMutex;
    std::atomic<bool> open{true};
    bool destroyed = false;  // loop thread only
    // Back-pressure: what the loop was handed and has not taken yet.
    std::mutex flowMutex;
    // Wakes the reader when the loop has taken a message or when the channel stops.
    std::condition_variable flow;
    std::size_t queuedBytes = 0, queuedMessages = 0;
    bool stopping = false;
    void taken(std::size_t bytes) {
        {
            std::lock_guard lock(flowMutex);
            queuedBytes -= bytes;
            --queuedMessages;
        }
        flow.notify_one();
    }
    void stopFlow() {
        {
            std::lock_guard lock(flowMutex);
            stopping = true;
        }
        flow.notify_all();
    }
    MessageHandler onMessage;
    ClosedHandler onClosed;
    std::thread thread;
};

PipeChannel::PipeChannel(Loop& loop, std::unique_ptr<platform::DevToolsPipe> pipe, std::size_t maxMessageBytes)
    : _shared(std::make_shared<Shared>()) {
    _shared->loop = &loop;
    _shared->pipe = std::move(pipe);
    _shared->thread = std::thread([shared = _shared, maxMessageBytes] {
        auto post = [&](std::function<void(Shared&)> fn) {
            shared->loop->post([shared, fn = std::move(fn)] {
                if (!shared->destroyed) fn(*shared);
            });
        };
        PipeMessageSplitter splitter(maxMessageBytes);
        std::string buffer(1 << 16, '\0');
        for (;;) {
            const std::size_t n = shared->pipe->read(buffer.data(), buffer.size());
            if (n == 0) break;
            auto out = splitter.feed(std::string_view(buffer.data(), n));
            if (out.dropped) {
                post([dropped = out.dropped](Shared&) {
                    debugLog("[DevTools] dropped " + std::to_string(dropped) + " message(s) over the size limit");
                });
            }
            for (auto& text : out.messages) {
                const std::size_t bytes = text.size();
                Json message = parseDevToolsMessage(text);
                std::string().swap(text);
                {
                    std::unique_lock lock(shared->flowMutex);
                    shared->flow.wait(lock, [&] {
                        // An empty queue admits a message of any size, or one larger than the byte
                        // budget would wait forever. Otherwise both budgets hold: with 10 MiB
                        // queued, a 7 MiB message waits because 17 exceeds 16.
                        return shared->stopping || shared->queuedMessages == 0 ||
                               (shared->queuedBytes + bytes <= kMaxQueuedBytes &&
                                shared->queuedMessages < kMaxQueuedMessages);
                    });
                    // Leaves just the loop over messages; the check after it ends the reading
                    // loop.
                    if (shared->stopping) break;
                    shared->queuedBytes += bytes;
                    ++shared->queuedMessages;
                }
                // The budget is given back after the handler has run, and also when the channel is
                // destroyed, so the counters match what was posted.
                shared->loop->post([shared, bytes, message = std::move(message)]() mutable {
                    if (!shared->destroyed && shared->onMessage) shared->onMessage(std::move(message));
                    shared->taken(bytes);
                });
            }
            {
                std::lock_guard lock(shared->flowMutex);
                if (shared->stopping) break;
            }
        }
        shared->open = false;
        // Posted after the messages read before it. It also follows close(), since the reader ends
        // the same way.
        post([](Shared& s) {
            if (s.onClosed) s.onClosed("the browser closed its pipe");
        });
    });
}

PipeChannel::~PipeChannel() {
    // The reader may be waiting for budget or inside a read, so both are stopped before the join,
    // which would otherwise hang.
    _shared->destroyed = true;
    _shared->open = false;
    _shared->stopFlow();
    _shared->pipe->stop();
    if (_shared->thread.joinable()) _shared->thread.join();
}

void PipeChannel::setOnMessage(MessageHandler handler) { _shared->onMessage = std::move(handler); }
void PipeChannel::setOnClosed(ClosedHandler handler) { _shared->onClosed = std::move(handler); }
bool PipeChannel::isOpen() const { return _shared->open; }

void PipeChannel::send(std::string_view text) {
    if (!_shared->open) throw std::runtime_error("the browser's pipe is closed");
    std::string message(text);
    message.push_back('\0');
    // The text and its NUL go out in one write under the lock, so two messages cannot mix.
    std::lock_guard<std::mutex> lock(_shared->sendMutex);
    _shared->pipe->writeAll(message);
}

void PipeChannel::close() {
    _shared->open = false;
    _shared->stopFlow();
    _shared->pipe->stop();
}

}  // namespace quelvar
