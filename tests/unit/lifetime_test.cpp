/*
 * Checks that coroutines and callbacks tied to an owner through a Lifetime run while it lasts, and
 * are ended instead of resumed once it is over. The table from cases() gives four kinds of guarded
 * await, which two tests run with the owner alive and with the owner destroyed during the wait.
 * Steps are appended to a trace that outlives the owner, so the order of destruction can be
 * compared as well as the result. ManualLoop and Completion let a test finish the awaited
 * operation by hand, before or after the owner goes. The remaining tests cover repeated ending,
 * failures, ending from inside, bound callbacks and renewal.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "core/lifetime.h"
#include "core/manual_loop.h"
#include "core/task.h"

using namespace quelvar;

namespace {

// What the awaited operation is and how it is finished from outside.
struct Outside {
    ManualLoop loop;
    // Resolved by hand for the coroutines that wait on it; onDelay waits on the loop's clock
    // instead.
    Completion<int> completion;
};

// An object running coroutines on itself. Every step writes to `trace`, which
// outlives the object; the frame's local writes from its destructor, reading
// a member (so a destroyed frame must see the owner's members still there).
class Owner {
public:
    explicit Owner(std::vector<std::string>& trace) : _trace(trace) {}
    // A destructor's body runs before the members are destroyed, so this entry comes ahead of
    // those from frames that _lifetime destroys.
    ~Owner() { _trace.push_back("owner destroyed"); }

    struct Local {
        Owner* owner;
        ~Local() { owner->_trace.push_back("local destroyed, tag " + owner->_tag); }
    };

    Task<int> onTask(Outside& out) {
        Local local{this};
        // The extra coroutine makes the guard wait on a coroutine's task, where onCompletion waits
        // on the completion's own.
        const int v = co_await _lifetime.guard(forward(out.completion.task()));
        _trace.push_back("resumed with " + std::to_string(v));
        co_return v;
    }
    Task<int> onCompletion(Outside& out) {
        Local local{this};
        const int v = co_await _lifetime.guard(out.completion.task());
        _trace.push_back("resumed with " + std::to_string(v));
        co_return v;
    }
    Task<int> onDelay(Outside& out) {
        Local local{this};
        co_await _lifetime.guard(delay(100, out.loop));
        _trace.push_back("resumed with 7");
        co_return 7;
    }
    // Awaits another coroutine of the same owner, both guarded.
    Task<int> nested(Outside& out) {
        Local local{this};
        // Two frames of one owner wait at once here, the outer on the inner, so ending the
        // Lifetime has to destroy both and the trace gets two entries from Local.
        const int v = co_await _lifetime.guard(onCompletion(out));
        _trace.push_back("outer resumed with " + std::to_string(v));
        co_return v + 1;
    }

    void end() { _lifetime.end(); }
    Lifetime& lifetime() { return _lifetime; }

private:
    // Static, with no guard and no Local: it touches no owner and adds nothing to the trace.
    static Task<int> forward(Task<int> in) { co_return co_await std::move(in); }

    std::vector<std::string>& _trace;
    // Members are destroyed in reverse order of declaration, so this string outlives _lifetime and
    // Local can still read it. Declared below _lifetime, it would already be gone when the frames
    // are destroyed.
    std::string _tag = "kept";
    Lifetime _lifetime;  // last: ends first
};

struct Case {
    const char* name;
    std::function<Task<int>(Owner&, Outside&)> start;
    std::function<void(Outside&)> finish;
    int value;
    std::vector<std::string> aliveTrace;  // the owner lives through it
    std::vector<std::string> deadTrace;   // the owner goes while it waits
};

std::vector<Case> cases() {
    // Resolving with 5 gives 5 from the plain rows and 6 from the nested one, whose outer
    // coroutine adds 1.
    auto resolve = [](Outside& out) { out.completion.resolve(5); };
    return {
        {"Task", [](Owner& o, Outside& out) { return o.onTask(out); }, resolve, 5,
         {"resumed with 5", "local destroyed, tag kept"},
         {"owner destroyed", "local destroyed, tag kept"}},
        {"Completion", [](Owner& o, Outside& out) { return o.onCompletion(out); }, resolve, 5,
         {"resumed with 5", "local destroyed, tag kept"},
         {"owner destroyed", "local destroyed, tag kept"}},
        {"delay", [](Owner& o, Outside& out) { return o.onDelay(out); }, [](Outside& out) { out.loop.advance(100); },
         7, {"resumed with 7", "local destroyed, tag kept"},
         {"owner destroyed", "local destroyed, tag kept"}},
        // The inner task's end wakes the outer coroutine before the inner frame goes.
        {"nested", [](Owner& o, Outside& out) { return o.nested(out); }, resolve, 6,
         {"resumed with 5", "outer resumed with 5", "local destroyed, tag kept", "local destroyed, tag kept"},
         {"owner destroyed", "local destroyed, tag kept", "local destroyed, tag kept"}},
    };
}

class Logged {
public:
    Logged() {
        setDebugSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The sink holds a pointer to this object, so it must be removed before `lines` goes; a later
    // log line would otherwise write into a destroyed vector.
    ~Logged() { setDebugSink(nullptr); }
    std::vector<std::string> lines;
};

}  // namespace

TEST(Lifetime, AGuardedAwaitResumesWhileTheOwnerLives) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        Outside out;
        std::vector<std::string> trace;
        auto owner = std::make_unique<Owner>(trace);
        Task<int> task = c.start(*owner, out);
        EXPECT_FALSE(task.isReady());
        c.finish(out);
        // No turn of the loop is needed after a resolve: the coroutine runs to its end inside
        // finish.
        ASSERT_TRUE(task.isReady());
        EXPECT_EQ(task.get(), c.value);
        EXPECT_EQ(trace, c.aliveTrace);
        EXPECT_TRUE(owner->lifetime().ended() == false);
    }
}

TEST(Lifetime, AnOwnerGoneWhileWaitingEndsTheCoroutineQuietlyAndNeverResumesIt) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        Logged logged;
        Outside out;
        std::vector<std::string> trace;
        auto owner = std::make_unique<Owner>(trace);
        Task<int> task = c.start(*owner, out);
        // Names the work for the log, where a failure would be reported. A cancellation must not
        // count as one, so the log is expected to stay empty.
        task.unawaited("Test", "the guarded work");
        owner.reset();
        // The frame is gone at once, after the owner's destructor body: its
        // local ran its destructor while the owner's members still stood.
        EXPECT_EQ(trace, c.deadTrace);
        // The result outlives the destroyed frame: whoever holds the task finds it finished with a
        // cancellation.
        ASSERT_TRUE(task.isReady());
        EXPECT_TRUE(isCancellation(task.error()));
        EXPECT_THROW(task.get(), TaskCancelled);

        c.finish(out);  // the operation ends later: nothing is resumed
        EXPECT_EQ(trace, c.deadTrace);
        EXPECT_TRUE(logged.lines.empty()) << logged.lines.front();
    }
}

TEST(Lifetime, EndingTwiceAndThenDestroyingDestroysEachFrameOnce) {
    Outside out;
    std::vector<std::string> trace;
    auto owner = std::make_unique<Owner>(trace);
    Task<int> a = owner->onCompletion(out);
    Task<int> b = owner->onDelay(out);
    // The first call destroys both waiting frames; the second finds nothing left to destroy.
    owner->end();
    owner->end();
    EXPECT_EQ(trace, (std::vector<std::string>{"local destroyed, tag kept", "local destroyed, tag kept"}));
    EXPECT_TRUE(isCancellation(a.error()));
    EXPECT_TRUE(isCancellation(b.error()));
    // Once ended, a new guarded await ends its coroutine before it waits.
    Task<int> late = owner->onCompletion(out);
    EXPECT_TRUE(isCancellation(late.error()));
    owner.reset();
    out.completion.resolve(1);
    out.loop.advance(1000);
    // Three locals, from a, b and late, and then the owner. The resolve and the advance above add
    // nothing.
    EXPECT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace.back(), "owner destroyed");
}

TEST(Lifetime, AFailureIsStillAFailureAndAnUnguardedAwaiterSeesTheCancellation) {
    Logged logged;
    Outside out;
    std::vector<std::string> trace;
    auto owner = std::make_unique<Owner>(trace);
    Task<int> failing = owner->onCompletion(out);
    failing.unawaited("Test", "the guarded work");
    // The guard passes the operation's own error through, so the task fails with "boom" and one
    // line is logged.
    out.completion.reject(std::make_exception_ptr(std::runtime_error("boom")));
    EXPECT_FALSE(isCancellation(failing.error()));
    ASSERT_EQ(logged.lines.size(), 1u);
    EXPECT_NE(logged.lines[0].find("the guarded work failed: boom"), std::string::npos);

    // Someone else awaiting the owner's task, without a Lifetime of its own.
    Outside second;
    Task<int> cancelled = owner->onCompletion(second);
    // The task is a parameter and not a capture, so it is kept in the coroutine's frame after the
    // temporary lambda is gone.
    auto watcher = [](Task<int> t) -> Task<std::string> {
        try {
            co_await t;
            co_return "finished";
        } catch (const TaskCancelled&) {
            co_return "cancelled";
        }
    }(cancelled);
    owner.reset();
    ASSERT_TRUE(watcher.isReady());
    EXPECT_EQ(watcher.get(), "cancelled");
}

TEST(Lifetime, ACoroutineThatEndsItsOwnLifetimeEndsAtItsNextGuardedAwait) {
    ManualLoop loop;
    std::vector<std::string> trace;
    class Disposing {
    public:
        explicit Disposing(std::vector<std::string>& t) : _trace(t) {}
        Task<void> run(ManualLoop& l) {
            co_await _lifetime.guard(delay(10, l));
            // The running coroutine is not waiting at a guard now, so it carries on to its next
            // guarded await and ends there.
            _lifetime.end();  // disposed from inside its own work
            _trace.push_back("still running");
            co_await _lifetime.guard(delay(10, l));
            _trace.push_back("resumed after the end");
        }

    private:
        std::vector<std::string>& _trace;
        Lifetime _lifetime;
    };
    Disposing owner(trace);
    Task<void> task = owner.run(loop);
    // Well past both delays of 10, so a second resume would have shown in the trace.
    loop.advance(100);
    EXPECT_EQ(trace, (std::vector<std::string>{"still running"}));
    EXPECT_TRUE(isCancellation(task.error()));
}

TEST(Lifetime, BoundCallbacksRunOnlyWhileItLasts) {
    ManualLoop loop;
    int calls = 0;
    // Held by pointer so that the Lifetime can be destroyed halfway, while the bound callbacks and
    // the watch remain.
    auto life = std::make_unique<Lifetime>();
    loop.startTimer(10, life->bind([&] { ++calls; }));
    loop.startTimer(20, life->bind([&] { ++calls; }));
    auto answer = life->bind([](int x) { return x * 2; });
    Completion<void> done;
    done.task().onDone(life->bind([&] { calls += 100; }));
    auto watch = life->watch();

    loop.advance(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer(21), 42);
    EXPECT_TRUE(watch.alive());
    life.reset();
    loop.advance(100);
    done.resolve();
    // Still 1: the timer at 20 would have made it 2, and the completion would have added 100.
    EXPECT_EQ(calls, 1);
    // A bound callback that returns a value still has to return something after the end: 0 for
    // this int.
    EXPECT_EQ(answer(21), 0);
    EXPECT_FALSE(watch.alive());
}

TEST(Lifetime, RenewEndsWhatCameBeforeAndGuardsWhatComesAfter) {
    ManualLoop loop;
    Lifetime life;
    std::vector<std::string> seen;
    auto old = life.bind([&] { seen.push_back("old"); });
    // References come in as parameters because captures would die with the temporary lambda, while
    // the coroutine is still waiting.
    auto waiting = [](Lifetime& l, ManualLoop& lp, std::vector<std::string>& out) -> Task<void> {
        co_await l.guard(delay(10, lp));
        out.push_back("old wait resumed");
    }(life, loop, seen);
    // Ends the wait and the callback made so far, yet leaves the same object usable: ended() is
    // false and later binds run.
    life.renew();
    EXPECT_FALSE(life.ended());
    EXPECT_TRUE(isCancellation(waiting.error()));
    auto fresh = life.bind([&] { seen.push_back("new"); });
    old();
    fresh();
    loop.advance(100);
    EXPECT_EQ(seen, std::vector<std::string>{"new"});
}
