#pragma once
// The browser process of the DevTools backend: found on this system, started
// with its standard handles on the null device (a browser keeps an inherited
// output open for as long as it runs), and watched. It is never killed from
// here: the backend closes it through the protocol.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelvar::platform {

// Where the browser was looked for when none was found, for the error text.
struct BrowserSearch {
    std::optional<std::string> path;  // full path of the browser to run
    std::string detail;               // how it was chosen, or what was tried
};

// QUELVAR_BROWSER (a full path) when set; else on Windows Microsoft Edge
// (App Paths in the registry, then its default folders), then Google Chrome;
// natively Debian's chromium.
BrowserSearch findBrowser();

class BrowserProcess {
public:
    // Starts `program` with `arguments`; `minimized` shows its first window
    // minimised and without activation. Throws ProcessError on failure.
    static std::unique_ptr<BrowserProcess> start(const std::string& program,
                                                 const std::vector<std::string>& arguments, bool minimized);
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // False once the process has exited.
    bool running();
    long id() const;

    struct Impl;

private:
    explicit BrowserProcess(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace quelvar::platform
