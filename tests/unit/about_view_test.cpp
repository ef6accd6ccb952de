// The about page's links: copied, confirmed, opened by the system.
#include <gtest/gtest.h>

#include "constants/app_storage.h"
#include "constants/product_site.h"
#include "support/desktop_fixture.h"
#include "platform/shell_open.h"
#include "views/about_view.h"
#include "wide_text.h"

using namespace quelvar;
using namespace quelvar::testing;

namespace {

// The page under test with its toasts recorded. The toast callback captures this fixture and
// writes to toasts, so view is declared after toasts: members are destroyed in reverse order, and
// the view goes first.
class AboutViewTest : public DesktopTest {
public:
    AboutViewTest() {
        PageContext context;
        context.loop = &loop;
        context.onToast = [this](const std::string& m) { toasts.push_back(m); };
        view = std::make_unique<AboutViewState>(context);
        desk().processHandler = [](const platform::standin::ProcessCall&) {
            return platform::standin::ProcessOutcome::exits(0);
        };
    }
    std::vector<std::string> toasts;
    std::unique_ptr<AboutViewState> view;
};

}  // namespace

TEST_F(AboutViewTest, ALinkIsCopiedConfirmedAndOpened) {
    struct Case {
        int link;
        const char* toast;
        const char* url;
    };
    const std::string contact = site::kContact;
    // Links 1 and 2 share the contact address, so only the title in the toast tells them apart.
    const Case cases[] = {
        {0, "Documentation link copied: ", site::kDocs},
        {1, "Support link copied: ", site::kContact},
        {2, "Report an Issue link copied: ", site::kContact},
    };
    for (const auto& c : cases) {
        const auto& link = AboutViewState::kLinks[c.link];
        auto task = view->_openUrl(link.url, link.title);
        // _openUrl hands back a task, so the loop has to run until it is ready before the
        // clipboard, the toasts or the opened addresses mean anything.
        loop.runUntil([&] { return task.isReady(); });
        EXPECT_EQ(desk().clipboard, c.url);
        EXPECT_EQ(toasts.back(), std::string(c.toast) + c.url);
        // back() on an empty vector is undefined, so the test stops here if nothing was opened.
        ASSERT_FALSE(desk().openedAddresses.empty());
        EXPECT_EQ(desk().openedAddresses.back(), c.url);
    }
    EXPECT_EQ(std::string(site::kDocs), std::string(site::kHome) + "/docs");
    EXPECT_EQ(contact, std::string(site::kHome) + "/contact");

    auto website = view->_openWebsite();
    loop.runUntil([&] { return website.isReady(); });
    EXPECT_EQ(toasts.back(), std::string("Website link copied: ") + site::kHome);
}

TEST_F(AboutViewTest, ABusyClipboardStillOpensTheAddressWithoutAToast) {
    desk().clipboardBusyOpens = 1000;
    auto task = view->_openUrl(site::kHome, "Website");
    // At most 100 steps of 50, so a task that never finishes fails the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 100 && !task.isReady(); ++i) loop.advance(50);
    ASSERT_TRUE(task.isReady());
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(desk().openedAddresses, std::vector<std::string>{site::kHome});
}

TEST_F(AboutViewTest, AnAddressTheShellRefusesIsToldNotClaimed) {
    desk().shellOpens = false;
    auto task = view->_openUrl(site::kDocs, "Documentation");
    loop.runUntil([&] { return task.isReady(); });
    // The clipboard works here, so the copy has its own toast first and the refusal adds the
    // second.
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts.back(), std::string("Your browser could not be opened: ") + site::kDocs);
}

TEST_F(AboutViewTest, OpenLogFolderShowsTheLogsFolderOrSaysWhyNot) {
    AppStorage::log("a line");  // the folder and its log exist
    view->_openLogFolder();
    EXPECT_EQ(desk().openedFolders, std::vector<std::string>{platform::pathToUtf8(AppStorage::logFile().parent_path())});
    EXPECT_TRUE(toasts.empty());
    desk().shellOpens = false;
    view->_openLogFolder();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].rfind("The log folder could not be opened: ", 0), 0u) << toasts[0];
}

// A good scheme at the start is not enough: the https address with a line break inside is refused,
// as are plain http, file addresses, bare paths and the empty text.
TEST(ShellOpen, OnlyWebAndSettingsAddressesOpen) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/docs", true},
        {"ms-settings:privacy-microphone", true},
        {"http://example.org", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"https://example.org/\r\ncalc", false},
        {"", false},
    };
    for (const auto& [address, openable] : cases) EXPECT_EQ(platform::isOpenableAddress(address), openable) << address;
}
