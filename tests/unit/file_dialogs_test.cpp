// The file dialogs' stand-in and filter: what the settings page relies on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/manual_loop.h"
#include "platform/file_dialogs.h"
#include "platform/files.h"
#include "wide_text.h"

using namespace quelvar;
using namespace quelvar::platform;

// Extensions are given without a dot; each becomes a "*.ext" pattern and semicolons join them. An
// empty list stands for all files, not for an empty pattern.
TEST(FileDialogs, FilterLines) {
    EXPECT_EQ(dialogFilter({"json"}).name, "JSON files (*.json)");
    EXPECT_EQ(dialogFilter({"json"}).pattern, "*.json");
    EXPECT_EQ(dialogFilter({"json", "csv"}).pattern, "*.json;*.csv");
    EXPECT_EQ(dialogFilter({}).pattern, "*.*");
}

TEST(FileDialogs, SaveWritesTheBytesToTheChosenPathOrNothingWhenCancelled) {
    ManualLoop loop;
    const auto folder = std::filesystem::temp_directory_path() / "quelvar_dialog_test";
    // Removes what an interrupted earlier run may have left, so the checks on files see only this
    // run.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The accented letters check that the path survives the way through UTF-8 and back.
    const std::string target = pathToUtf8(folder / "out \u00e9t\u00e9.json");

    FileDialogStandInScope scope;
    scope.standIn().onSave = [&](const SaveDialogRequest& r) -> std::optional<std::string> { return target; };
    auto saved = showSaveDialog({"Save exported JSON file", "Quelvar_History_2025_03_07.json", "[1,2]"}, loop);
    // The dialog's task is finished from the loop, so the loop has to run before the answer is
    // read.
    loop.runPending();
    ASSERT_TRUE(saved.isReady());
    EXPECT_EQ(saved.get(), target);
    EXPECT_EQ(readFile(pathFromUtf8(target)), "[1,2]");
    ASSERT_EQ(scope.standIn().saveRequests.size(), 1u);
    EXPECT_EQ(scope.standIn().saveRequests[0].suggestedName, "Quelvar_History_2025_03_07.json");

    scope.standIn().onSave = [](const SaveDialogRequest&) -> std::optional<std::string> { return std::nullopt; };
    auto cancelled = showSaveDialog({"t", "n.json", "other"}, loop);
    loop.runPending();
    EXPECT_EQ(cancelled.get(), std::nullopt);
    // The file still holds the first save's bytes, not "other": cancelling must not touch it.
    EXPECT_EQ(readFile(pathFromUtf8(target)), "[1,2]");

    // A path that cannot be written fails the task; nothing is left behind.
    scope.standIn().onSave = [&](const SaveDialogRequest&) -> std::optional<std::string> {
        // The parent folder does not exist, so the write fails; the check below also shows that
        // saving does not create it.
        return pathToUtf8(folder / "missing" / "x.json");
    };
    auto failed = showSaveDialog({"t", "x.json", "data"}, loop);
    loop.runPending();
    EXPECT_TRUE(failed.failed());
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    std::filesystem::remove_all(folder);
}

TEST(FileDialogs, OpenAnswersTheChosenFiles) {
    ManualLoop loop;
    FileDialogStandInScope scope;
    scope.standIn().onOpen = [](const OpenDialogRequest& r) { return std::vector<std::string>{"C:\\a.json"}; };
    auto chosen = showOpenDialog({"Select Quelvar or Mirelund JSON backup file", {"json"}}, loop);
    loop.runPending();
    EXPECT_EQ(chosen.get(), (std::vector<std::string>{"C:\\a.json"}));
    // at() throws if no request was recorded, which fails the test instead of reading past the
    // end.
    EXPECT_EQ(scope.standIn().openRequests.at(0).extensions, (std::vector<std::string>{"json"}));
}
