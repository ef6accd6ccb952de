// The idle cost of the hotkey engine: one 20 ms poll tick with no key down
// (the steady path), in both trigger modes that read keys, against the
// stand-in desktop. Counts heap allocations per tick with a replaced global
// operator new; the steady path must make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/manual_loop.h"
#include "platform/stand_in.h"
#include "wide_text.h"
#include "services/hotkey_service.h"
#include "support/test_env.h"

namespace {
std::atomic<long long> g_allocations{0};
}

// Plain malloc/free behind new/delete, so every allocation is counted.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace quelvar;
using quelvar::testing::EnvOverride;
using quelvar::testing::TempDir;

namespace {

void prepare(HotkeyTriggerMode mode) {
    platform::standin::reset();
    HotkeyService::_resetForTests();
    // The first use reads the settings file: an empty data folder of its own.
    TempDir data;
    EnvOverride local("LOCALAPPDATA", platform::pathToUtf8(data.path()));
    HotkeyService::applyTriggerMode(mode);
    HotkeyService::setDoubleTapThreshold(400);
}

// One idle tick: the keys are read, nothing changes.
void BM_HotkeyIdleTick(benchmark::State& state) {
    prepare(static_cast<HotkeyTriggerMode>(state.range(0)));
    const HotkeyService::Callbacks callbacks{[] {}, [] {}, [] {}, {}, {}, {}};
    Millis now = 0;
    HotkeyService::_pollAt(now, callbacks);  // binds the entry points
    const long long before = g_allocations.load();
    for (auto _ : state) {
        now += HotkeyService::kPollMs;
        HotkeyService::_pollAt(now, callbacks);
    }
    const long long allocations = g_allocations.load() - before;
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
    if (allocations != 0) state.SkipWithError("the idle tick allocated");
}
BENCHMARK(BM_HotkeyIdleTick)->Arg(static_cast<int>(HotkeyTriggerMode::both))->ArgName("both");
BENCHMARK(BM_HotkeyIdleTick)->Arg(static_cast<int>(HotkeyTriggerMode::f8Only))->ArgName("f8Only");

// The tick as the poll timer runs it: the timer's closure called through the
// loop's std::function (the loop's own bookkeeping is not counted here).
void BM_HotkeyTimerCallback(benchmark::State& state) {
    prepare(HotkeyTriggerMode::both);
    // Capture the closure init() hands to the loop by wrapping the loop.
    struct CapturingLoop : ManualLoop {
        std::function<void()> last;
        TimerId startTimer(Millis d, std::function<void()> fn, bool periodic) override {
            last = fn;
            return ManualLoop::startTimer(d, std::move(fn), periodic);
        }
    } capturing;
    Loop::setCurrent(&capturing);
    // init() appends to the diagnostic log: keep it out of the working folder.
    TempDir data;
    EnvOverride local("LOCALAPPDATA", platform::pathToUtf8(data.path()));
    HotkeyService::init([] {}, [] {}, [] {});
    std::function<void()> tick = capturing.last;
    tick();
    const long long before = g_allocations.load();
    for (auto _ : state) {
        std::function<void()> copy = tick;  // a loop may copy a periodic closure per tick
        copy();
    }
    const long long allocations = g_allocations.load() - before;
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    if (allocations != 0) state.SkipWithError("the timer's tick allocated");
    HotkeyService::stop();
    Loop::setCurrent(nullptr);
}
BENCHMARK(BM_HotkeyTimerCallback);

}  // namespace

BENCHMARK_MAIN();
