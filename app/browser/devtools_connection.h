#pragma once
// The DevTools protocol over a message channel (the browser's pipe, or a
// WebSocket where no pipe reaches): commands with ids whose replies are
// matched to their callers, events handed to one handler. A connection that
// closes (the browser quit, crashed or was killed) fails every call still
// waiting, and every later one, with an error; a call without a reply fails
// after its timeout. Loop thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "browser/message_channel.h"
#include "core/lifetime.h"
#include "core/json.h"
#include "core/loop.h"
#include "core/task.h"

namespace quelvar {

class DevToolsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DevToolsConnection {
public:
    // `params` is the handler's to take from (large web messages are moved,
    // not copied).
    using EventHandler = std::function<void(const std::string& method, Json& params, const std::string& sessionId)>;

    // Speaks over `channel`, which is open already.
    DevToolsConnection(Loop& loop, std::unique_ptr<MessageChannel> channel);
    ~DevToolsConnection();
    DevToolsConnection(const DevToolsConnection&) = delete;
    DevToolsConnection& operator=(const DevToolsConnection&) = delete;

    void setOnEvent(EventHandler handler) { _onEvent = std::move(handler); }
    void setOnClosed(std::function<void(const std::string&)> handler) { _onClosed = std::move(handler); }

    // The command's result object; fails with DevToolsError on a protocol
    // error reply, a closed connection or the timeout.
    Task<Json> call(const std::string& method, Json params = Json::object(), const std::string& sessionId = {},
                    Millis timeoutMs = 30000);
    bool isOpen() const { return _channel->isOpen() && !_closed; }
    // Ends the connection; waiting calls fail.
    void close();
    // Fails every call waiting on `sessionId` (a page that will not answer).
    void failSession(const std::string& sessionId, const std::string& reason);

private:
    struct Pending {
        Completion<Json> done;
        TimerId timer = 0;
        std::string method;
        std::string sessionId;
    };
    void onMessage(Json message);
    void failAll(const std::string& reason);

    Loop& _loop;
    std::unique_ptr<MessageChannel> _channel;
    std::int64_t _nextId = 1;
    std::map<std::int64_t, Pending> _pending;
    EventHandler _onEvent;
    std::function<void(const std::string&)> _onClosed;
    bool _closed = false;
    std::string _closeReason;

    Lifetime _lifetime;  // last: ends first
};

}  // namespace quelvar
