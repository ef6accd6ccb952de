#pragma once
// A TCP connection to a port on the loopback interface (127.0.0.1), with
// blocking reads and writes. Used to speak to a local browser's DevTools
// endpoint; never connects anywhere else.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace quelvar::platform {

class SocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoopbackSocket {
public:
    // Connects to 127.0.0.1:`port` within `timeoutMs` (a listener that never
    // accepts does not hold the caller longer); throws SocketError on failure.
    static std::unique_ptr<LoopbackSocket> connect(std::uint16_t port, int timeoutMs = 5000);

    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    // Writes all of `data`; throws SocketError when the connection failed.
    void sendAll(std::string_view data);
    // Reads what is there (blocks until something is); 0 when the peer closed
    // the connection; throws SocketError on an error or after shutdown().
    std::size_t receive(char* buffer, std::size_t size);
    // Ends both directions: a receive() blocked in another thread returns.
    // Safe to call from any thread, more than once.
    void shutdown();

    struct Impl;

private:
    explicit LoopbackSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace quelvar::platform
