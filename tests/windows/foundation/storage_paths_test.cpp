// The settings store with Windows paths: non-ASCII folders, backslashes,
// and replacing an existing file atomically.
#include <gtest/gtest.h>

#include "constants/app_storage.h"
#include "wide_text.h"
#include "support/test_env.h"

using namespace quelvar;
using quelvar::testing::EnvOverride;
using quelvar::testing::TempDir;
namespace fs = std::filesystem;

// The override has to be in place before the first path is asked for, so that the store works
// inside the temporary folder. The folder name mixes spaces with two- and three-byte UTF-8
// characters.
TEST(StoragePaths, SettingsAndLogLiveUnderANonAsciiLocalAppData) {
    TempDir root;
    const fs::path local = root.path() / platform::pathFromUtf8("Zo\xC3\xAB \xC3\x9Cnicode \xE6\x97\xA5\xE6\x9C\xAC");
    fs::create_directories(local);
    EnvOverride env("LOCALAPPDATA", platform::pathToUtf8(local));

    const fs::path file = AppStorage::settingsFile();
    EXPECT_EQ(file, local / "Quelvar" / "settings.json");
    EXPECT_NE(platform::pathToUtf8(file).find("\\Quelvar\\settings.json"), std::string::npos);

    AppStorage::setSetting("historyRetention", "7 days");
    // Reading the first key back after this second write shows that replacing the file kept the
    // earlier setting as well as adding the new one.
    AppStorage::writeSetting("isDark", true);  // replaces the existing file
    EXPECT_EQ(AppStorage::getSetting("historyRetention"), "7 days");
    EXPECT_EQ(AppStorage::readSettingValue("isDark"), Json(true));
    AppStorage::log("line \xE2\x9C\x93");
    EXPECT_TRUE(fs::exists(local / "Quelvar" / "app_crash.log"));
}
