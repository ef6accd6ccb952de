#pragma once
// Where the history store keeps its file and what tests replace in it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace quelvar {

struct HistoryStoreOptions {
    // The database file; when absent it is decided at opening from
    // APPDATA, the application-support folder or the current directory.
    std::optional<std::filesystem::path> databasePath;
    // Replaces the platform's application-support lookup (tests).
    std::function<std::optional<std::filesystem::path>()> supportDirectory;
    // Wall clock in microseconds since the epoch (tests pin "now").
    std::function<std::int64_t()> clock;
    // Refuses to make or use the full-text table, as an SQLite build
    // without FTS5 does.
    bool withoutFullText = false;
    // Leaves recursive triggers as the engine's default (tests of the
    // replace path on a connection where they are off).
    bool keepEngineTriggerDefault = false;
};

}  // namespace quelvar
