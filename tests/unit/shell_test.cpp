// The window shell's logic: palettes, top bar texts, the pulse, the toast's
// timing and fade, and page switching.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "components/app_sidebar.h"
#include "components/app_top_bar.h"
#include "components/toast_overlay.h"
#include "core/frame_request.h"
#include "core/manual_loop.h"
#include "theme/app_colors.h"
#include "theme/app_theme.h"
#include "views/page_host.h"

using namespace quelvar;

// Checks the window shell's logic without opening a window. The palettes, page titles, pill texts,
// pulse and sidebar entries are plain lookups or functions of their arguments, so those tests
// compare results with tables. ToastState depends on time: its tests step a ManualLoop forward
// with advance and ask frameAt for the look at a given moment, so limits are checked to the
// millisecond. PageHost gets a factory that returns FakePage objects, and these count themselves
// so that discarded pages show up.
TEST(AppColors, PalettesHoldTheirRolesAndBlendEveryOne) {
    const AppColors& l = AppColors::light();
    const AppColors& d = AppColors::dark();
    EXPECT_FALSE(l.isDark);
    EXPECT_TRUE(d.isDark);
    struct Row { std::uint32_t got, want; const char* role; };
    const Row rows[] = {
        {l.background, 0xFFF5F6F9, "light background"}, {d.background, 0xFF0E1014, "dark background"},
        {l.textPrimary, 0xFF14161C, "light textPrimary"}, {d.textPrimary, 0xFFEDEFF4, "dark textPrimary"},
        {l.accent, 0xFFF26B1D, "light accent"},           {d.accent, 0xFFF77A33, "dark accent"},
        {l.inset, 0xFFEDEFF4, "light inset"},             {d.onInverse, 0xFF0E1014, "dark onInverse"},
        {l.badgeOnInverse, 0x29FFFFFF, "light badge"},    {d.badgeOnInverse, 0x240E1014, "dark badge"},
        {l.toggleOff, 0xFFCDD2DD, "light toggleOff"},     {d.chartBar, 0xFF2D3240, "dark chartBar"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.role;

    // Ends of a blend are the palettes themselves; every role moves.
    AppColors start = AppColors::blend(l, d, 0.0f), end = AppColors::blend(l, d, 1.0f);
    // The bytes from background to the end of the struct are compared at once, so a role declared
    // after background is covered without another line here. Whatever lies before background is
    // left out of the comparison.
    EXPECT_EQ(std::memcmp(&start.background, &l.background, sizeof(AppColors) - offsetof(AppColors, background)), 0);
    EXPECT_EQ(std::memcmp(&end.background, &d.background, sizeof(AppColors) - offsetof(AppColors, background)), 0);
    AppColors mid = AppColors::blend(l, d, 0.5f);
    // Red goes from 0xF5 (245) to 0x0E (14): halfway is 129.5, rounded up to 130, which is 0x82.
    // In the badge below, the alpha of 41 and 36 gives 38.5, rounded to 39 or 0x27.
    EXPECT_EQ(mid.background, 0xFF828387u);  // per channel halfway, rounded
    EXPECT_EQ(mid.badgeOnInverse, 0x2787888Au);  // alpha blends too
    // isDark cannot be blended, so it switches over: still light at 0.49, dark from the middle on.
    EXPECT_TRUE(mid.isDark);
    EXPECT_FALSE(AppColors::blend(l, d, 0.49f).isDark);
    EXPECT_EQ(AppColors::blend(l, d, 7.0f).accent, d.accent);  // clamped

    // Compares addresses, not colours: the theme must point at the shared palette itself and not
    // at a copy.
    EXPECT_EQ(AppTheme::getTheme(true).colors, &d);
    EXPECT_FALSE(AppTheme::getTheme(false).colors->isDark);
}

TEST(AppTopBar, TitlesAndStatusPillTexts) {
    EXPECT_STREQ(pageTitle(AppPage::history).title, "History");
    EXPECT_STREQ(pageTitle(AppPage::about).subtitle, "Application specifications and developer information.");
    EXPECT_STREQ(pageTitle(AppPage::dashboard).subtitle, "Speak anywhere in Windows and the text is typed for you.");

    struct Row { bool recording; HotkeyTriggerMode mode; std::string text; };
    // A hex escape takes in every hex digit that follows it, so the space after \xB7 also ends the
    // escape. Without it the "Ca" of "Caps" would be read as part of the number.
    const Row rows[] = {
        {false, HotkeyTriggerMode::both, "Ready \xC2\xB7 Caps Lock / F8"},
        {false, HotkeyTriggerMode::f8Only, "Ready \xC2\xB7 F8"},
        {false, HotkeyTriggerMode::capsLockOnly, "Ready \xC2\xB7 Caps Lock"},
        // While recording in mode both the pill names Caps Lock, whichever key started it.
        {true, HotkeyTriggerMode::both, "Listening \xC2\xB7 Caps Lock"},
        {true, HotkeyTriggerMode::f8Only, "Listening \xC2\xB7 F8"},
        {true, HotkeyTriggerMode::capsLockOnly, "Listening \xC2\xB7 Caps Lock"},
    };
    for (const Row& r : rows) EXPECT_EQ(statusPillText(r.recording, r.mode), r.text);
    // The engine's state outranks the other two arguments: while it is starting or unavailable,
    // neither recording nor the trigger mode changes the text.
    for (bool recording : {false, true}) {
        EXPECT_EQ(statusPillText(recording, HotkeyTriggerMode::both, EngineState::starting),
                  "Engine starting\xE2\x80\xA6");
        EXPECT_EQ(statusPillText(recording, HotkeyTriggerMode::f8Only, EngineState::unavailable), "Engine page not loaded");
    }
}

TEST(AppTopBar, PulseRunsFromTwoToSixAndBackEvery1200Ms) {
    struct Row { Millis at; float value; };
    // The pulse is a straight line each way, 4 units in 1200 ms: at 300 ms it is 2 + 4 * 300 /
    // 1200 = 3. A full cycle takes 2400 ms, so 3600 ms is the same point as 1200 ms.
    const Row rows[] = {{0, 2.0f}, {300, 3.0f}, {600, 4.0f}, {1200, 6.0f}, {1800, 4.0f}, {2400, 2.0f}, {3600, 6.0f}};
    for (const Row& r : rows) EXPECT_NEAR(pulseValue(r.at), r.value, 1e-4) << r.at;
}

TEST(AppSidebar, FiveEntriesInOrder) {
    const SidebarEntry* e = sidebarEntries();
    const char* labels[] = {"Dashboard", "History", "Statistics", "Settings", "About"};
    // The bound comes from the sidebar, so labels needs an entry for each one added there, and
    // kAllPages has to keep the same order.
    for (int i = 0; i < kSidebarEntryCount; ++i) {
        EXPECT_STREQ(e[i].label, labels[i]);
        EXPECT_EQ(e[i].page, kAllPages[i]);
    }
    EXPECT_EQ(toString(AppPage::statistics), "AppPage.statistics");
}

TEST(ToastState, ShowsFor1800MsAndASecondToastRestartsTheTime) {
    ManualLoop loop;
    ToastState toast(loop);
    EXPECT_FALSE(toast.visible());
    EXPECT_EQ(toast.frameAt(loop.now()).opacity, 0.0f);

    // Only a rise over an earlier reading is checked, so requests counted before this point do not
    // matter.
    const auto frames = ui::frameRequestCount();
    toast.trigger("Copied to clipboard");
    EXPECT_GT(ui::frameRequestCount(), frames);
    EXPECT_TRUE(toast.visible());
    // The second toast comes at 1000 ms and moves the end to 2800. The steps below reach 2000,
    // past the first toast's end at 1800, then 2799, still visible, and finally 2800.
    loop.advance(1000);
    toast.trigger("Deleted");  // replaces the text at once
    EXPECT_EQ(toast.message(), "Deleted");
    loop.advance(1000);  // the first timer would have fired at 1800
    EXPECT_TRUE(toast.visible());
    loop.advance(799);
    EXPECT_TRUE(toast.visible());
    const auto before = ui::frameRequestCount();
    loop.advance(1);
    EXPECT_FALSE(toast.visible());
    EXPECT_GT(ui::frameRequestCount(), before);  // the hide is drawn
    EXPECT_EQ(toast.message(), "Deleted");       // fades out still showing its text
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(ToastState, RisesWhileFadingInAndSinksWhileFadingOut) {
    ManualLoop loop;
    ToastState toast(loop);
    toast.trigger("Hello");
    struct Row { Millis at; float opacity; float bottom; bool animating; };
    // Opacity linear over 200 ms, position eased out from 28 to 48 px.
    const Row in[] = {{0, 0.0f, 28.0f, true}, {100, 0.5f, 28.0f + 20.0f * 0.875f, true}, {200, 1.0f, 48.0f, false},
                      {1000, 1.0f, 48.0f, false}};
    // The loop stays at the moment of the trigger while frameAt is asked about later times. At 100
    // of 200 ms the opacity is 0.5, and the cubic ease-out has covered 1 - 0.5^3 = 0.875 of the 20
    // px, which gives 45.5.
    for (const Row& r : in) {
        auto f = toast.frameAt(r.at);
        EXPECT_NEAR(f.opacity, r.opacity, 1e-4) << r.at;
        EXPECT_NEAR(f.bottom, r.bottom, 1e-3) << r.at;
        EXPECT_EQ(f.animating, r.animating) << r.at;
    }
    // The hide happens at 1800 ms, so 1900 is halfway through the fade and 2000 its end, where the
    // toast is back at 28 px and asks for no more frames.
    loop.advance(1800);
    auto out = toast.frameAt(1900);
    EXPECT_NEAR(out.opacity, 0.5f, 1e-4);
    EXPECT_LT(out.bottom, 48.0f);
    EXPECT_NEAR(toast.frameAt(2000).bottom, 28.0f, 1e-3);
    EXPECT_FALSE(toast.frameAt(2000).animating);
}

TEST(ToastState, DisposedShellIgnoresItsPendingTimer) {
    ManualLoop loop;
    ToastState toast(loop);
    toast.trigger("Bye");
    toast.dispose();
    loop.advance(5000);
    EXPECT_TRUE(toast.visible());  // nothing changed after the shell went away
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

namespace {
struct FakePage : Page {
    AppPage page;
    int* alive;
    // The counter belongs to the test and is shared by the pages it builds. It has to outlive
    // them, because the destructor writes to it.
    FakePage(AppPage p, int* a) : page(p), alive(a) { ++*alive; }
    ~FakePage() override { --*alive; }
    AppPage kind() const override { return page; }
    void draw(const AppColors&, const PageArea&) override {}
};
}  // namespace

TEST(PageHost, OpeningAPageBuildsItAfreshAndTheSamePageKeepsItsInstance) {
    int alive = 0;
    std::vector<AppPage> built;
    // host is declared after alive and built, so it is destroyed before them, and the factory and
    // the pages never use a dead variable.
    PageHost host([&](AppPage p) {
        built.push_back(p);
        return std::make_unique<FakePage>(p, &alive);
    });
    EXPECT_EQ(host.currentPage(), AppPage::dashboard);
    Page* first = host.page();
    EXPECT_EQ(host.page(), first);
    host.select(AppPage::dashboard);  // the page already shown: only a redraw
    EXPECT_EQ(host.page(), first);
    host.select(AppPage::settings);
    EXPECT_EQ(host.page()->kind(), AppPage::settings);
    EXPECT_EQ(alive, 1);  // the dashboard was discarded
    host.select(AppPage::dashboard);
    host.page();
    // Three builds for all the calls above: selecting the page already shown added none, and
    // returning to the dashboard made a new one instead of bringing back the first.
    EXPECT_EQ(built, (std::vector<AppPage>{AppPage::dashboard, AppPage::settings, AppPage::dashboard}));
    host.clear();
    EXPECT_EQ(alive, 0);
}
