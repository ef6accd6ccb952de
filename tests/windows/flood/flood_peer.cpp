// A stand-in browser on the DevTools pipe for the flood benchmark: it answers
// the control's calls with one page and one session, and after Page.navigate
// writes by its --fake= switch (the way a page that floods its channel would
// come through the browser):
//   flood=B,S     web messages of B bytes, as fast as they are read, for S seconds
//   big=B         one web message of B bytes
//   transcript=B  one transcript of B bytes
// then a load event.
#include <io.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

namespace {

void send(const std::string& text) {
    std::string message = text;
    message.push_back('\0');
    const char* p = message.data();
    std::size_t left = message.size();
    while (left) {
        const int n = _write(4, p, static_cast<unsigned>(left > (1u << 20) ? (1u << 20) : left));
        if (n <= 0) std::exit(0);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void event(const char* method, Json params) {
    Json m = {{"method", method}, {"params", std::move(params)}, {"sessionId", "S1"}};
    send(m.dump());
}

// What the page's postMessage(JSON.stringify({type, text})) becomes.
std::string webMessage(const std::string& type, std::size_t bytes) {
    const std::string posted = Json({{"type", type}, {"text", std::string(bytes, 'w')}}).dump();
    Json m = {{"method", "Runtime.bindingCalled"},
              {"params", {{"name", "__quelvarWebviewPost"}, {"executionContextId", 1}, {"payload", Json(posted).dump()}}},
              {"sessionId", "S1"}};
    return m.dump();
}

void navigated(const std::string& mode) {
    event("Runtime.executionContextCreated", {{"context", {{"id", 1}, {"origin", "https://duck.ai"}}}});
    if (mode.rfind("flood=", 0) == 0) {
        const std::size_t bytes = std::strtoull(mode.c_str() + 6, nullptr, 10);
        const long seconds = std::strtol(mode.c_str() + mode.find(',') + 1, nullptr, 10);
        const std::string message = webMessage("FLOOD", bytes);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) send(message);
    } else if (mode.rfind("big=", 0) == 0) {
        send(webMessage("FLOOD", std::strtoull(mode.c_str() + 4, nullptr, 10)));
    } else if (mode.rfind("transcript=", 0) == 0) {
        send(webMessage("TRANSCRIPT", std::strtoull(mode.c_str() + 11, nullptr, 10)));
    }
    event("Page.loadEventFired", {{"timestamp", 1}});
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--fake=", 0) == 0) mode = argv[i] + 7;
    std::string buffer;
    char chunk[65536];
    for (;;) {
        const int n = _read(3, chunk, sizeof chunk);
        if (n <= 0) return 0;
        buffer.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = buffer.find('\0')) != std::string::npos;) {
            const Json command = Json::parse(buffer.substr(0, end), nullptr, false);
            buffer.erase(0, end + 1);
            if (!command.is_object()) continue;
            const std::string method = command.value("method", std::string());
            Json result = Json::object();
            if (method == "Browser.getVersion") result = {{"product", "FloodPeer/1.0"}};
            else if (method == "Target.getTargets")
                result = {{"targetInfos", Json::array({{{"targetId", "T1"}, {"type", "page"}, {"url", "about:blank"}}})}};
            else if (method == "Target.attachToTarget") result = {{"sessionId", "S1"}};
            else if (method == "Runtime.evaluate") result = {{"result", {{"type", "number"}, {"value", 2}}}};
            send(Json({{"id", command.value("id", 0)}, {"result", result}}).dump());
            if (method == "Page.navigate") navigated(mode);
            if (method == "Browser.close") return 0;
        }
    }
}
