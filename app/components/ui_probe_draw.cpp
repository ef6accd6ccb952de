#include "components/ui_probe.h"

#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/files.h"

namespace quelvar::ui {

namespace {

const std::optional<std::string>& probeFile() {
    static const std::optional<std::string> file = platform::getEnv("QUELVAR_UI_PROBE");
    return file;
}

std::string g_written;
unsigned long long g_frames = 0;

}  // namespace

bool probesWanted() { return probeFile().has_value(); }

void flushProbes(const std::string& lines) {
    if (!probeFile()) return;
    std::string text = "frames " + std::to_string(++g_frames) + "\n" + lines;
    if (text == g_written) return;
    try {
        platform::writeFileAtomically(*probeFile(), text);
        g_written = std::move(text);
    } catch (...) {
        // Tests only: a probe file that cannot be written costs the user nothing.
    }
}

}  // namespace quelvar::ui
