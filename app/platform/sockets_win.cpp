/*
 * Implements the loopback connection on Winsock, which is started on the first connect(). The
 * socket is non-blocking only while connecting, so that select() can enforce the timeout, and
 * blocking for the transfers that follow. As shutdown() may come from another thread, the shut
 * flag is atomic, and the handle of an established connection stays open until the destructor
 * runs.
 */
#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <mutex>
#include <string>

namespace quelvar::platform {

struct LoopbackSocket::Impl {
    SOCKET s = INVALID_SOCKET;
    std::atomic<bool> shut{false};
};

namespace {

void startWinsock() {
    static std::once_flag once;
    static int result = 0;
    // WSAStartup runs once per process, even with several threads connecting. Its result is kept,
    // so after a failure each later connect() throws as well.
    std::call_once(once, [] {
        WSADATA data;
        result = WSAStartup(MAKEWORD(2, 2), &data);
    });
    if (result != 0) throw SocketError("WSAStartup failed: " + std::to_string(result));
}

std::string wsaText(const char* what) { return std::string(what) + " failed: WSA error " + std::to_string(WSAGetLastError()); }

}  // namespace

std::unique_ptr<LoopbackSocket> LoopbackSocket::connect(std::uint16_t port, int timeoutMs) {
    startWinsock();
    SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) throw SocketError(wsaText("socket"));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    int rc = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
        // select() reports a finished connect in the write set and a failed one in the exception
        // set; watching both ends the wait early when the port refuses.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        int ready = ::select(0, nullptr, &writable, &failed, &limit);
        if (ready == 1 && FD_ISSET(s, &writable)) rc = 0;
        else if (ready == 0) ::WSASetLastError(WSAETIMEDOUT);
    }
    if (rc != 0) {
        // The text is built before closesocket(), which may replace the last WSA error.
        std::string error = wsaText("connect") + " (port " + std::to_string(port) + ")";
        ::closesocket(s);
        throw SocketError(error);
    }
    nonBlocking = 0;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    BOOL one = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    auto impl = std::make_unique<Impl>();
    impl->s = s;
    return std::unique_ptr<LoopbackSocket>(new LoopbackSocket(std::move(impl)));
}

LoopbackSocket::LoopbackSocket(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

LoopbackSocket::~LoopbackSocket() {
    if (_impl && _impl->s != INVALID_SOCKET) ::closesocket(_impl->s);
}

void LoopbackSocket::sendAll(std::string_view data) {
    while (!data.empty()) {
        if (_impl->shut) throw SocketError("socket closed");
        // send() takes its length as an int, so one call is capped at 1 MiB to keep the cast in
        // range; 3 MiB needs at least three rounds.
        int chunk = data.size() > 1 << 20 ? 1 << 20 : static_cast<int>(data.size());
        int n = ::send(_impl->s, data.data(), chunk, 0);
        if (n == SOCKET_ERROR) throw SocketError(wsaText("send"));
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t LoopbackSocket::receive(char* buffer, std::size_t size) {
    if (_impl->shut) throw SocketError("socket closed");
    // Same cap as in sendAll(): one call delivers at most 1 MiB however large the buffer is, so
    // callers must go by the returned count.
    int want = size > 1 << 20 ? 1 << 20 : static_cast<int>(size);
    int n = ::recv(_impl->s, buffer, want, 0);
    if (n == SOCKET_ERROR) throw SocketError(wsaText("recv"));
    // Zero normally means that the peer closed; after a local shutdown() it is reported as an
    // error instead.
    if (n == 0 && _impl->shut) throw SocketError("socket closed");
    return static_cast<std::size_t>(n);
}

void LoopbackSocket::shutdown() {
    // Setting the flag first means that a reader woken by the shutdown finds it set. Later calls
    // see true from exchange() and do nothing.
    if (!_impl->shut.exchange(true)) ::shutdown(_impl->s, SD_BOTH);
}

}  // namespace quelvar::platform
