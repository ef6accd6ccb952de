#include "components/ui_probe.h"

#include <cmath>
#include <map>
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

std::map<std::string, std::string> g_frame;
std::string g_written;
unsigned long long g_frames = 0;

}  // namespace

void probe(const char* name, ImVec2 min, ImVec2 max) {
    if (!probeFile()) return;
    g_frame[name] = std::to_string(std::lround(min.x)) + " " + std::to_string(std::lround(min.y)) + " " +
                    std::to_string(std::lround(max.x - min.x)) + " " + std::to_string(std::lround(max.y - min.y));
}

void probeValue(const char* name, const std::string& value) {
    if (!probeFile()) return;
    g_frame[name] = value;
}

void flushProbes() {
    if (!probeFile()) return;
    std::string text = "frames " + std::to_string(++g_frames) + "\n";
    for (const auto& [name, rect] : g_frame) text += name + " " + rect + "\n";
    g_frame.clear();
    if (text == g_written) return;
    try {
        platform::writeFileAtomically(*probeFile(), text);
        g_written = std::move(text);
    } catch (...) {
        // Tests only: a probe file that cannot be written costs the user nothing.
    }
}

}  // namespace quelvar::ui
