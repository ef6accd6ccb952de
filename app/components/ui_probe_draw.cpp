/*
 * Keeps the text last written to the probe file in memory, so that a frame replaces it whole while
 * a value set between frames edits a single line of it. Both routes end in the same writer, which
 * skips a text equal to the remembered one. The file's name is read from the environment once per
 * process.
 */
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

void writeProbeFile(std::string text) {
    if (text == g_written) return;
    try {
        platform::writeFileAtomically(*probeFile(), text);
        // Remembered only after the write went through, so a failed write is tried again at the
        // next call.
        g_written = std::move(text);
    } catch (...) {
        // Tests only: a probe file that cannot be written costs the user nothing.
    }
}

}  // namespace

bool probesWanted() { return probeFile().has_value(); }

void flushProbes(const std::string& lines) {
    if (!probeFile()) return;
    writeProbeFile("frames " + std::to_string(++g_frames) + "\n" + lines);
}

void probeBetweenFrames(const std::string& name, const std::string& value) {
    if (!probeFile()) return;
    std::string text = g_written.empty() ? "frames " + std::to_string(g_frames) + "\n" : g_written;
    const std::string line = name + " " + value + "\n";
    // The newline in front and the space behind make the name match whole: "tray" does not find
    // "tray2 1". The first line, with the frame count, has no newline before it and is thus never
    // replaced.
    const std::string prefix = "\n" + name + " ";
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos) {
        text += line;
    } else {
        const std::size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end == std::string::npos ? std::string::npos : end + 1 - (at + 1), line);
    }
    writeProbeFile(std::move(text));
}

}  // namespace quelvar::ui
