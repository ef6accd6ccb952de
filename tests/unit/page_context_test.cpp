// What the shell hands the pages: the pages that read the history take the
// store from their context and refuse to be built without one (there is no
// process-wide store to fall back to).
#include <gtest/gtest.h>

#include <stdexcept>

#include "dictation_test_support.h"
#include "views/history_view.h"
#include "views/settings_view.h"
#include "views/statistics_view.h"

using namespace quelvar;
using namespace quelvar::testing;

namespace {

class PageContextTest : public DictationTest {
public:
    PageContext context(HistoryDatabaseService* store) {
        PageContext c;
        c.history = store;
        c.loop = &loop;
        return c;
    }
};

TEST_F(PageContextTest, PagesThatReadTheHistoryNeedTheStoreTheyAreGiven) {
    EXPECT_THROW(HistoryViewState{context(nullptr)}, std::invalid_argument);
    EXPECT_THROW((StatisticsViewState{context(nullptr)}), std::invalid_argument);
    EXPECT_THROW((SettingsViewState{context(nullptr), ThemeChoice{}}), std::invalid_argument);

    // With one, they read that store and no other.
    wait(db->insertDictation(DictationItem("1", "from the given store", wallMicros, true, 1000)));
    HistoryViewState history{context(db.get())};
    ASSERT_TRUE(loop.runUntil([&] { return !history.loading(); }));
    ASSERT_EQ(history.items().size(), 1u);
    EXPECT_EQ(history.items().front().text(), "from the given store");
}

}  // namespace
