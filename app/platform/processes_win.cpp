#include <windows.h>

#include <thread>

#include "platform/processes.h"
#include "platform/stand_in.h"
#include "platform/text.h"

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

    Completion<int> done;
    const DWORD wait = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : INFINITE;
    HANDLE process = info.hProcess;
    // One waiting thread per process; the result is handed back to the loop.
    std::thread([&loop, done, process, wait, program]() mutable {
        DWORD waited = WaitForSingleObject(process, wait);
        DWORD code = 0;
        std::string error;
        if (waited == WAIT_OBJECT_0) {
            if (!GetExitCodeProcess(process, &code)) error = "could not read the exit code of " + program;
        } else {
            TerminateProcess(process, 1);
            error = waited == WAIT_TIMEOUT ? program + " did not exit within " + std::to_string(wait) + " ms"
                                           : "could not wait for " + program;
        }
        CloseHandle(process);
        loop.post([done, code, error]() mutable {
            if (error.empty()) done.resolve(static_cast<int>(code));
            else done.reject(std::make_exception_ptr(ProcessError(error)));
        });
    }).detach();
    return done.task();
}

}  // namespace quelvar::platform
