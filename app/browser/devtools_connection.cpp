/*
 * Sends DevTools commands over a message channel and matches each reply to its caller by id. A
 * call puts an entry in _pending, and whichever comes first takes it out and settles it: the
 * reply, the timer, a failed send, failSession() or the end of the connection. Messages without an
 * id are events and go to the one event handler. Once _closed is set, call() fails at once with
 * the recorded reason instead of adding an entry.
 */
#include "browser/devtools_connection.h"

#include <vector>

#include "core/debug_log.h"
#include "core/untrusted_json.h"

namespace quelvar {

DevToolsConnection::DevToolsConnection(Loop& loop, std::unique_ptr<MessageChannel> channel)
    : _loop(loop), _channel(std::move(channel)) {
    _channel->setOnMessage([this](Json message) { onMessage(std::move(message)); });
    _channel->setOnClosed([this, watch = _lifetime.watch()](const std::string& reason) {
        _closed = true;
        _closeReason = reason;
        // A caller woken by the failure may drop this connection at once.
        failAll(reason);
        if (watch.alive() && _onClosed) _onClosed(reason);
    });
    // A channel that closed before the handlers were set may not report it again, so its state is
    // read here. No call is waiting yet, so there is nothing to fail.
    if (!_channel->isOpen()) {
        _closed = true;
        _closeReason = "the browser connection was closed";
    }
}

DevToolsConnection::~DevToolsConnection() {
    _lifetime.end();
    _closed = true;
    for (auto& [id, pending] : _pending) {
        if (pending.timer) _loop.cancelTimer(pending.timer);
        // Posted instead of rejected in place, so callers wake after this destructor has returned.
        // The lambda holds the completion itself and nothing of this object.
        _loop.post([done = pending.done]() mutable {
            done.reject(std::make_exception_ptr(DevToolsError("the browser connection was closed")));
        });
    }
    _pending.clear();
}

// The entries are moved to a local map before the first rejection, because rejecting may run
// callers' code. Both users of this method set _closed first, so a call made from there fails at
// once.
void DevToolsConnection::failAll(const std::string& reason) {
    auto pending = std::move(_pending);
    _pending.clear();
    for (auto& [id, p] : pending) {
        if (p.timer) _loop.cancelTimer(p.timer);
        p.done.reject(std::make_exception_ptr(DevToolsError(p.method + ": " + reason)));
    }
}

// Works in two passes, so no iterator into _pending is held while a rejection wakes a caller. An
// empty sessionId would match the calls made without a session.
void DevToolsConnection::failSession(const std::string& sessionId, const std::string& reason) {
    std::vector<Pending> failed;
    for (auto it = _pending.begin(); it != _pending.end();) {
        if (it->second.sessionId == sessionId) {
            failed.push_back(std::move(it->second));
            it = _pending.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& p : failed) {
        if (p.timer) _loop.cancelTimer(p.timer);
        p.done.reject(std::make_exception_ptr(DevToolsError(p.method + ": " + reason)));
    }
}

void DevToolsConnection::close() {
    if (_closed) return;
    _closed = true;
    _closeReason = "the browser connection was closed";
    _channel->close();
    failAll(_closeReason);
}

Task<Json> DevToolsConnection::call(const std::string& method, Json params, const std::string& sessionId,
                                    Millis timeoutMs) {
    if (_closed || !_channel->isOpen()) {
        return failedTask<Json>(std::make_exception_ptr(
            DevToolsError(method + ": " + (_closeReason.empty() ? "the browser is not connected" : _closeReason))));
    }
    // Ids count up from 1 and are not reused, so a reply that comes after its timeout finds no
    // entry and cannot settle a later call.
    std::int64_t id = _nextId++;
    Json message = Json::object();
    message["id"] = id;
    message["method"] = method;
    message["params"] = std::move(params);
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    Pending& p = _pending[id];
    p.method = method;
    p.sessionId = sessionId;
    // Taken before the send, because a failure there erases the entry and leaves p dangling, while
    // the task must still be returned.
    Task<Json> task = p.done.task();
    // Looks the entry up by id instead of keeping a reference to it. Replies, failures and the
    // destructor all cancel this timer when they remove the entry.
    p.timer = _loop.startTimer(timeoutMs, [this, id] {
        auto it = _pending.find(id);
        if (it == _pending.end()) return;
        Pending timedOut = std::move(it->second);
        _pending.erase(it);
        timedOut.done.reject(std::make_exception_ptr(DevToolsError(timedOut.method + ": no answer from the browser")));
    });
    try {
        // With the replace handler, invalid UTF-8 in a parameter becomes a replacement character;
        // the default handler would throw.
        _channel->send(message.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (const std::exception& e) {
        // Looked up again because the entry may be gone already, if the failing send also reported
        // the channel closed and failAll() ran.
        auto it = _pending.find(id);
        if (it != _pending.end()) {
            Pending failed = std::move(it->second);
            _pending.erase(it);
            _loop.cancelTimer(failed.timer);
            failed.done.reject(std::make_exception_ptr(DevToolsError(method + ": " + e.what())));
        }
    }
    return task;
}

void DevToolsConnection::onMessage(Json message) {
    // Parsed by the channel as untrusted JSON: a page's text may hold lone
    // surrogates, and nothing bounds how deep a reply nests.
    if (message.is_discarded() || !message.is_object()) {
        debugLog("[DevTools] ignored a message that is not a JSON object (or nests too deep)");
        return;
    }
    auto idIt = message.find("id");
    if (idIt != message.end()) {
        if (!idIt->is_number_integer()) return;
        auto it = _pending.find(idIt->get<std::int64_t>());
        if (it == _pending.end()) return;  // timed out already
        // The entry leaves the map and its timer stops before the caller is woken, so the caller
        // may issue new calls straight away.
        Pending p = std::move(it->second);
        _pending.erase(it);
        _loop.cancelTimer(p.timer);
        auto error = message.find("error");
        if (error != message.end()) {
            // An error of {"code":1,"message":"Not found"} reads "<method>: Not found"; one
            // without a message text is shown as its whole JSON.
            std::string text = error->is_object() && error->contains("message") && (*error)["message"].is_string()
                                   ? (*error)["message"].get<std::string>()
                                   : error->dump();
            p.done.reject(std::make_exception_ptr(DevToolsError(p.method + ": " + text)));
            return;
        }
        auto result = message.find("result");
        p.done.resolve(result != message.end() ? std::move(*result) : Json::object());
        return;
    }
    auto method = message.find("method");
    if (method == message.end() || !method->is_string() || !_onEvent) return;
    auto params = message.find("params");
    auto session = message.find("sessionId");
    // The handler takes params by mutable reference, so an event without params still needs an
    // object to pass.
    Json none = Json::object();
    _onEvent(method->get<std::string>(), params != message.end() ? *params : none,
             session != message.end() && session->is_string() ? session->get<std::string>() : std::string());
}

}  // namespace quelvar
