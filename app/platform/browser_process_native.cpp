#include "platform/browser_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/env.h"
#include "platform/processes.h"

extern char** environ;

namespace quelvar::platform {

struct BrowserProcess::Impl {
    pid_t pid = -1;
    bool exited = false;
};

static bool isExecutable(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

BrowserSearch findBrowser() {
    if (auto chosen = getEnv("QUELVAR_BROWSER"); chosen && !chosen->empty()) {
        if (isExecutable(*chosen)) return {*chosen, "QUELVAR_BROWSER"};
        return {std::nullopt, "QUELVAR_BROWSER=" + *chosen + " is not an executable file"};
    }
    for (const char* candidate : {"/usr/bin/chromium", "/usr/lib/chromium/chromium", "/usr/bin/google-chrome",
                                  "/usr/bin/microsoft-edge"}) {
        if (isExecutable(candidate)) return {std::string(candidate), "default folder"};
    }
    return {std::nullopt, "no chromium, Chrome or Edge in /usr/bin"};
}

std::unique_ptr<BrowserProcess> BrowserProcess::start(const std::string& program,
                                                      const std::vector<std::string>& arguments, bool) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw ProcessError("cannot start " + program + ": " + std::strerror(rc));
    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    return std::unique_ptr<BrowserProcess>(new BrowserProcess(std::move(impl)));
}

BrowserProcess::BrowserProcess(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}
BrowserProcess::~BrowserProcess() { running(); }

bool BrowserProcess::running() {
    if (_impl->exited) return false;
    int status = 0;
    pid_t r = ::waitpid(_impl->pid, &status, WNOHANG);
    if (r == _impl->pid || (r < 0 && errno == ECHILD)) _impl->exited = true;
    return !_impl->exited;
}

long BrowserProcess::id() const { return _impl->pid; }

}  // namespace quelvar::platform
