/*
 * Implements the loopback connection on POSIX sockets. connect() starts non-blocking so that
 * poll() can limit the wait, then makes the descriptor blocking again for sendAll() and receive().
 * The shut flag is shared between threads and lets a reader tell a local shutdown() from the peer
 * closing. An established descriptor is closed only in the destructor, so the object must outlive
 * calls still running in other threads.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>
#include <poll.h>

#include <atomic>

namespace quelvar::platform {

struct LoopbackSocket::Impl {
    int fd = -1;
    std::atomic<bool> shut{false};
};

static std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::unique_ptr<LoopbackSocket> LoopbackSocket::connect(std::uint16_t port, int timeoutMs) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw SocketError(errnoText("socket"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, timeoutMs);
        int error = 0;
        socklen_t length = sizeof error;
        // Being writable only means the attempt has ended; SO_ERROR holds its outcome. A refused
        // port gives ready == 1 with ECONNREFUSED, which is put into errno for the message below,
        // while ready == 0 becomes ETIMEDOUT.
        if (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) rc = 0;
        else errno = ready == 0 ? ETIMEDOUT : (error ? error : errno);
    }
    if (rc != 0) {
        // The text is built before close(), which may overwrite errno.
        std::string error = errnoText("connect");
        ::close(fd);
        throw SocketError(error + " (port " + std::to_string(port) + ")");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    return std::unique_ptr<LoopbackSocket>(new LoopbackSocket(std::move(impl)));
}

LoopbackSocket::LoopbackSocket(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

LoopbackSocket::~LoopbackSocket() {
    if (_impl && _impl->fd >= 0) ::close(_impl->fd);
}

void LoopbackSocket::sendAll(std::string_view data) {
    while (!data.empty()) {
        if (_impl->shut) throw SocketError("socket closed");
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would end the process by default.
        ssize_t n = ::send(_impl->fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SocketError(errnoText("send"));
        }
        // send() may take only part of the data; the rest goes out in the next round.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t LoopbackSocket::receive(char* buffer, std::size_t size) {
    for (;;) {
        if (_impl->shut) throw SocketError("socket closed");
        ssize_t n = ::recv(_impl->fd, buffer, size, 0);
        if (n >= 0) {
            // A recv() woken by shutdown() returns 0 just as when the peer closes, so the flag is
            // checked again to throw instead.
            if (n == 0 && _impl->shut) throw SocketError("socket closed");
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) continue;
        throw SocketError(errnoText("recv"));
    }
}

void LoopbackSocket::shutdown() {
    // The flag is set before the socket is shut down, so a reader woken by it already sees the
    // flag; exchange() lets only the first call through.
    if (!_impl->shut.exchange(true)) ::shutdown(_impl->fd, SHUT_RDWR);
}

}  // namespace quelvar::platform
