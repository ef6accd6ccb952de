/*
 * Draws the sidebar straight into the window's draw list and declares its parts to the
 * accessibility registry as it goes. The caller owns the current page: a click is just reported
 * through onPageSelected, and the selection moves once a later draw is passed the new page. The
 * class remembers the last two pages and the time of the change, which drive the fade between
 * them.
 */
#include <algorithm>
#include <string>

#include "components/app_sidebar.h"
#include "components/widgets.h"
#include "core/frame_request.h"

namespace quelvar {

void AppSidebar::draw(AppPage currentPage, std::int64_t historyCount,
                      const std::function<void(AppPage)>& onPageSelected, const AppColors& c, float height) {
    using namespace ui;
    // A change during a fade restarts it with the newer pair of pages; the entry before those
    // loses its fill at once.
    if (currentPage != _shownPage) {
        _previousPage = _shownPage;
        _shownPage = currentPage;
        _changedAt = _loop.now();
    }
    // Runs from 0 to 1 over kFillMs, so 50 ms after a change it is 0.25. _changedAt starts far in
    // the past, so the first page appears without a fade.
    const float fill = std::clamp(float(_loop.now() - _changedAt) / float(kFillMs), 0.0f, 1.0f);
    // Frames are requested until the fade is over, after which the sidebar asks for none.
    if (fill < 1.0f) requestFrame();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetWindowPos();
    const float w = px(kWidth);
    dl->AddRectFilled(o, ImVec2(o.x + w, o.y + height), col(c.surface));
    dl->AddRectFilled(ImVec2(o.x + w - px(1), o.y), ImVec2(o.x + w, o.y + height), col(c.border));

    // Brand block: the logo mark, the name and the tagline.
    const ImVec2 logo(o.x + px(20), o.y + px(22));
    const float ls = px(36);
    dl->AddRectFilled(logo, ImVec2(logo.x + ls, logo.y + ls), col(c.isDark ? c.accentStrong : c.accent), px(10));
    drawIcon(dl, icon::graphicEq, 22, ImVec2(logo.x + ls / 2, logo.y + ls / 2), col(0xFFFFFFFF));
    drawText(dl, QUELVAR_FONT_BOLD, 17, ImVec2(logo.x + ls + px(12), logo.y - px(1)), col(c.textPrimary), "Quelvar");
    drawText(dl, QUELVAR_FONT_REGULAR, 12, ImVec2(logo.x + ls + px(12), logo.y + px(20)), col(c.textMuted),
             "Voice Dictation for Windows");

    accessText("##brand", "Quelvar", ImVec2(logo.x + ls + px(12), logo.y - px(1)), ImVec2(o.x + w - px(12), logo.y + px(20)));

    float y = o.y + px(90);
    const SidebarEntry* entries = sidebarEntries();
    // Rows are 42 high with a gap of 4, and the gap after the last is taken off: 5 * 46 - 4 = 226.
    accessBegin("##pages", QUELVAR_ACCESS_LIST, "Pages", ImVec2(o.x + px(12), y),
                ImVec2(o.x + w - px(12), y + px(46) * kSidebarEntryCount - px(4)));
    for (int i = 0; i < kSidebarEntryCount; ++i) {
        const SidebarEntry& e = entries[i];
        const ImVec2 a(o.x + px(12), y), b(o.x + w - px(12), y + px(42));
        bool hovered = false;
        std::string id = std::string("##nav-") + e.label;
        // The label makes the id, so labels must differ. Calling an empty std::function would
        // throw, hence the test. accessItem reads the last item and so has to follow directly.
        if (hitArea(id.c_str(), a, b, &hovered) && onPageSelected) onPageSelected(e.page);
        const bool selected = e.page == currentPage;
        // Dropping the 8 characters of "AppPage." gives names such as "sidebar.history"; the
        // string is built just when something records.
        accessItem(QUELVAR_ACCESS_LIST_ITEM, e.label, selected ? QUELVAR_ACCESS_SELECTED : 0,
                   accessOn() ? "sidebar." + toString(e.page).substr(8) : std::string());

        // Selection fill fades in on the new entry and out on the old one.
        float sel = selected ? fill : (e.page == _previousPage && fill < 1.0f ? 1.0f - fill : 0.0f);
        // Going from Dashboard to History, after 50 ms History is filled at 0.25 and Dashboard at
        // 0.75.
        if (sel > 0.0f) dl->AddRectFilled(a, b, col(c.textPrimary, sel), px(10));
        if (hovered && !selected) dl->AddRectFilled(a, b, col(c.background), px(10));
        // Text and icon follow the same value as the fill, so they stay readable against it during
        // the fade.
        const ImU32 fg = col(mixArgb(c.textSecondary, c.onInverse, sel));
        drawIcon(dl, e.icon, 20, ImVec2(a.x + px(24), (a.y + b.y) / 2), fg);
        const ImVec2 ts = textSize(QUELVAR_FONT_SEMIBOLD, 14, e.label);
        drawText(dl, QUELVAR_FONT_SEMIBOLD, 14, ImVec2(a.x + px(44), (a.y + b.y - ts.y) / 2), fg, e.label);

        if (e.page == AppPage::history) {
            const std::string n = std::to_string(std::max<std::int64_t>(0, historyCount));
            const ImVec2 ns = textSize(QUELVAR_FONT_BOLD, 12, n);
            // The badge widens with its digits but keeps a minimum: a number 8 wide gets 24, one
            // 20 wide gets 34.
            const float bw = std::max(ns.x + px(14), px(24)), bh = px(20);
            const ImVec2 ba(b.x - px(10) - bw, (a.y + b.y - bh) / 2);
            const std::uint32_t pill = selected ? c.badgeOnInverse : c.background;
            dl->AddRectFilled(ba, ImVec2(ba.x + bw, ba.y + bh), col(pill), bh / 2);
            drawText(dl, QUELVAR_FONT_BOLD, 12, ImVec2(ba.x + (bw - ns.x) / 2, ba.y + (bh - ns.y) / 2), fg, n);
            probe("sidebar.historyBadge", ba, ImVec2(ba.x + bw, ba.y + bh));
            probeValue("sidebar.historyCount", n);
        }
        y += px(46);
    }
    accessEnd();
}

}  // namespace quelvar
