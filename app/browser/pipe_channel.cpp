/*
 * Carries NUL-terminated messages over the browser's pipe. A reader thread blocks in read(),
 * splits the bytes and posts each message to the loop, where the handlers run; send() writes on
 * the caller's thread. Both sides hold the Shared block, so callbacks still queued when the
 * channel is destroyed find valid memory and do nothing. A message that reaches the loop while no
 * handler is set is lost.
 */
#include "browser/pipe_channel.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/debug_log.h"
#include "platform/browser_process.h"

namespace quelvar {

// A read may end anywhere in a message, so the rest waits in _partial: "ab\0c" yields "ab", and a
// following "d\0" yields "cd".
PipeMessageSplitter::Output PipeMessageSplitter::feed(std::string_view bytes) {
    Output out;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        const std::string_view piece = bytes.substr(0, end);
        if (!_skipping) {
            // A message of exactly _max bytes is kept. A longer one frees its buffer at once and
            // is skipped up to its NUL, where it counts as one dropped.
            if (_partial.size() + piece.size() > _max) {
                _partial.clear();
                _partial.shrink_to_fit();
                _skipping = true;
            } else {
                _partial.append(piece);
            }
        }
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
    // Atomic because the reader clears it at the end of the pipe while the loop thread reads it.
    std::atomic<bool> open{true};
    bool destroyed = false;  // loop thread only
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
            // The flag is tested when the callback runs, on the thread that sets it, so it needs
            // no lock.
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
            for (auto& message : out.messages) {
                post([text = std::move(message)](Shared& s) mutable {
                    if (s.onMessage) s.onMessage(std::move(text));
                });
            }
        }
        // Cleared before the notice is posted, so send() refuses even while that notice is still
        // queued.
        shared->open = false;
        post([](Shared& s) {
            if (s.onClosed) s.onClosed("the browser closed its pipe");
        });
    });
}

PipeChannel::~PipeChannel() {
    // The order matters: queued callbacks are silenced first, then stop() has to end the blocked
    // read, or the join would wait on it.
    _shared->destroyed = true;
    _shared->open = false;
    _shared->pipe->stop();
    if (_shared->thread.joinable()) _shared->thread.join();
}

void PipeChannel::setOnMessage(MessageHandler handler) { _shared->onMessage = std::move(handler); }
void PipeChannel::setOnClosed(ClosedHandler handler) { _shared->onClosed = std::move(handler); }
bool PipeChannel::isOpen() const { return _shared->open; }

void PipeChannel::send(std::string_view text) {
    if (!_shared->open) throw std::runtime_error("the browser's pipe is closed");
    // Text and terminator go out in one write under the lock, so two messages cannot mix.
    std::string message(text);
    message.push_back('\0');
    std::lock_guard<std::mutex> lock(_shared->sendMutex);
    _shared->pipe->writeAll(message);
}

void PipeChannel::close() {
    // Does not join; the close handler is called later, once the reader's read has ended.
    _shared->open = false;
    _shared->pipe->stop();
}

}  // namespace quelvar
