/*
 * Lays out the about page from top to bottom in one pass: a hero card with logo, name and version,
 * then a larger card with the text, a banner, three link cards and the web site address. A running
 * y, later cy, carries the position, so a block starts where the one above it ended. Clicks are
 * picked up by hit areas in the same pass and handed to _openUrl or _openWebsite. The larger
 * card's height follows from its content, so its background is drawn last, on a lower draw
 * channel.
 */
#include <algorithm>

#include "constants/product_site.h"
#include "components/layout_parts.h"
#include "views/about_view.h"
#include "views/page_parts.h"

namespace quelvar {

using namespace views;
using ui::px;

namespace {
namespace icon {
constexpr char32_t graphicEq = 0xE1B8, sparkle = 0xE65F, openInNew = 0xE89E, northEast = 0xF1E1;
}
}  // namespace

void AboutViewState::draw(const AppColors& c, const PageArea& area) {
    // Paired with endPageScroll at the bottom, which needs the height reached by then, so an early
    // return between the two would leave the scroll area open.
    PageScroll page = beginPageScroll("##about", area, 28);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x0 = page.content.x, W = page.width;
    float y = page.content.y + px(4);

    // --- Hero card ---
    {
        const ImVec2 a(x0, y), b(x0 + W, y + px(110));
        card(dl, a, b, c.surface, c.border);
        ui::probeCard("aboutHero", a, b);
        const ImVec2 logo(a.x + px(26), a.y + px(26));
        dl->AddRectFilled(logo, ImVec2(logo.x + px(58), logo.y + px(58)), argb(c.isDark ? c.accentStrong : c.accent),
                          px(14));
        ui::drawIcon(dl, icon::graphicEq, 34, ImVec2(logo.x + px(29), logo.y + px(29)), IM_COL32_WHITE);
        const float nx = logo.x + px(58) + px(18);
        ui::drawText(dl, QUELVAR_FONT_BOLD, 28, ImVec2(nx, a.y + px(26)), argb(c.textPrimary), "Quelvar");
        const float nw = ui::textSize(QUELVAR_FONT_BOLD, 28, "Quelvar").x;
        const char* version = "v1.0.0 Beta";
        // The badge is as wide as its text plus 10 px on each side, so a longer version string
        // widens it without other changes.
        const float vw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 12, version).x + px(20);
        const ImVec2 va(nx + nw + px(12), a.y + px(34)), vb(va.x + vw, va.y + px(24));
        dl->AddRectFilled(va, vb, argb(c.accentSoft), px(12));
        ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 12, ImVec2(va.x + px(10), va.y + px(4)), argb(c.accentText), version);
        // The size returned here sets the tagline's accessible and probe rectangles below, so they
        // follow the text instead of a fixed width.
        const ImVec2 ts = ui::drawFitText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(nx, a.y + px(66)), argb(c.textSecondary),
                                          "Voice Dictation for Windows", b.x - px(26) - nx);
        ui::accessText("##name", "Quelvar", ImVec2(nx, a.y + px(26)), ImVec2(nx + nw, a.y + px(60)));
        ui::accessText("##version", version, va, vb);
        ui::accessText("##tagline", "Voice Dictation for Windows", ImVec2(nx, a.y + px(66)),
                       ImVec2(nx + ts.x, a.y + px(66) + ts.y));
        ui::probeCardItem("aboutHero", "logo", logo, ImVec2(logo.x + px(58), logo.y + px(58)));
        ui::probeCardItem("aboutHero", "name", ImVec2(nx, a.y + px(26)), ImVec2(nx + nw, a.y + px(60)));
        ui::probeCardItem("aboutHero", "version", va, vb);
        ui::probeCardItem("aboutHero", "tagline", ImVec2(nx, a.y + px(66)), ImVec2(nx + ts.x, a.y + px(66) + ts.y));
        y = b.y + px(16);
    }

    // --- Content card ---
    const float pad = px(26);
    const ImVec2 a(x0, y);
    const float inner = W - 2 * pad;
    float cy = y + pad;
    ImDrawList* body = dl;
    // The card's bottom edge depends on how many lines the paragraphs wrap to, so the content is
    // recorded first. Until the switch to channel 0 near the end, every draw through dl lands in
    // channel 1 too, because body is the same list.
    body->ChannelsSplit(2);  // the card behind, its content in front
    body->ChannelsSetCurrent(1);
    ui::drawText(dl, QUELVAR_FONT_BOLD, 18, ImVec2(a.x + pad, cy), argb(c.textPrimary), "About Quelvar");
    ui::accessText("##about", "About Quelvar", ImVec2(a.x + pad, cy), ImVec2(a.x + pad + inner, cy + px(24)));
    cy += px(36);
    const char* paragraphs[] = {
        "Quelvar is a powerful voice dictation application that transforms your speech into text in virtually any "
        "language. Speak naturally and turn your voice into written text effortlessly across your favorite Windows "
        "applications.",
        "Designed for simplicity, speed, and productivity, Quelvar helps you express your thoughts and write "
        "smarter\u2014one voice at a time."};
    for (const char* p : paragraphs) {
        const float top = cy;
        // Each wrapped line moves cy down 22 px, so a three-line paragraph takes 66 px and the
        // next block starts 10 px below it. The start is kept in top for the accessible rectangle.
        for (const auto& line : ui::wrapText(QUELVAR_FONT_REGULAR, 14, p, inner)) {
            ui::drawText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(a.x + pad, cy), argb(c.textSecondary), line);
            cy += px(22);
        }
        ui::accessText(p, p, ImVec2(a.x + pad, top), ImVec2(a.x + pad + inner, cy));
        cy += px(10);
    }
    {
        const ImVec2 ha(a.x + pad, cy), hb(a.x + pad + inner, cy + px(48));
        dl->AddRectFilled(ha, hb, argb(c.surfaceMuted), px(12));
        dl->AddRect(ha, hb, argb(c.border), px(12), 0, px(1));
        ui::drawIcon(dl, icon::sparkle, 20, ImVec2(ha.x + px(26), ha.y + px(24)), argb(c.accent));
        ui::drawFitText(dl, QUELVAR_FONT_BOLD, 14, ImVec2(ha.x + px(46), ha.y + px(14)), argb(c.textPrimary),
                        "Your Voice. Any Language. Your Words.", hb.x - px(14) - (ha.x + px(46)));
        ui::probeCardItem("about", "banner", ha, hb);
        ui::accessText("##banner", "Your Voice. Any Language. Your Words.", ha, hb);
        cy = hb.y + px(28);
    }
    ui::drawText(dl, QUELVAR_FONT_BOLD, 18, ImVec2(a.x + pad, cy), argb(c.textPrimary), "Help & Resources");
    ui::accessText("##help", "Help & Resources", ImVec2(a.x + pad, cy), ImVec2(a.x + pad + inner, cy + px(24)));
    cy += px(36);

    // The three link cards: one row from 620 px, else a column.
    const bool row = inner >= px(kRowMinWidth);
    // The two 12 px gaps come off before the split: at 100 % an inner width of 624 gives three
    // cards of 200. In a column each card takes the full inner width.
    const float cardW = row ? (inner - 2 * px(12)) / 3 : inner;
    const float cardH = px(64);
    for (int i = 0; i < 3; ++i) {
        const Link& link = kLinks[i];
        // In a row the index moves the card to the right; in a column it moves it down by 74 px,
        // the height of 64 plus a gap of 10.
        const ImVec2 la = row ? ImVec2(a.x + pad + i * (cardW + px(12)), cy) : ImVec2(a.x + pad, cy + i * (cardH + px(10)));
        const ImVec2 lb(la.x + cardW, la.y + cardH);
        bool hovered = false;
        const std::string id = "about.link" + std::to_string(i);
        // hitArea has to run before the card is drawn, because the tint below reads the hovered
        // flag it fills in.
        if (ui::hitArea(id.c_str(), la, lb, &hovered)) _openUrl(link.url, link.title);
        // The accessible item carries the same id as the hit area, so the two must change
        // together.
        ui::accessItem(QUELVAR_ACCESS_HYPERLINK, link.title, 0, id);
        ui::probeCardItem("about", "link" + std::to_string(i), la, lb);
        dl->AddRectFilled(la, lb, argb(c.surfaceMuted), px(12));
        if (hovered) dl->AddRectFilled(la, lb, argb(c.accentSoft, 0.35f), px(12));
        dl->AddRect(la, lb, argb(c.border), px(12), 0, px(1));
        const ImVec2 ia(la.x + px(14), la.y + px(14));
        dl->AddRectFilled(ia, ImVec2(ia.x + px(36), ia.y + px(36)), argb(c.accentSoft), px(10));
        ui::drawIcon(dl, link.icon, 20, ImVec2(ia.x + px(18), ia.y + px(18)), argb(c.accentText));
        const float tx = ia.x + px(36) + px(12);
        // Room for the title up to 30 px before the card's right edge, which leaves space for the
        // arrow. At 100 % a 200 px card has its text at 62, so the title gets 108 and the
        // subtitle, with no arrow beside it, 132. The floor of 20 keeps the width positive on very
        // narrow cards.
        const float tw = std::max(px(20), lb.x - tx - px(30));
        const std::string title = ui::ellipsize(QUELVAR_FONT_BOLD, 14, link.title, tw);
        ui::drawText(dl, QUELVAR_FONT_BOLD, 14, ImVec2(tx, la.y + px(13)), argb(c.textPrimary), title);
        // Measured after shortening, so the arrow follows the title as shown and not its full
        // length.
        const float titleW = ui::textSize(QUELVAR_FONT_BOLD, 14, title).x;
        ui::drawIcon(dl, icon::northEast, 14, ImVec2(tx + titleW + px(10), la.y + px(22)), argb(c.textMuted));
        ui::drawText(dl, QUELVAR_FONT_REGULAR, 12, ImVec2(tx, la.y + px(35)), argb(c.textMuted),
                     ui::ellipsize(QUELVAR_FONT_REGULAR, 12, link.subtitle, tw + px(24)));
    }
    // Both layouts leave 22 px under the last card: the column's total already ends with one 10 px
    // gap, so only 12 are added.
    cy += row ? cardH + px(22) : 3 * (cardH + px(10)) + px(12);

    // "Website: <address>"
    {
        ui::drawText(dl, QUELVAR_FONT_REGULAR, 13.5f, ImVec2(a.x + pad, cy), argb(c.textMuted), "Website: ");
        // The address starts where the label ends, so this must measure with the same font and
        // size the label is drawn with.
        const float lx = a.x + pad + ui::textSize(QUELVAR_FONT_REGULAR, 13.5f, "Website: ").x;
        const float lw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13.5f, site::kHome).x;
        bool hovered = false;
        // The clickable area runs 20 px past the address to take in the icon, which is centred 10
        // px after it.
        const ImVec2 la(lx, cy - px(2)), lb(lx + lw + px(20), cy + px(20));
        if (ui::hitArea("about.website", la, lb, &hovered)) _openWebsite();
        if (ui::accessOn()) ui::accessItem(QUELVAR_ACCESS_HYPERLINK, std::string("Website: ") + site::kHome, 0, "about.website");
        ui::probeCardItem("about", "website", la, lb);
        ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13.5f, ImVec2(lx, cy), argb(hovered ? c.accentStrong : c.accent),
                     site::kHome);
        dl->AddLine(ImVec2(lx, cy + px(18)), ImVec2(lx + lw, cy + px(18)), argb(c.accent), px(1));
        ui::drawIcon(dl, icon::openInNew, 14, ImVec2(lx + lw + px(10), cy + px(9)), argb(c.accent));
        cy += px(22);
    }
    const ImVec2 b(x0 + W, cy + pad);
    // With cy final, the background can be sized. Channel 0 is merged ahead of channel 1, so the
    // card ends up behind the content recorded earlier.
    body->ChannelsSetCurrent(0);
    card(dl, a, b, c.surface, c.border);
    ui::probeCard("about", a, b);
    body->ChannelsMerge();

    // The scroll height is measured from the top of the content, not from the window, with 16 px
    // left free below the card.
    endPageScroll(page, b.y - page.content.y + px(16));
}

}  // namespace quelvar
