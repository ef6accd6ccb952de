#pragma once
// A scripted stand-in for the speech engine's page behind the browser
// control interface, on the virtual clock: it knows the controller's scripts
// by name, keeps an editor and the page's buttons, answers each script after
// a chosen delay, and records every call.
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/browser_control.h"
#include "constants/app_storage.h"
#include "core/loop.h"
#include "services/dictation_controller.h"

namespace quelvar::testing {

class FakePage : public BrowserControl {
public:
    explicit FakePage(Loop& loop) : _loop(loop) {}

    // --- The page ---
    std::string editorText;        // what the editor shows
    // The origin of the document shown; the selected engine's when unset.
    std::optional<std::string> pageOrigin;
    bool hasVoiceButton = true;    // startVoiceMode finds its button
    bool fallbackClicks = false;   // the fallback script finds its button
    bool signedOut = false;        // the page shows a sign-in prompt
    bool showsError = false;       // the page shows its own error element
    bool stopButtonMissing = false;
    // After the click the page holds a live microphone track (posted as a
    // MICROPHONE_LIVE message `recordingDelay` later; at once when 0), or
    // never.
    bool recordsOnClick = true;
    Millis recordingDelay = 0;
    bool microphoneLive = false;   // what the page state reports
    bool stopAppearsOnRecording = false;  // the page's stop control shows only while it records
    // While false, start, stop, cancel and clear answer false and the editor keeps its text. The
    // install script answers true without setting this, so a test that wants the functions back
    // sets it itself.
    bool functionsInstalled = true;
    std::set<std::string> failing;  // script names whose evaluation fails
    // A missing, zero or negative entry means an answer at once. Besides script names, the key
    // "load" delays loadUrl; the other operations do not look here.
    std::map<std::string, Millis> delays;  // script name -> answer delay
    bool browserMissing = false;   // every call fails, as with no runtime or browser
    bool environmentFails = false;
    std::optional<std::string> version = "120.0.0.0";
    std::string readyState = "complete";  // the document's, as a script reads it
    bool navigationSucceeded = true;      // the last load showed its page

    // --- What happened ---
    std::vector<std::string> calls;  // script names and operations, in order
    std::vector<std::string> loads;  // addresses loaded
    std::string userDataFolder;
    int reloads = 0, cookieClears = 0, cacheClears = 0, disposals = 0;

    int count(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls) n += c == name;
        return n;
    }

    // The controller's name for a script.
    static std::string nameOf(const std::string& script) {
        if (script == DictationController::kStartScript) return "start";
        if (script == DictationController::kStopScript) return "stop";
        if (script == DictationController::kCancelScript) return "cancel";
        if (script == DictationController::kClearEditorScript) return "clear";
        if (script == DictationController::_voiceButtonFallbackScript()) return "fallback";
        if (script == DictationController::_editorReaderScript()) return "reader";
        if (script == DictationController::_logoutScript()) return "logout";
        if (script == DictationController::kPageStateScript) return "pageState";
        if (script == "document.readyState") return "readyState";
        for (auto engine : SpeechEngine::values())
            if (script == DictationController::_installScript(engine)) return "install";
        return "other";
    }

    // --- Events the page sends ---
    void completeNavigation() {
        // Runs over a copy, because a handler may subscribe again and grow the list during the
        // loop. lock() skips dropped subscriptions and keeps the running handler alive until it
        // returns. navigationSucceeded is not touched here, so set it first.
        auto handlers = _navigation;
        for (auto& [id, h] : handlers)
            if (auto fn = h.lock()) (*fn)();
    }
    // The origin is passed on exactly as given and pageOrigin is not consulted, so a test can post
    // from a different origin than the document's.
    void post(Json value, std::string origin) {
        WebMessage m{std::move(value), std::move(origin)};
        auto handlers = _messages;
        for (auto& [id, h] : handlers)
            if (auto fn = h.lock()) (*fn)(m);
    }
    // The browser died under the page: the control reports it lost.
    void lose(const std::string& why) {
        // Only the handlers learn of the loss; later calls go on succeeding unless the test also
        // sets browserMissing.
        auto handlers = _lost;
        for (auto& h : handlers)
            if (auto fn = h.lock()) (*fn)(why);
    }
    size_t messageSubscribers() const {
        size_t n = 0;
        // Dropped subscriptions leave expired entries in the list, so its size would count too
        // many.
        for (auto& [id, h] : _messages) n += !h.expired();
        return n;
    }

    // --- BrowserControl ---
    BrowserBackend backend() const override { return BrowserBackend::devTools; }
    Task<std::optional<std::string>> runtimeVersion() override {
        calls.push_back("version");
        return readyTask(browserMissing ? std::nullopt : version);
    }
    Task<void> initializeEnvironment(const std::string& folder) override {
        calls.push_back("environment");
        userDataFolder = folder;
        if (environmentFails) return fail<void>("environment exists");
        return readyTask();
    }
    Task<void> initialize() override {
        calls.push_back("initialize");
        if (browserMissing) return fail<void>("no browser control runtime");
        return readyTask();
    }
    Task<void> setPopupsInSameView() override {
        calls.push_back("popups");
        return browserMissing ? fail<void>("not initialised") : readyTask();
    }
    Task<void> loadUrl(const std::string& url) override {
        calls.push_back("load");
        if (browserMissing) return fail<void>("not initialised");
        if (failing.count("load")) return fail<void>("the page could not be requested");
        loads.push_back(url);
        auto it = delays.find("load");
        if (it == delays.end() || it->second <= 0) return readyTask();
        Completion<void> done;
        _loop.startTimer(it->second, [done]() mutable { done.resolve(); });
        return done.task();
    }
    Task<void> reload() override {
        calls.push_back("reload");
        if (browserMissing) return fail<void>("not initialised");
        ++reloads;
        return readyTask();
    }
    Task<Json> executeScript(const std::string& script) override {
        const std::string name = nameOf(script);
        calls.push_back(name);
        if (browserMissing || failing.count(name)) return fail<Json>("script failed: " + name);
        auto it = delays.find(name);
        const Millis delay = it == delays.end() ? 0 : it->second;
        if (delay <= 0) return readyTask(answer(name));
        Completion<Json> done;
        _loop.startTimer(delay, [this, done, name]() mutable { done.resolve(answer(name)); });
        return done.task();
    }
    Task<void> clearCookies() override {
        calls.push_back("cookies");
        if (browserMissing) return fail<void>("not initialised");
        ++cookieClears;
        return readyTask();
    }
    Task<void> clearCache() override {
        calls.push_back("cache");
        if (browserMissing) return fail<void>("not initialised");
        ++cacheClears;
        return readyTask();
    }
    BrowserSubscription onNavigationCompleted(std::function<void()> handler) override {
        auto fn = std::make_shared<std::function<void()>>(std::move(handler));
        _navigation.emplace_back(_nextId++, fn);
        return fn;
    }
    BrowserSubscription onWebMessage(std::function<void(const WebMessage&)> handler) override {
        auto fn = std::make_shared<std::function<void(const WebMessage&)>>(std::move(handler));
        _messages.emplace_back(_nextId++, fn);
        return fn;
    }
    BrowserSubscription onLost(std::function<void(const std::string&)> handler) override {
        auto fn = std::make_shared<std::function<void(const std::string&)>>(std::move(handler));
        _lost.push_back(fn);
        return fn;
    }
    bool lastNavigationSucceeded() const override { return navigationSucceeded; }
    void setBounds(BrowserBounds, bool) override {}
    void bringToFront() override {}
    Task<void> dispose() override {
        calls.push_back("dispose");
        ++disposals;
        return readyTask();
    }

private:
    Loop& _loop;
    int _nextId = 1;
    std::vector<std::pair<int, std::weak_ptr<std::function<void()>>>> _navigation;
    std::vector<std::pair<int, std::weak_ptr<std::function<void(const WebMessage&)>>>> _messages;
    std::vector<std::weak_ptr<std::function<void(const std::string&)>>> _lost;

    template <typename T>
    static Task<T> fail(const std::string& why) {
        return failedTask<T>(std::make_exception_ptr(std::runtime_error(why)));
    }

    std::string currentOrigin() const {
        return pageOrigin ? *pageOrigin : SpeechEngine::fromId(AppStorage::getSetting("speechEngine")).origin();
    }

public:
    // The page's recording starts in a way the microphone watch cannot see:
    // only its stop control shows it.
    bool recordsHidden = false;
    Json liveMessage() const { return Json(std::string(R"({"type":"MICROPHONE_LIVE"})")); }

private:
    // The voice control was clicked: the page's recording begins.
    void clickedVoice() {
        if (!recordsOnClick) return;
        if (recordingDelay <= 0) {
            microphoneLive = true;
            post(liveMessage(), currentOrigin());
            return;
        }
        _loop.startTimer(recordingDelay, [this] {
            microphoneLive = true;
            post(liveMessage(), currentOrigin());
        });
    }

    Json answer(const std::string& name) {
        if (!functionsInstalled && (name == "start" || name == "pageState")) return nullptr;
        if (!functionsInstalled && (name == "stop" || name == "cancel" || name == "clear")) return false;
        if (name == "start") {
            Json answer = Json::object();
            const bool clicked = hasVoiceButton && !signedOut;
            answer["clicked"] = clicked;
            answer["signIn"] = signedOut;
            answer["stopVisible"] = !stopAppearsOnRecording && !stopButtonMissing;
            if (clicked) answer["matched"] = "aria-label=Dictate";
            if (clicked) clickedVoice();
            return answer;
        }
        if (name == "stop") return !stopButtonMissing;
        if (name == "cancel") {
            microphoneLive = false;
            return true;
        }
        if (name == "install" || name == "logout") return true;
        if (name == "fallback") {
            if (fallbackClicks) clickedVoice();
            return fallbackClicks;
        }
        if (name == "pageState") {
            Json state = Json::object();
            state["origin"] = currentOrigin();
            state["microphone"] = microphoneLive ? "live" : "none";
            state["voice"] = hasVoiceButton;
            state["signIn"] = signedOut;
            state["error"] = showsError;
            state["stop"] = !stopButtonMissing && (!stopAppearsOnRecording || microphoneLive || recordsHidden);
            state["editor"] = true;
            return state;
        }
        if (name == "readyState") return readyState;
        if (name == "clear") {
            editorText.clear();
            return true;
        }
        if (name == "reader") {
            Json read = Json::object();
            read["origin"] = currentOrigin();
            read["text"] = editorText;
            if (showsError) read["error"] = true;
            return read;
        }
        return nullptr;
    }
};

}  // namespace quelvar::testing
