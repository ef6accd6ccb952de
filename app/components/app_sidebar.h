#pragma once
// The navigation sidebar: brand block and the five page entries, History
// with its count badge (always shown, also at 0).
#include <cstdint>
#include <functional>

#include "components/app_page.h"
#include "core/loop.h"
#include "theme/app_colors.h"

namespace quelvar {

struct SidebarEntry {
    AppPage page;
    const char* label;
    char32_t icon;
};
// The five entries, in order.
const SidebarEntry* sidebarEntries();
inline constexpr int kSidebarEntryCount = 5;

class AppSidebar {
public:
    static constexpr float kWidth = 236;
    static constexpr Millis kFillMs = 200;

    explicit AppSidebar(Loop& loop) : _loop(loop) {}

    // Draws the sidebar at the window's left edge, full height.
    void draw(AppPage currentPage, std::int64_t historyCount, const std::function<void(AppPage)>& onPageSelected,
              const AppColors& colors, float height);

private:
    Loop& _loop;
    AppPage _shownPage = AppPage::dashboard;
    AppPage _previousPage = AppPage::dashboard;
    Millis _changedAt = -(Millis(1) << 40);
};

}  // namespace quelvar
