#pragma once
// Processes for the browser tests: the stub page server and a browser left
// running on a profile, each started here and stopped by its process id.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quelvar::testing {

class ChildProcess {
public:
    // Starts argv[0] with its output on a pipe when `captureOutput`.
    ChildProcess(const std::vector<std::string>& argv, bool captureOutput) {
        int fds[2] = {-1, -1};
        if (captureOutput && pipe(fds) != 0) throw std::runtime_error("pipe failed");
        _pid = fork();
        if (_pid < 0) throw std::runtime_error("fork failed");
        if (_pid == 0) {
            setpgid(0, 0);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 0);
            dup2(captureOutput ? fds[1] : devnull, 1);
            dup2(devnull, 2);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (captureOutput) {
            close(fds[1]);
            _out = fds[0];
        }
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return _pid; }

    // The first line the process wrote, within `timeoutMs`.
    std::string readLine(int timeoutMs) {
        std::string line;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{_out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(_out, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        throw std::runtime_error("no line from the child process");
    }

    bool running() {
        if (_pid <= 0) return false;
        int status;
        if (waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return false;
        }
        return true;
    }

    // Waits up to `timeoutMs` for the process to end by itself.
    bool waitExit(int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (running()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Ends the process group by its id (SIGTERM, then SIGKILL).
    void stop() {
        if (_out >= 0) {
            close(_out);
            _out = -1;
        }
        if (_pid <= 0) return;
        kill(-_pid, SIGTERM);
        if (!waitExit(5000)) {
            kill(-_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        _pid = -1;
    }

private:
    pid_t _pid = -1;
    int _out = -1;
};

// Waits for a browser process started by the control to end, reaping it.
inline bool waitForPidExit(pid_t pid, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            if (kill(pid, 0) != 0) return true;
        }
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

inline std::vector<std::string> headlessChromiumArgs() {
    return {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync"};
}

inline std::string chromiumPath() {
    for (const char* p : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"})
        if (std::filesystem::exists(p)) return p;
    return {};
}

}  // namespace quelvar::testing
