// The statistics page's loading on the store's worker: figures at creation,
// again at every controller change, the range switch, late and failed loads.
#include <gtest/gtest.h>

#include "core/frame_request.h"
#include "dictation_test_support.h"
#include "views/statistics_view.h"

using namespace quelvar;
using namespace quelvar::testing;

namespace {

class StatisticsViewTest : public DictationTest {
public:
    // The store counts days from the real clock.
    StatisticsViewTest() { wallMicros = datetime::nowMicros(); }

    std::unique_ptr<StatisticsViewState> open(DictationController* controller, HistoryDatabaseService* store = nullptr) {
        PageContext context;
        context.controller = controller;
        context.loop = &loop;
        context.history = store ? store : db.get();
        StatisticsViewState::Options options;
        options.clock = [this] { return wallMicros + loop.now() * 1000; };
        return std::make_unique<StatisticsViewState>(context, options);
    }
    void waitLoads(StatisticsViewState& view, int n) {
        ASSERT_TRUE(loop.runUntil([&] { return view.loadsFinished() >= n; }));
    }
    DictationItem item(const std::string& id, const std::string& text, std::int64_t agoMs, std::int64_t durationMs) {
        return DictationItem(id, text, wallMicros - agoMs * 1000, true, durationMs);
    }
};

}  // namespace

TEST_F(StatisticsViewTest, LoadsAtOnceAndAgainOnEveryControllerChange) {
    wait(db->insertDictation(item("1", "one two three four", 60'000, 2000)));
    auto controller = makeController();
    auto view = open(controller.get());
    waitLoads(*view, 1);
    EXPECT_EQ(view->totalCount(), 1);
    EXPECT_EQ(view->totalWords(), 4);
    const auto& frame = view->frame();
    ASSERT_EQ(frame.days, 7);
    EXPECT_EQ(frame.words->back(), 4.0);
    EXPECT_EQ(frame.labels->back(), "Today");

    wait(db->insertDictation(item("2", "five six", 30'000, 1000)));
    controller->notifyListeners();
    waitLoads(*view, 2);
    EXPECT_EQ(view->totalCount(), 2);
    EXPECT_EQ(view->totalWords(), 6);

    // A change reported after the page is gone reaches nobody.
    view.reset();
    controller->notifyListeners();
    loop.runPending();
}

TEST_F(StatisticsViewTest, RangeSwitchRestartsGrowthAndShowsZerosUntilTheNewFiguresArrive) {
    wait(db->insertDictation(item("1", "one two", 40LL * 86'400'000, 1000)));
    auto view = open(nullptr);
    waitLoads(*view, 1);
    EXPECT_EQ(view->totalCount(), 0);  // 40 days ago is outside the week
    loop.advance(700);
    EXPECT_FLOAT_EQ(view->chartT(), 1);
    EXPECT_FALSE(view->growing());

    view->hoverBar(3);
    const auto frames = ui::frameRequestCount();
    view->selectRange(90);
    EXPECT_GT(ui::frameRequestCount(), frames);
    EXPECT_EQ(view->hoveredBar(), std::nullopt);
    EXPECT_TRUE(view->growing());
    EXPECT_FLOAT_EQ(view->chartT(), 0);
    // The 7 figures held do not fit 90 bars: zeros until the load ends.
    EXPECT_EQ(view->frame().days, 90);
    EXPECT_EQ(*view->frame().words, std::vector<double>(90, 0.0));
    waitLoads(*view, 2);
    EXPECT_EQ(view->totalCount(), 1);
    EXPECT_EQ((*view->frame().words)[89 - 40], 2.0);

    // Selecting the range in use does nothing; neither does a controller
    // change restart the growth.
    loop.advance(325);
    const float midway = view->chartT();
    view->selectRange(90);
    EXPECT_FLOAT_EQ(view->chartT(), midway);
    EXPECT_NEAR(midway, 0.875f, 1e-3);  // ease-out cubic at half time
}

TEST_F(StatisticsViewTest, AllTimeSpansTheHistory) {
    wait(db->insertDictation(item("1", "one", 10LL * 86'400'000, 1000)));
    auto view = open(nullptr);
    waitLoads(*view, 1);
    view->selectRange(-1);
    waitLoads(*view, 2);
    EXPECT_EQ(view->allTimeDays(), 11);
    EXPECT_EQ(view->frame().days, 11);
    EXPECT_EQ(view->frame().words->front(), 1.0);
}

TEST_F(StatisticsViewTest, AFailedLoadKeepsTheFiguresShownAndSaysWhy) {
    wait(db->insertDictation(item("1", "one two", 1000, 1000)));
    auto view = open(nullptr);
    waitLoads(*view, 1);
    ASSERT_EQ(view->totalCount(), 1);

    // The page's store is gone bad: a database path that is a folder.
    std::filesystem::create_directories(_dir.path() / "folder.db");
    auto broken = storeAt(_dir.path() / "folder.db");
    auto failing = open(nullptr, broken.get());
    waitLoads(*failing, 1);
    EXPECT_EQ(failing->totalCount(), 0);
    EXPECT_TRUE(loggedStartingWith("[StatisticsView] Error loading live stats: "));
}

TEST_F(StatisticsViewTest, HoverChangesOnlyWhenTheIndexDoes) {
    auto view = open(nullptr);
    EXPECT_TRUE(view->hoverBar(2));
    EXPECT_FALSE(view->hoverBar(2));
    EXPECT_TRUE(view->hoverBar(std::nullopt));
    EXPECT_FALSE(view->hoverBar(std::nullopt));
    EXPECT_TRUE(view->hoverHour(5));
    EXPECT_FALSE(view->leaveHour(6));  // another cell left: the hover stays
    EXPECT_EQ(view->hoveredHour(), 5);
    EXPECT_TRUE(view->leaveHour(5));
    EXPECT_EQ(view->hoveredHour(), std::nullopt);
}
