#include <windows.h>

#include <memory>

#include "platform/processes.h"
#include "platform/stand_in.h"
#include "wide_text.h"

namespace quelvar::platform {

std::string systemProgramPath(const std::string& name) {
    if (standin::active()) return standin::systemProgramPath(name);
    wchar_t folder[MAX_PATH];
    UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return name + ".exe";
    return narrow(std::wstring_view(folder, n)) + "\\" + name + ".exe";
}

std::string executablePath() {
    if (standin::active() && standin::desktop().executablePath) return *standin::desktop().executablePath;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        if (n < buffer.size()) return narrow(std::wstring_view(buffer.data(), n));
        if (buffer.size() >= 32768) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// How often the loop looks whether a started child has ended.
constexpr Millis kExitCheckMs = 50;

// A started child, looked at from a periodic timer of the loop. It lives in
// that timer only: when the loop goes away (the module released while a
// command still runs) it goes with it, and nothing is left that could reach
// the loop afterwards, as a waiting thread posting its result would.
struct RunningProcess {
    HANDLE process = nullptr;
    Millis timeoutMs = 0;
    Millis deadline = 0;  // 0: no bound
    std::string program;
    Completion<int> done;
    TimerId timer = 0;
    RunningProcess() = default;
    RunningProcess(const RunningProcess&) = delete;
    RunningProcess& operator=(const RunningProcess&) = delete;
    ~RunningProcess() {
        if (process) CloseHandle(process);
    }
};

}  // namespace

Task<int> runProcess(const std::string& program, const std::vector<std::string>& arguments, Millis timeoutMs,
                     Loop& loop) {
    if (standin::active()) return standin::runProcess(program, arguments, timeoutMs, loop);

    std::wstring application = widen(program);
    std::wstring commandLine = widen(buildWindowsCommandLine(program, arguments));

    // No console window, no inherited handles, no standard streams.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup, &info)) {
        return failedTask<int>(std::make_exception_ptr(
            ProcessError("could not start " + program + " (error " + std::to_string(GetLastError()) + ")")));
    }
    CloseHandle(info.hThread);

    auto running = std::make_shared<RunningProcess>();
    running->process = info.hProcess;
    running->timeoutMs = timeoutMs;
    running->deadline = timeoutMs > 0 ? loop.now() + timeoutMs : 0;
    running->program = program;
    Task<int> result = running->done.task();
    Loop* on = &loop;
    running->timer = loop.startTimer(
        kExitCheckMs,
        [running, on] {
            const DWORD waited = WaitForSingleObject(running->process, 0);
            if (waited == WAIT_TIMEOUT && (running->deadline == 0 || on->now() < running->deadline)) return;
            DWORD code = 0;
            std::string error;
            if (waited == WAIT_OBJECT_0) {
                if (!GetExitCodeProcess(running->process, &code))
                    error = "could not read the exit code of " + running->program;
            } else {
                TerminateProcess(running->process, 1);
                error = waited == WAIT_TIMEOUT ? running->program + " did not exit within " +
                                                     std::to_string(running->timeoutMs) + " ms"
                                               : "could not wait for " + running->program;
            }
            on->cancelTimer(running->timer);
            if (error.empty()) running->done.resolve(static_cast<int>(code));
            else running->done.reject(std::make_exception_ptr(ProcessError(error)));
        },
        true);
    return result;
}

}  // namespace quelvar::platform
