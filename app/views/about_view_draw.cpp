/*
 * Lays out, paints and handles the clicks of the about page in one pass per frame. Each block gets
 * its top left corner and returns the height it used, and the caller adds that to its running y,
 * so a block that grows pushes down the ones after it. Positions and sizes are logical pixels put
 * through px, while font and icon sizes go to the drawing helpers unscaled. A clickable block
 * registers its hit area before it paints, because its colours depend on the hover result.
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
constexpr char32_t graphicEq = 0xE1B8, sparkle = 0xE65F, openInNew = 0xE89E, northEast = 0xF1E1, folderOpen = 0xE2C8;
}

// The page's column (logical px).
constexpr float kTopInset = 4;      // above the hero card
constexpr float kGap = 16;          // between the cards, and under the last

// The hero card: the logo tile, the name with its version pill, the tagline.
constexpr float kHeroPadding = 26;
// The name and tagline start 26 + 58 + 18 = 102 logical px from the card's left edge.
constexpr float kLogo = 58, kLogoRounding = 14, kLogoIcon = 34, kLogoGap = 18;
constexpr float kNameLine = 34;                    // the 28 px name's line
// The pill spans 8 to 32 below the name's top, so it stays inside the 34 px name line.
constexpr float kVersionGap = 12, kVersionDrop = 8, kVersionHeight = 24, kVersionPadding = 10, kVersionTextTop = 4;
constexpr float kTaglineTop = 40;                  // from the card's padding

// The content card: section titles, paragraphs, the banner, the links.
constexpr float kCardPadding = 26;
// The room less the line leaves 12 px between a title and what follows it.
constexpr float kSectionLine = 24, kSectionRoom = 36;  // a section title's line, and the room it takes
constexpr float kParagraphLine = 22, kParagraphGap = 10;
constexpr float kBannerHeight = 48, kBannerRounding = 12, kBannerIconCentre = 26, kBannerTextLeft = 46;
constexpr float kBannerTextTop = 14, kBannerTextRight = 14, kBannerGap = 28;
// The height fits the icon tile with equal padding: 14 + 36 + 14 = 64. Changing one of these three
// alone moves the tile off the card's middle.
constexpr float kLinkHeight = 64, kLinkGapAcross = 12, kLinkGapDown = 10, kLinksGap = 22;
constexpr float kLinkRounding = 12, kLinkPadding = 14, kLinkTile = 36, kLinkTileRounding = 10, kLinkIcon = 20;
constexpr float kLinkTextGap = 12, kLinkTitleTop = 13, kLinkSubtitleTop = 35;
// The arrow's centre lies 10 px after the title, so its 14 px glyph ends at 17 and 13 of the 30 px
// reserved remain as margin.
constexpr float kLinkArrowMiddle = 22, kLinkArrowGap = 10, kLinkArrowRoom = 30, kLinkArrow = 14, kLinkTitleMin = 20;
constexpr float kSubtitleUnderArrow = 24;          // the subtitle may run on under the title's arrow
constexpr float kWebsiteText = 13.5f, kWebsiteLine = 22, kWebsiteUnderline = 18, kWebsiteIcon = 14;
// The hit room must cover the icon after the address: centre at 10 plus half of 14 is 17, within
// the 20.
constexpr float kWebsiteIconGap = 10, kWebsiteHitRoom = 20, kWebsiteHitAbove = 2;
constexpr float kLogFolderGap = 8;  // between the website's line and the log folder's

// A section's title across `width`; returns the room it takes.
float drawSectionTitle(ImDrawList* dl, const AppColors& c, ImVec2 at, float width, const char* title,
                       const char* accessId) {
    ui::drawFitText(dl, QUELVAR_FONT_BOLD, 18, at, argb(c.textPrimary), title, width);
    // The accessible rectangle covers the full width and the title's line, not just the drawn
    // glyphs.
    ui::accessText(accessId, title, at, ImVec2(at.x + width, at.y + px(kSectionLine)));
    return px(kSectionRoom);
}

// What Quelvar does, wrapped to `width`; returns the height taken.
float drawParagraphs(ImDrawList* dl, const AppColors& c, ImVec2 at, float width) {
    const char* paragraphs[] = {
        "Quelvar is a powerful voice dictation application that transforms your speech into text in virtually any "
        "language. Speak naturally and turn your voice into written text effortlessly across your favorite Windows "
        "applications.",
        "Designed for simplicity, speed, and productivity, Quelvar helps you express your thoughts and write "
        "smarter\u2014one voice at a time."};
    float y = at.y;
    for (const char* p : paragraphs) {
        const float top = y;
        // Wrapped anew each frame, so a resized window reflows at once. The height follows the
        // line count: three lines and then two would take 5 * 22 + 2 * 10 = 130 logical px.
        for (const auto& line : ui::wrapText(QUELVAR_FONT_REGULAR, 14, p, width)) {
            ui::drawText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(at.x, y), argb(c.textSecondary), line);
            y += px(kParagraphLine);
        }
        // Each paragraph is announced as one item over all its wrapped lines. Its own text serves
        // as the id, so two identical paragraphs would share one.
        ui::accessText(p, p, ImVec2(at.x, top), ImVec2(at.x + width, y));
        y += px(kParagraphGap);
    }
    // Includes the gap after the last paragraph, so the caller adds none before the banner.
    return y - at.y;
}

// The tagline banner across `width`; returns the room it takes.
float drawBanner(ImDrawList* dl, const AppColors& c, ImVec2 at, float width) {
    const char* text = "Your Voice. Any Language. Your Words.";
    const float h = px(kBannerHeight);
    const ImVec2 a = at, b(at.x + width, at.y + h);
    dl->AddRectFilled(a, b, argb(c.surfaceMuted), px(kBannerRounding));
    dl->AddRect(a, b, argb(c.border), px(kBannerRounding), 0, px(1));
    ui::drawIcon(dl, icon::sparkle, 20, ImVec2(a.x + px(kBannerIconCentre), a.y + h / 2), argb(c.accent));
    const float tx = a.x + px(kBannerTextLeft);
    const float ty = a.y + px(kBannerTextTop);
    // The text may use the width less 46 on the left and 14 on the right; a 600 px banner leaves
    // it 540.
    ui::drawFitText(dl, QUELVAR_FONT_BOLD, 14, ImVec2(tx, ty), argb(c.textPrimary), text,
                    b.x - px(kBannerTextRight) - tx);
    ui::probeCardItem("about", "banner", a, b);
    ui::accessText("##banner", text, a, b);
    return h + px(kBannerGap);
}

// One link card's face: its icon tile, title with an arrow, and subtitle.
void drawLinkCard(ImDrawList* dl, const AppColors& c, const AboutViewState::Link& link, ImVec2 a, ImVec2 b,
                  bool hovered) {
    const float r = px(kLinkRounding);
    dl->AddRectFilled(a, b, argb(c.surfaceMuted), r);
    // The hover tint goes over the fill but under the outline and the content, which keep their
    // own colours.
    if (hovered) dl->AddRectFilled(a, b, argb(c.accentSoft, 0.35f), r);
    dl->AddRect(a, b, argb(c.border), r, 0, px(1));
    const float tile = px(kLinkTile);
    const ImVec2 ia(a.x + px(kLinkPadding), a.y + px(kLinkPadding));
    dl->AddRectFilled(ia, ImVec2(ia.x + tile, ia.y + tile), argb(c.accentSoft), px(kLinkTileRounding));
    ui::drawIcon(dl, link.icon, kLinkIcon, ImVec2(ia.x + tile / 2, ia.y + tile / 2), argb(c.accentText));
    // The title leaves room for its arrow; the subtitle runs under the arrow too.
    const float tx = ia.x + tile + px(kLinkTextGap);
    // Text starts 14 + 36 + 12 = 62 px into the card. A 200 px card leaves the title 200 - 62 - 30
    // = 108 and the subtitle 132. The minimum of 20 keeps the width positive on a very narrow
    // card.
    const float tw = std::max(px(kLinkTitleMin), b.x - tx - px(kLinkArrowRoom));
    const ImVec2 title = ui::drawFitText(dl, QUELVAR_FONT_BOLD, 14, ImVec2(tx, a.y + px(kLinkTitleTop)),
                                         argb(c.textPrimary), link.title, tw);
    // Placed from the width the title was drawn with, so the arrow follows a short title closely
    // and a shortened one still leaves it room.
    const ImVec2 arrow(tx + title.x + px(kLinkArrowGap), a.y + px(kLinkArrowMiddle));
    ui::drawIcon(dl, icon::northEast, kLinkArrow, arrow, argb(c.textMuted));
    ui::drawFitText(dl, QUELVAR_FONT_REGULAR, 12, ImVec2(tx, a.y + px(kLinkSubtitleTop)), argb(c.textMuted),
                    link.subtitle, tw + px(kSubtitleUnderArrow));
}

}  // namespace

void AboutViewState::draw(const AppColors& c, const PageArea& area) {
    // The two cards stacked down the column, each as tall as it says.
    PageScroll page = beginPageScroll("##about", area, kColumnMargin);
    const float x = page.content.x, width = page.width;
    float y = page.content.y + px(kTopInset);
    y += _drawHero(c, x, y, width) + px(kGap);
    y += _drawContent(c, x, y, width) + px(kGap);
    // The scroll area learns its content height only here, after both cards are laid out: top
    // inset, both cards, and a gap after each. It must close every beginPageScroll.
    endPageScroll(page, y - page.content.y);
}

float AboutViewState::_drawHero(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float pad = px(kHeroPadding), logo = px(kLogo);
    const ImVec2 in(x + pad, y + pad);
    const float nx = in.x + logo + px(kLogoGap);
    const char* tagline = "Voice Dictation for Windows";
    const float taglineTop = in.y + px(kTaglineTop);
    // Measured before anything is painted, since the card has to lie under its content in the draw
    // list. The taller of logo and text column decides: with a tagline 20 px high that is max(58,
    // 60) + 52 = 112.
    const float height = 2 * pad + std::max(logo, px(kTaglineTop) + ui::textSize(QUELVAR_FONT_REGULAR, 14, tagline).y);
    const ImVec2 a(x, y), b(x + width, y + height);
    card(dl, a, b, c.surface, c.border);
    ui::probeCard("aboutHero", a, b);

    const ImVec2 la = in, lb(in.x + logo, in.y + logo);
    dl->AddRectFilled(la, lb, argb(c.isDark ? c.accentStrong : c.accent), px(kLogoRounding));
    ui::drawIcon(dl, icon::graphicEq, kLogoIcon, ImVec2(la.x + logo / 2, la.y + logo / 2), IM_COL32_WHITE);
    ui::probeCardItem("aboutHero", "logo", la, lb);

    ui::drawText(dl, QUELVAR_FONT_BOLD, 28, ImVec2(nx, in.y), argb(c.textPrimary), "Quelvar");
    // The right edge is the measured width of the name, and the version pill is placed from it.
    // Text, font and size must match the drawing call above.
    const ImVec2 na(nx, in.y), nb(nx + ui::textSize(QUELVAR_FONT_BOLD, 28, "Quelvar").x, in.y + px(kNameLine));
    ui::accessText("##name", "Quelvar", na, nb);
    ui::probeCardItem("aboutHero", "name", na, nb);

    const char* version = "v1.0.0 Beta";
    const float vw = ui::textSize(QUELVAR_FONT_SEMIBOLD, 12, version).x + 2 * px(kVersionPadding);
    const ImVec2 va(nb.x + px(kVersionGap), in.y + px(kVersionDrop)), vb(va.x + vw, va.y + px(kVersionHeight));
    // A radius of half the height gives the pill fully round ends.
    dl->AddRectFilled(va, vb, argb(c.accentSoft), (vb.y - va.y) / 2);
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 12,
                 ImVec2(va.x + px(kVersionPadding), va.y + px(kVersionTextTop)),
                 argb(c.accentText), version);
    ui::accessText("##version", version, va, vb);
    ui::probeCardItem("aboutHero", "version", va, vb);

    // The returned size bounds the accessible text and the probe, so both match the tagline as
    // drawn, not the width it was offered.
    const ImVec2 ts = ui::drawFitText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(nx, taglineTop), argb(c.textSecondary),
                                      tagline, b.x - pad - nx);
    ui::accessText("##tagline", tagline, ImVec2(nx, taglineTop), ImVec2(nx + ts.x, taglineTop + ts.y));
    ui::probeCardItem("aboutHero", "tagline", ImVec2(nx, taglineTop), ImVec2(nx + ts.x, taglineTop + ts.y));
    return height;
}

float AboutViewState::_drawContent(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float pad = px(kCardPadding), inner = width - 2 * pad;
    dl->ChannelsSplit(2);  // the card behind, its content in front: it is as tall as what it holds
    // Channel 1 is painted over channel 0 at the merge. ImGui does not support nested splits of
    // one draw list, so the helpers called from here on must not split it themselves.
    dl->ChannelsSetCurrent(1);
    const float left = x + pad;
    float cy = y + pad;
    cy += drawSectionTitle(dl, c, ImVec2(left, cy), inner, "About Quelvar", "##about");
    cy += drawParagraphs(dl, c, ImVec2(left, cy), inner);
    cy += drawBanner(dl, c, ImVec2(left, cy), inner);
    cy += drawSectionTitle(dl, c, ImVec2(left, cy), inner, "Help & Resources", "##help");
    cy += _drawLinks(c, left, cy, inner);
    cy += _drawWebsite(c, left, cy);
    // The website line returns its bare height, unlike the links above, whose result already holds
    // a trailing gap.
    cy += px(kLogFolderGap);
    cy += _drawLogFolder(c, left, cy);
    const ImVec2 a(x, y), b(x + width, cy + pad);
    // Only now is the bottom edge known, so the card goes into the rear channel last. The merge
    // must follow before the method returns, or later drawing would land in a split list.
    dl->ChannelsSetCurrent(0);
    card(dl, a, b, c.surface, c.border);
    ui::probeCard("about", a, b);
    dl->ChannelsMerge();
    return b.y - a.y;
}

float AboutViewState::_drawLinks(const AppColors& c, float x, float y, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The three link cards: one row from kRowMinWidth, else a column.
    const bool row = width >= px(kRowMinWidth);
    const float across = px(kLinkGapAcross), down = px(kLinkGapDown), h = px(kLinkHeight);
    // Two gaps separate three cards: at 620 each is (620 - 24) / 3, about 198.7 wide.
    const float w = row ? (width - 2 * across) / 3 : width;
    // The count must match the length of kLinks, and the index also forms the ids.
    for (int i = 0; i < 3; ++i) {
        const Link& link = kLinks[i];
        const ImVec2 a = row ? ImVec2(x + i * (w + across), y) : ImVec2(x, y + i * (h + down));
        const ImVec2 b(a.x + w, a.y + h);
        bool hovered = false;
        // One id ties the hit area to its accessible item, so both must use the same string.
        const std::string id = "about.link" + std::to_string(i);
        // The coroutine is started and left to finish by itself, so the frame does not wait for
        // the clipboard.
        if (ui::hitArea(id.c_str(), a, b, &hovered))
            _openUrl(link.url, link.title).unawaited("AboutView", "opening a link");
        ui::accessItem(QUELVAR_ACCESS_HYPERLINK, link.title, 0, id);
        ui::probeCardItem("about", "link" + std::to_string(i), a, b);
        drawLinkCard(dl, c, link, a, b, hovered);
    }
    // A row takes 64 px and a column 3 * 64 + 2 * 10 = 212; the gap before the website line comes
    // on top.
    const float height = row ? h : 3 * h + 2 * down;
    return height + px(kLinksGap);
}

// "Website: <address>", the address a link.
float AboutViewState::_drawWebsite(const AppColors& c, float x, float y) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const char* label = "Website: ";
    ui::drawText(dl, QUELVAR_FONT_REGULAR, kWebsiteText, ImVec2(x, y), argb(c.textMuted), label);
    // The label's trailing space is part of the measured width and is what separates it from the
    // address.
    const float lx = x + ui::textSize(QUELVAR_FONT_REGULAR, kWebsiteText, label).x;
    const float lw = ui::textSize(QUELVAR_FONT_SEMIBOLD, kWebsiteText, site::kHome).x;
    const float line = px(kWebsiteLine);
    bool hovered = false;
    // The hit area: the address and its icon, the whole line high.
    const ImVec2 la(lx, y - px(kWebsiteHitAbove)), lb(lx + lw + px(kWebsiteHitRoom), la.y + line);
    if (ui::hitArea("about.website", la, lb, &hovered)) _openWebsite().unawaited("AboutView", "opening the website");
    // The joined name is built only while accessOn() holds, which spares the string work in other
    // frames.
    if (ui::accessOn()) ui::accessItem(QUELVAR_ACCESS_HYPERLINK, std::string(label) + site::kHome, 0, "about.website");
    ui::probeCardItem("about", "website", la, lb);
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, kWebsiteText, ImVec2(lx, y), argb(hovered ? c.accentStrong : c.accent),
                 site::kHome);
    const float underline = y + px(kWebsiteUnderline);
    dl->AddLine(ImVec2(lx, underline), ImVec2(lx + lw, underline), argb(c.accent), px(1));
    // Half the underline's offset, 9 px below y, centres the icon on the text above the underline.
    const ImVec2 iconAt(lx + lw + px(kWebsiteIconGap), y + px(kWebsiteUnderline) / 2);
    ui::drawIcon(dl, icon::openInNew, kWebsiteIcon, iconAt, argb(c.accent));
    // The hit area starts 2 px above y and ends at y + 20. The next line's begins at y + 22 + 8 -
    // 2 = y + 28, so the two never overlap.
    return line;
}

// "Open log folder", a link to the folder of the diagnostic log.
float AboutViewState::_drawLogFolder(const AppColors& c, float x, float y) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const char* label = kOpenLogFolder;
    // The icon leads here, so the label starts 14 + 10 = 24 px in, and the hit area covers icon
    // and label together.
    const float iconRoom = px(kWebsiteIcon) + px(kWebsiteIconGap);
    const float lw = ui::textSize(QUELVAR_FONT_SEMIBOLD, kWebsiteText, label).x;
    const float line = px(kWebsiteLine);
    bool hovered = false;
    const ImVec2 la(x, y - px(kWebsiteHitAbove)), lb(x + iconRoom + lw, la.y + line);
    // Runs inside the frame, unlike the web links, as there is nothing to wait for.
    if (ui::hitArea("about.logFolder", la, lb, &hovered)) _openLogFolder();
    ui::accessItem(QUELVAR_ACCESS_HYPERLINK, label, 0, "about.logFolder");
    ui::probeCardItem("about", "logFolder", la, lb);
    // Icon and label share the hover colour, whereas the website line changes only its address.
    const unsigned colour = argb(hovered ? c.accentStrong : c.accent);
    ui::drawIcon(dl, icon::folderOpen, kWebsiteIcon, ImVec2(x + px(kWebsiteIcon) / 2, y + px(kWebsiteUnderline) / 2),
                 colour);
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, kWebsiteText, ImVec2(x + iconRoom, y), colour, label);
    return line;
}

}  // namespace quelvar
