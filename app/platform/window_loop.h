#pragma once
// The module's UI loop on Windows: posts and timers ride on a message-only
// window of the UI thread, so whatever message loop runs on that thread (the
// host's) drives them. Create, use and destroy it on the UI thread only;
// post() may be called from any thread.
#include <functional>
#include <memory>

#include "core/loop.h"

namespace quelvar::platform {

class WindowLoop : public Loop {
public:
    WindowLoop();
    ~WindowLoop() override;
    WindowLoop(const WindowLoop&) = delete;
    WindowLoop& operator=(const WindowLoop&) = delete;

    void post(std::function<void()> task) override;
    TimerId startTimer(Millis delayMs, std::function<void()> fn, bool periodic = false) override;
    void cancelTimer(TimerId id) override;
    Millis now() const override;

    // False when the message window could not be created.
    bool valid() const;

    // What runUntil dispatches besides this loop's own posts and timers and
    // the messages other threads send to this thread.
    enum class Pump {
        // Messages posted to other windows stay queued.
        ownWindow,
        // Also the posted messages and timers of every other window of the
        // thread (an embedded browser's completions, COM's calls into the
        // apartment). Input and painting stay queued, so nothing the user
        // does acts meanwhile; a WM_QUIT taken on the way is posted again
        // afterwards.
        thread,
    };

    // Runs this loop's posts and timers, and the messages other threads send
    // to this thread (and with Pump::thread the thread's other posted
    // messages), until done() holds or timeoutMs have passed. For an answer
    // to Windows that must wait for work on the loop (the end of the
    // session). True when done() held.
    bool runUntil(const std::function<bool()>& done, Millis timeoutMs, Pump pump = Pump::ownWindow);

    // The next `count` wake-up messages are refused, as by a full message
    // queue. For tests.
    void _refuseWakeUpsForTests(int count);

    struct Impl;

private:
    std::shared_ptr<Impl> _impl;
};

}  // namespace quelvar::platform
