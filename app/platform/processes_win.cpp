#include <windows.h>

#include <memory>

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

namespace {

// What the waiting thread needs; it owns this and frees it.
struct Wait {
    Loop* loop;
    Completion<int> done;
    HANDLE process;
    DWORD timeoutMs;
    std::string program;
    HMODULE module;
};

DWORD WINAPI waitForProcess(void* parameter);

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

    // One waiting thread per process; the result is handed back to the loop.
    // The thread pins this module so that a release of the module while a
    // command is still running cannot pull the code from under it.
    Completion<int> done;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&waitForProcess), &module);
    auto* wait = new Wait{&loop, done, info.hProcess, timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : INFINITE,
                          program, module};
    HANDLE thread = CreateThread(nullptr, 0, &waitForProcess, wait, 0, nullptr);
    if (!thread) {
        TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hProcess);
        if (module) FreeLibrary(module);
        delete wait;
        return failedTask<int>(std::make_exception_ptr(ProcessError("could not wait for " + program)));
    }
    CloseHandle(thread);
    return done.task();
}

namespace {

struct WaitResult {
    DWORD code = 0;
    std::string error;
};

DWORD WINAPI waitForProcess(void* parameter) {
    HMODULE module = nullptr;
    {
        std::unique_ptr<Wait> wait(static_cast<Wait*>(parameter));
        module = wait->module;
        WaitResult result;
        const DWORD waited = WaitForSingleObject(wait->process, wait->timeoutMs);
        if (waited == WAIT_OBJECT_0) {
            if (!GetExitCodeProcess(wait->process, &result.code)) {
                result.error = "could not read the exit code of " + wait->program;
            }
        } else {
            TerminateProcess(wait->process, 1);
            result.error = waited == WAIT_TIMEOUT
                               ? wait->program + " did not exit within " + std::to_string(wait->timeoutMs) + " ms"
                               : "could not wait for " + wait->program;
        }
        CloseHandle(wait->process);
        wait->loop->post([done = wait->done, result]() mutable {
            if (result.error.empty()) done.resolve(static_cast<int>(result.code));
            else done.reject(std::make_exception_ptr(ProcessError(result.error)));
        });
    }
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

}  // namespace

}  // namespace quelvar::platform
