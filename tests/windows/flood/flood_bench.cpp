// Figures (not a test): the module's UI loop and memory while the engine's
// browser floods the DevTools pipe (flood_peer.exe). The loop is the real
// Windows loop; the page's messages go to the real dictation controller. A
// timer on another window of the UI thread ticks every 10 ms: its longest gap
// is the longest time input and painting would have waited.
//   flood_bench.exe <mode for flood_peer> <seconds to watch>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "browser/devtools_browser_control.h"
#include "core/untrusted_json.h"
#include "platform/window_loop.h"
#include "services/dictation_controller.h"
#include "services/history/history_database_service.h"

using namespace quelvar;

namespace {

using Clock = std::chrono::steady_clock;
// Written by main and by tickProc, which runs inside pumpFor's DispatchMessageW on the same
// thread, so neither variable needs a lock.
Clock::time_point g_lastTick;
double g_longestGapMs = 0;

LRESULT CALLBACK tickProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER) {
        // Windows makes WM_TIMER only when no other message is waiting, and merges ticks that are
        // overdue. A stall therefore shows as one late tick, not a burst: arrivals at 100 ms and
        // 340 ms record a gap of 240.
        const auto now = Clock::now();
        g_longestGapMs = std::max(g_longestGapMs, std::chrono::duration<double, std::milli>(now - g_lastTick).count());
        g_lastTick = now;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The transcript's JSON: parsed already where the build carries it, else here.
template <typename M>
auto parsedOf(const M& m, int) -> decltype(m.parsedText, Json()) {
    // A null parsedText falls back to parsing here. get<std::string>() needs a string value, which
    // the caller checks first.
    return m.parsedText ? *m.parsedText : parseUntrustedJson(m.value.template get<std::string>());
}
// Taken when M has no parsedText: the overload above then drops out and the caller's 0 converts
// from int to long. Where both fit, int is the exact match and wins.
template <typename M>
Json parsedOf(const M& m, long) {
    return parseUntrustedJson(m.value.template get<std::string>());
}

// Runs the loop until `done` holds or the time is up; an empty `done` waits the full time. Both
// are tested only between drains of the queue, so a long drain can overrun `seconds`.
void pumpFor(double seconds, const std::function<bool()>& done = {}) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end && !(done && done())) {
        // The 5 ms limit gets `done` and the deadline looked at again even when no message
        // arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: flood_bench <flood_peer mode> <seconds>\n");
        return 2;
    }
    const std::string mode = argv[1];
    const double seconds = std::atof(argv[2]);
    platform::WindowLoop loop;
    Loop::setCurrent(&loop);
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = &tickProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FloodBenchTicks";
    RegisterClassExW(&wc);
    HWND ticks = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const auto folder = std::filesystem::path(self).parent_path();
    DevToolsOptions options;
    options.browserPath = (folder / "flood_peer.exe").string();
    options.extraArgs = {"--fake=" + mode};
    options.minimized = false;
    DevToolsBrowserControl control(loop, options);
    const auto profile = std::filesystem::temp_directory_path() / "quelvar flood bench";
    std::size_t messages = 0, transcriptBytes = 0;
    int loads = 0;
    auto sub = control.onWebMessage([&](const WebMessage& m) {
        ++messages;
        // Every message is counted, but only transcript mode parses, which keeps this parse out of
        // the other modes' figures.
        if (!m.value.is_string() || mode.rfind("transcript=", 0) != 0) return;
        const Json parsed = parsedOf(m, 0);
        if (parsed.is_object() && parsed.value("type", std::string()) == "TRANSCRIPT")
            transcriptBytes = parsed.value("text", std::string()).size();
    });
    // The peer sends its load event after its messages, so this count also marks the end of the
    // run.
    auto nav = control.onNavigationCompleted([&] { ++loads; });
    HistoryDatabaseService::Options dbOptions;
    dbOptions.databasePath = std::filesystem::temp_directory_path() / "quelvar flood bench.db";
    HistoryDatabaseService store(std::move(dbOptions));
    DictationController controller(control, store);

    // Control and path are parameters, not captures: the lambda object dies at the end of this
    // statement, while the coroutine's frame keeps its parameters across each co_await.
    Task<void> ready = [](DevToolsBrowserControl& c, std::string p) -> Task<void> {
        co_await c.initializeEnvironment(p);
        co_await c.initialize();
    }(control, profile.string());
    pumpFor(60, [&] { return ready.isReady(); });
    if (!ready.isReady() || ready.failed()) {
        std::fprintf(stderr, "the peer did not start\n");
        return 1;
    }
    SetTimer(ticks, 1, 10, nullptr);
    // Reset after start-up, so that the first gap is not measured from the clock's epoch.
    g_lastTick = Clock::now();
    g_longestGapMs = 0;
    const auto start = Clock::now();
    (void)control.loadUrl("https://duck.ai/");
    // Ends at the load or at the time limit; load_seen=0 in the output means the limit came first.
    // With flood=B,S the peer writes for S seconds, so `seconds` must be larger than S.
    pumpFor(seconds, [&] { return loads > 0; });
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    KillTimer(ticks, 1);
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    // cb tells Windows that the longer EX structure is behind the cast pointer.
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
    std::printf("mode=%s messages=%zu transcript_bytes=%zu load_seen=%d elapsed_ms=%.0f longest_ui_gap_ms=%.1f "
                "peak_working_set_mib=%.1f peak_private_mib=%.1f\n",
                mode.c_str(), messages, transcriptBytes, loads, ms, g_longestGapMs,
                pmc.PeakWorkingSetSize / 1048576.0, pmc.PeakPagefileUsage / 1048576.0);
    std::fflush(stdout);
    // The controller uses the control, so it is disposed first. The control's disposal is a task
    // that needs the loop pumped, and the profile folder goes last because Windows can refuse to
    // delete files still open in the browser.
    controller.dispose();
    Task<void> disposed = control.dispose();
    pumpFor(20, [&] { return disposed.isReady(); });
    std::filesystem::remove_all(profile);
    return 0;
}
