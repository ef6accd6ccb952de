// The history page's logic: date and length formats, the status line, the
// search pause, paging while scrolling, delete, "Clear all" and new
// dictations arriving, on the virtual clock over a real store.
#include <gtest/gtest.h>

#include "core/date_time.h"
#include "dictation_test_support.h"
#include "support/time_zone.h"
#include "views/dictation_formats.h"
#include "views/history_view.h"

namespace quelvar::testing {
namespace {

// Converts in the time zone in force at the call, so a test that overrides the zone must do so
// before building its table.
std::int64_t local(std::int64_t y, int mo, int d, int h, int mi, int s = 0, int us = 0) {
    return datetime::fromLocal(CivilTime{y, mo, d, h, mi, s, us});
}

TEST(DictationFormats, TimeOfDayOnTheTwelveHourClock) {
    struct Row { int h, m; const char* text; };
    // Hours 0 and 12 both show as 12, and hours from 13 lose twelve, so 13:05 gives 1:05 PM.
    // Minutes are padded to two digits, hours are not.
    const Row rows[] = {{0, 0, "12:00 AM"}, {0, 7, "12:07 AM"}, {9, 5, "9:05 AM"}, {11, 59, "11:59 AM"},
                        {12, 0, "12:00 PM"}, {12, 30, "12:30 PM"}, {13, 5, "1:05 PM"}, {23, 59, "11:59 PM"}};
    for (const Row& r : rows) EXPECT_EQ(formatTimeOfDay(r.h, r.m), r.text);
}

TEST(DictationFormats, CardDatesAcrossMidnightTheNewYearAndADaylightSavingChange) {
    if (!TimeZoneOverride::supported()) GTEST_SKIP() << "needs a chosen time zone";
    TimeZoneOverride zone("America/New_York");
    struct Row { std::int64_t at, now; const char* text; };
    // The label follows calendar days, not elapsed time. From 21:45 to midnight is only 2 h 15
    // min, yet it is "Yesterday"; from 23:59 on June 8 to 00:01 on June 10 is just over 24 hours,
    // yet it already needs a date.
    const Row rows[] = {
        {local(2025, 6, 10, 0, 10), local(2025, 6, 10, 15, 0), "Today, 12:10 AM"},
        {local(2025, 6, 9, 21, 45), local(2025, 6, 10, 0, 0), "Yesterday, 9:45 PM"},
        {local(2025, 6, 9, 23, 59, 59, 999999), local(2025, 6, 10, 0, 0), "Yesterday, 11:59 PM"},
        {local(2025, 6, 8, 23, 59), local(2025, 6, 10, 0, 1), "Jun 8, 11:59 PM"},
        {local(2025, 1, 5, 14, 7), local(2025, 6, 10, 9, 0), "Jan 5, 2:07 PM"},
        // Across the new year: yesterday is last year, the day before is another year.
        {local(2024, 12, 31, 23, 59), local(2025, 1, 1, 0, 30), "Yesterday, 11:59 PM"},
        {local(2024, 12, 30, 8, 0), local(2025, 1, 1, 0, 30), "Dec 30, 2024 8:00 AM"},
        {local(2023, 12, 31, 23, 59), local(2026, 3, 1, 12, 0), "Dec 31, 2023 11:59 PM"},
        // The day after the spring change has 23 hours behind it; still yesterday.
        {local(2025, 3, 9, 10, 0), local(2025, 3, 10, 9, 0), "Yesterday, 10:00 AM"},
        {local(2025, 3, 9, 3, 30), local(2025, 3, 9, 4, 0), "Today, 3:30 AM"},
    };
    for (const Row& r : rows) EXPECT_EQ(formatCardDate(r.at, r.now), r.text);
}

TEST(DictationFormats, IconButtonsOfACardAreNamedByTheTimeItShows) {
    if (!TimeZoneOverride::supported()) GTEST_SKIP() << "needs a chosen time zone";
    TimeZoneOverride zone("America/New_York");
    struct Row { const char* action; std::int64_t at, now; const char* name; };
    // A card from today drops the word "Today" and keeps the time alone, while older ones keep the
    // full card date. With no action the name starts at "Dictation", with a capital.
    const Row rows[] = {
        {"Copy", local(2025, 6, 10, 14, 58), local(2025, 6, 10, 15, 0), "Copy dictation from 2:58 PM"},
        {"Delete", local(2025, 6, 10, 14, 58), local(2025, 6, 10, 15, 0), "Delete dictation from 2:58 PM"},
        {"Copy", local(2025, 6, 9, 21, 45), local(2025, 6, 10, 0, 0), "Copy dictation from Yesterday, 9:45 PM"},
        {"Delete", local(2025, 3, 5, 9, 5), local(2025, 6, 10, 9, 0), "Delete dictation from Mar 5, 9:05 AM"},
        {"", local(2025, 6, 10, 0, 10), local(2025, 6, 10, 15, 0), "Dictation from 12:10 AM"},
    };
    for (const Row& r : rows) EXPECT_EQ(describedCardName(r.action, r.at, r.now), r.name) << r.name;
}

TEST(DictationFormats, LengthsInUtf16Units) {
    struct Row { std::string text; std::int64_t units; };
    // The non-Latin rows tell units from bytes: the Cyrillic word takes 12 bytes in UTF-8 but 6
    // units. The emoji rows tell units from code points: the thumbs up row has 5 code points but 3
    // + 2 + 2 = 7 units.
    const Row rows[] = {{"", 0},
                        {"hello", 5},
                        {"Grüße", 5},
                        {"Привет", 6},
                        {"你好世界", 4},
                        {"\xF0\x9F\x98\x80", 2},                 // one emoji beyond U+FFFF
                        {"ok \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 7},  // thumbs up with a skin tone: 2 + 2
                        {"\xFF", 1}};                            // an invalid byte: one replacement character
    for (const Row& r : rows) EXPECT_EQ(utf16Length(r.text), r.units) << r.text;
}

TEST(HistoryStatusLine, CountsWithAndWithoutASearch) {
    // Only a count of one takes the singular; zero is plural, with or without a search.
    EXPECT_EQ(historyStatusLine(false, 0), "0 saved dictations");
    EXPECT_EQ(historyStatusLine(false, 1), "1 saved dictation");
    EXPECT_EQ(historyStatusLine(false, 65), "65 saved dictations");
    EXPECT_EQ(historyStatusLine(true, 1), "Found 1 matching dictation");
    EXPECT_EQ(historyStatusLine(true, 0), "Found 0 matching dictations");
}

class HistoryViewTest : public DictationTest {
public:
    std::vector<std::string> toasts;
    std::vector<std::string> clipboard;

    void seed(int n, const std::string& prefix = "note") {
        for (int i = 0; i < n; ++i)
            wait(db->insertDictation(DictationItem("id" + std::to_string(1000 + i), prefix + " " + std::to_string(i),
                                                   wallMicros - (n - i) * 60'000'000LL, true, 3000)));
    }
    std::unique_ptr<HistoryViewState> open(DictationController* controller = nullptr) {
        PageContext context;
        context.history = db.get();
        context.controller = controller;
        context.loop = &loop;
        context.onToast = [this](const std::string& m) { toasts.push_back(m); };
        HistoryViewState::Options o;
        o.setClipboard = [this](const std::string& t) { clipboard.push_back(t); };
        auto view = std::make_unique<HistoryViewState>(std::move(context), std::move(o));
        settle(*view);
        return view;
    }
    void settle(HistoryViewState& v) {
        EXPECT_TRUE(loop.runUntil([&] { return !v.loading() && !v.loadingMore(); }));
    }
};

TEST_F(HistoryViewTest, PagesBy30WhileScrollingToTheEnd) {
    seed(65);
    auto v = open();
    // The list holds one page, while the total already counts the whole store.
    EXPECT_EQ(v->items().size(), 30u);
    EXPECT_EQ(v->total(), 65);
    EXPECT_TRUE(v->hasMore());
    EXPECT_EQ(v->items().front().text(), "note 64");  // newest first

    v->_onScroll(100, 2000);  // far from the end: nothing
    EXPECT_FALSE(v->loadingMore());
    v->_onScroll(1750, 2000);  // 250 px from the end
    EXPECT_TRUE(v->loadingMore());
    v->_onScroll(2000, 2000);  // already loading: not twice
    settle(*v);
    // A second load started by the repeated scroll would show up here as more than 30 + 30 items.
    EXPECT_EQ(v->items().size(), 60u);
    v->_onScroll(4000, 4000);
    settle(*v);
    EXPECT_EQ(v->items().size(), 65u);
    EXPECT_FALSE(v->hasMore());
    EXPECT_EQ(v->items().back().text(), "note 0");
    // The last page brought only 5 items and left nothing more to fetch, so reaching the end again
    // starts no load.
    v->_onScroll(5000, 5000);
    EXPECT_FALSE(v->loadingMore());
    EXPECT_EQ(v->statusLine(), "65 saved dictations");
}

TEST_F(HistoryViewTest, TypingRunsOneSearchForTheFinalTextAfterTheQuietPause) {
    seed(3);
    wait(db->insertDictation(DictationItem("x1", "hello world", wallMicros, true, 2000)));
    auto v = open();
    EXPECT_EQ(v->statusLine(), "4 saved dictations");
    for (const char* text : {"h", "he", "hel", "hell", "hello"}) {
        v->_onSearchChanged(text);
        loop.advance(200);
        EXPECT_EQ(v->appliedSearch(), "");
    }
    loop.advance(49);
    EXPECT_EQ(v->appliedSearch(), "");
    loop.advance(1);
    EXPECT_EQ(v->appliedSearch(), "hello");
    // Until the matches arrive the line still describes the list shown (the
    // store's worker may already have answered: then it names the matches).
    EXPECT_EQ(v->statusLine(), v->loading() ? "4 saved dictations" : "Found 1 matching dictation");
    settle(*v);
    ASSERT_EQ(v->items().size(), 1u);
    EXPECT_EQ(v->items().front().id(), "x1");
    EXPECT_EQ(v->statusLine(), "Found 1 matching dictation");

    v->_onSearchChanged("   ");  // only spaces: no search
    loop.advance(250);
    settle(*v);
    EXPECT_EQ(v->appliedSearch(), "");
    EXPECT_EQ(v->statusLine(), "4 saved dictations");

    v->_onSearchChanged("nothing-like-this");
    loop.advance(250);
    settle(*v);
    EXPECT_TRUE(v->items().empty());
    EXPECT_EQ(v->statusLine(), "Found 0 matching dictations");
}

TEST_F(HistoryViewTest, ClearAllArmsForThreeSecondsThenClearsOnTheSecondClick) {
    seed(5);
    auto c = makeController();
    auto v = open(c.get());
    v->_handleClearAll();
    EXPECT_TRUE(v->clearArmed());
    // The armed state holds through 2999 ms and ends at exactly 3000 ms, without touching the
    // store.
    loop.advance(2999);
    EXPECT_TRUE(v->clearArmed());
    loop.advance(1);
    EXPECT_FALSE(v->clearArmed());
    EXPECT_EQ(v->items().size(), 5u);  // nothing deleted
    EXPECT_TRUE(toasts.empty());

    // The first arming has run out, so this click only arms again. The one a second later falls
    // inside the new three seconds and clears.
    v->_handleClearAll();
    loop.advance(1000);
    v->_handleClearAll();
    EXPECT_FALSE(v->clearArmed());
    EXPECT_TRUE(v->items().empty());
    EXPECT_EQ(v->total(), 0);
    // The controller keeps its own count, which has to follow a clear made from the page.
    EXPECT_EQ(c->totalCount(), 0);
    EXPECT_EQ(toasts, std::vector<std::string>{"History cleared"});
    EXPECT_EQ(storedCount(), 0);
    EXPECT_EQ(v->statusLine(), "0 saved dictations");
}

TEST_F(HistoryViewTest, DeleteAndCopyACard) {
    seed(3);
    auto c = makeController();
    auto v = open(c.get());
    // Copied, not referenced, because deleting removes this item from the list that items()
    // returns, while its id and text are still in use here.
    const DictationItem second = v->items()[1];
    v->_copyItem(second);
    EXPECT_EQ(clipboard, std::vector<std::string>{second.text()});
    v->_deleteItem(second.id());
    EXPECT_EQ(v->items().size(), 2u);
    EXPECT_EQ(v->total(), 2);
    EXPECT_EQ(c->totalCount(), 2);
    EXPECT_EQ(toasts, (std::vector<std::string>{"Copied to clipboard", "Deleted"}));
    EXPECT_EQ(storedCount(), 2);
    // The newest item was not deleted, so it must still lead both the page's list and the
    // controller's history.
    EXPECT_EQ(v->items().front().id(), c->history().front().id());  // the listener left the list alone
}

TEST_F(HistoryViewTest, NewDictationsGoOnTopUnlessASearchIsApplied) {
    seed(2);
    auto c = makeController();
    auto v = open(c.get());
    c->startRecording();
    loop.advance(1000);
    c->stopRecordingAndTranscribe();
    page.editorText = "fresh words";
    loop.advance(DictationController::kTranscriptPollMs);
    loop.advance(0);  // the paste lands
    ASSERT_EQ(c->status(), DictationStatus::pasted);
    ASSERT_EQ(v->items().size(), 3u);
    EXPECT_EQ(v->items().front().text(), "fresh words");
    EXPECT_EQ(v->total(), 3);

    v->_onSearchChanged("note");
    loop.advance(250);
    settle(*v);
    loop.advance(3000);
    c->startRecording();
    loop.advance(1000);
    c->stopRecordingAndTranscribe();
    page.editorText = "another note";
    loop.advance(DictationController::kTranscriptPollMs);
    EXPECT_EQ(v->items().size(), 2u);  // the search's list is not changed
    EXPECT_EQ(v->total(), 2);
}

TEST_F(HistoryViewTest, ResultsAfterThePageIsGoneAreDropped) {
    seed(3);
    PageContext context;
    context.history = db.get();
    context.loop = &loop;
    auto v = std::make_unique<HistoryViewState>(std::move(context));
    EXPECT_TRUE(v->loading());
    v->_onSearchChanged("note");
    v.reset();
    loop.advance(1000);  // the pending search pause and the load both end with the page
    EXPECT_EQ(storedCount(), 3);
}

}  // namespace
}  // namespace quelvar::testing
