#include "components/app_sidebar.h"

namespace quelvar {

namespace {
// Icon glyphs of the bundled icon font: home, history, bar chart, sliders, information.
constexpr SidebarEntry kEntries[kSidebarEntryCount] = {
    {AppPage::dashboard, "Dashboard", 0xE88A}, {AppPage::history, "History", 0xE889},
    {AppPage::statistics, "Statistics", 0xE26B}, {AppPage::settings, "Settings", 0xE429},
    {AppPage::about, "About", 0xE88E},
};
}  // namespace

const SidebarEntry* sidebarEntries() { return kEntries; }

}  // namespace quelvar
