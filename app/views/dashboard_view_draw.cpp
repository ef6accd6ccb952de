/*
 * Draws the dashboard's page frame and its hero card with Dear ImGui, and places the engine's
 * browser. Each frame, draw() opens a scrolling child window and stacks the cards by the heights
 * their methods return, then reserves the total so that the page can scroll. The hero reads the
 * controller afresh each time, so it needs no notice of changes. The browser is not part of
 * ImGui's drawing: _placeBrowser moves or hides it, and _browserShown remembers the last request
 * for the next frame and the destructor.
 */
#include <algorithm>
#include <cmath>

#include "core/date_time.h"
#include "views/dashboard_parts.h"
#include "views/dashboard_view.h"
#include "views/dictation_formats.h"

namespace quelvar {

using namespace dashboard_draw;

namespace {

// Numbers the views as they are built. The number goes into the ImGui ids, and ImGui keeps scroll
// positions and open popups by id, so a new view does not inherit those of the last one. It is a
// plain int, so views must be built on one thread.
int g_visits = 0;

// The hero card: its three figure tiles beside the title where both have room,
// below it otherwise (the card grows).
struct HeroLayout {
    bool tilesBelow;
    float tilesW;
    float height;
};
HeroLayout heroLayout(float w) {
    using namespace ui;
    const float inner = w - px(2 * kHeroPadding);
    // The tiles may take at most 48 percent of the card, 480 of 1000 pixels, so their width can
    // fall below the full three tiles.
    const float beside = std::min(px(3 * kTileWidth + 2 * kTileGap), w * 0.48f);
    // What remains for the text after the tiles, their gap, and the microphone with its gap.
    // _drawHero works out the same room from its coordinates, so a change to one must be made in
    // the other.
    const float textRoom = inner - beside - px(kHeroPadding) - px(2 * kMicRadius + kHeroPadding);
    // Both sides must fit: the text needs its minimum, and each tile must still be wide enough
    // after the 48 percent limit.
    if (textRoom >= px(kHeroTextMinWidth) && (beside - px(2 * kTileGap)) / 3 >= px(kTileMinWidth))
        return {false, beside, px(kHeroRowHeight)};
    return {true, inner, px(kTilesBelowTop + kTileHeight + kHeroGap)};
}

// The voice card and the recent list stand side by side from this content
// width, one above the other below it.
constexpr float kSideBySideWidth = 900;

// The key-hint row from `origin`: plain text and key caps, left out from the
// first part that would pass `room`. Returns the width drawn.
float drawKeyHints(ImDrawList* dl, const AppColors& c, const std::vector<HintPart>& row, ImVec2 origin, float room) {
    using namespace ui;
    std::string said;
    float hx = origin.x;
    const float hy = origin.y;
    for (const HintPart& p : row) {
        // Measured in the same font and size as the drawing below, or the parts would overlap or
        // drift apart.
        const ImVec2 ps = p.isKey ? textSize(QUELVAR_FONT_SEMIBOLD, 12, p.text) : textSize(QUELVAR_FONT_REGULAR, 13, p.text);
        const float partW = p.isKey ? ps.x + px(2 * kKeyCapPadding) : ps.x;
        if (hx + partW > origin.x + room) break;
        // Gathered after the room test, so the accessible text holds just the parts that are
        // drawn.
        if (accessOn()) said += p.text;
        if (p.isKey) {
            const ImVec2 a(hx, hy), b(hx + partW, hy + px(kHintHeight));
            dl->AddRectFilled(a, b, col(c.surfaceAlt), px(6));
            dl->AddRect(a, b, col(c.border), px(6), 0, px(1));
            // The thicker line along the bottom gives the cap its raised edge; it stops short of
            // the rounded corners.
            dl->AddLine(ImVec2(a.x + px(3), b.y - px(1)), ImVec2(b.x - px(3), b.y - px(1)), col(c.border), px(2));
            drawText(dl, QUELVAR_FONT_SEMIBOLD, 12, ImVec2(a.x + px(kKeyCapPadding), (a.y + b.y - ps.y) / 2),
                     col(c.textPrimary), p.text);
        } else {
            drawText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(hx, hy + (px(kHintHeight) - ps.y) / 2), col(c.textSecondary),
                     p.text);
        }
        hx += partW;
    }
    const ImVec2 end(hx, hy + px(kHintHeight));
    if (hx > origin.x) probeCardItem("hero", "hints", origin, end);
    if (!said.empty()) accessText("##hero-hints", said, origin, end);
    return hx - origin.x;
}

// Today's three tiles in [origin.x, origin.x + width); returns their height.
float drawTodayTiles(ImDrawList* dl, const AppColors& c, const TodayFigures& today, ImVec2 origin, float width) {
    using namespace ui;
    struct Tile {
        const char* label;
        std::string value;
        char32_t glyph;
        std::uint32_t fg, bg;
    };
    const Tile tiles[] = {
        {"Dictations", std::to_string(today.dictations), icon::mic, c.accent, c.accentSoft},
        {"Words", std::to_string(today.words), icon::textFields, c.info, c.infoSoft},
        {"Speed", std::to_string(today.speed), icon::flash, c.success, c.successSoft},
    };
    const float gap = px(kTileGap);
    // Three tiles have two gaps between them: a width of 320 with gaps of 10 gives tiles of 100.
    const float tileW = (width - 2 * gap) / 3;
    const float pad = px(kTilePadding);
    for (int i = 0; i < 3; ++i) {
        const Tile& t = tiles[i];
        const ImVec2 a(origin.x + i * (tileW + gap), origin.y), b(a.x + tileW, origin.y + px(kTileHeight));
        dl->AddRectFilled(a, b, col(c.surfaceAlt), px(14));
        dl->AddRect(a, b, col(c.border), px(14), 0, px(1));
        const ImVec2 ic(a.x + pad, a.y + pad);
        dl->AddRectFilled(ic, ImVec2(ic.x + px(kTileIcon), ic.y + px(kTileIcon)), col(t.bg), px(8));
        drawIcon(dl, t.glyph, 16, ImVec2(ic.x + px(kTileIcon / 2), ic.y + px(kTileIcon / 2)), col(t.fg));
        drawText(dl, QUELVAR_FONT_MEDIUM, 12, ImVec2(ic.x + px(kTileIcon + 8), ic.y + px(6)), col(c.textMuted),
                 t.label);
        const ImVec2 vs = textSize(QUELVAR_FONT_BOLD, 22, t.value);
        drawText(dl, QUELVAR_FONT_BOLD, 22, ImVec2(a.x + pad, b.y - px(12) - vs.y), col(c.textPrimary), t.value);
        if (i == 2)
            drawText(dl, QUELVAR_FONT_MEDIUM, 12, ImVec2(a.x + px(18) + vs.x, b.y - px(16) - px(12)),
                     col(c.textMuted), "wpm");
        // The strings are built only while accessibility is on, which spares the allocations in
        // other frames.
        if (accessOn())
            accessText(t.label, std::string(t.label) + ": " + t.value + (i == 2 ? " wpm" : ""), a, b,
                       std::string("dashboard.tile.") + t.label + " " + t.value);
        probeCardItem("hero", "tile" + std::to_string(i), a, b);
    }
    return px(kTileHeight);
}

}  // namespace

// _state is built from the member _context, since the parameter has already been moved from. This
// relies on _context being declared before _state.
DashboardView::DashboardView(PageContext context, DashboardContext engine)
    : _context(std::move(context)), _engine(std::move(engine)), _state(_context), _instance(++g_visits) {}

// Hides the browser only if this view left it showing. The browser is a bare pointer and must
// still be alive here.
DashboardView::~DashboardView() {
    // The engine page stays loaded behind the window while other pages show.
    if (_engine.browser && _browserShown) _engine.browser->setBounds({}, false);
}

void DashboardView::_placeBrowser(float x, float y, float w, float h, bool visible) {
    if (!_engine.browser) return;
    // Hidden frames ask for this again and again, so a browser already hidden is left alone.
    // Visible frames go through each time, as scrolling or resizing may have moved the card.
    if (!visible && !_browserShown) return;
    _engine.browser->setBounds({int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h))},
                                visible);
    _browserShown = visible;
}

void DashboardView::draw(const AppColors& c, const PageArea& area) {
    using namespace ui;
    const float padX = px(layout::kPageMargin);
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
    const std::string id = "##dashboard-" + std::to_string(_instance);
    ImGui::BeginChild(id.c_str(), ImVec2(area.width, area.height), ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
    // The cards are drawn at absolute screen positions, which ImGui does not scroll, so the offset
    // is subtracted by hand: scrolled by 120, everything starts 120 pixels higher.
    const float scrollY = ImGui::GetScrollY();
    const float x = area.x + padX, w = area.width - 2 * padX;
    const float top = area.y + px(kPageTop) - scrollY;
    const float gap = px(kCardGap);
    float y = top;
    y += _drawHero(c, x, y, w) + gap;
    if (w >= px(kSideBySideWidth)) {
        // Splits the width left by the gap 16 to 10, on a whole pixel: w = 1060 with a gap of 20
        // leaves 1040, so 640 for the voice card and 400 for the recent list.
        const float voiceW = std::floor((w - gap) * 16.0f / 26.0f);
        const float h = _drawVoiceCard(c, x, y, voiceW, px(kVoiceCardHeight));
        _drawRecent(c, x + voiceW + gap, y, w - voiceW - gap, h);
        y += h;
    } else {
        y += _drawVoiceCard(c, x, y, w, px(kVoiceCardHeight)) + gap;
        y += _drawRecent(c, x, y, w, px(kRecentStackedHeight));
    }
    // Hand-drawn cards do not tell ImGui how tall the page is. One empty item from the scrolled
    // origin, as high as the cards and both page margins, sets the scroll range. y and top both
    // contain the scroll offset, so it cancels out.
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y - scrollY));
    ImGui::Dummy(ImVec2(area.width, y - top + px(kPageTop + kPageBottom)));
    ImGui::EndChild();
}

float DashboardView::_drawHero(const AppColors& c, float x, float y, float w) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const HeroLayout hero = heroLayout(w);
    const ImVec2 a(x, y), b(x + w, y + hero.height);
    card(dl, a, b, c.surface, c);
    probeCard("hero", a, b);
    DictationController* ctl = _context.controller;
    const bool rec = ctl && ctl->status() == DictationStatus::recording;
    // Centred in the first row rather than in the card, so the microphone stays beside the title
    // when the tiles move below.
    _drawHeroMic(c, x + px(kHeroPadding + kMicRadius), y + px(kHeroRowHeight) / 2, rec);

    // Title, subtitle and the key hints, right of the microphone and left of
    // the tiles when they stand beside it.
    const float tx = x + px(kHeroPadding + 2 * kMicRadius + kHeroPadding);
    const float right = b.x - px(kHeroPadding);
    const float textRoom = hero.tilesBelow ? right - tx : right - hero.tilesW - px(kHeroPadding) - tx;
    // Read every frame, so a changed trigger shows without this view being told.
    const KeyHints hints = keyHints(HotkeyService::triggerMode(), rec, HotkeyService::gestures().customTrigger().text());
    const std::string title = heroTitle(rec, _engineState());
    const ImVec2 t0(tx, y + px(kHeroTitleTop));
    const ImVec2 ts0 = drawFitText(dl, QUELVAR_FONT_BOLD, 22, t0, col(c.textPrimary), title, textRoom);
    probeCardItem("hero", "title", t0, ImVec2(t0.x + ts0.x, t0.y + ts0.y));
    accessText("##hero-title", title, t0, ImVec2(t0.x + ts0.x, t0.y + ts0.y));
    const ImVec2 s0(tx, y + px(kHeroSubtitleTop));
    const ImVec2 ts1 = drawFitText(dl, QUELVAR_FONT_REGULAR, 13, s0, col(c.textMuted), hints.subtitle, textRoom);
    accessText("##hero-subtitle", hints.subtitle, s0, ImVec2(s0.x + ts1.x, s0.y + ts1.y));
    drawKeyHints(dl, c, hints.row, ImVec2(tx, y + px(kHeroHintsTop)), textRoom);

    // Counted from the whole history each frame, so the figures start afresh with the first frame
    // drawn after midnight. Without a controller the tiles show zeros.
    const TodayFigures today = ctl ? todayFigures(ctl->history(), datetime::nowMicros()) : TodayFigures{};
    const float tilesTop = y + px(hero.tilesBelow ? kTilesBelowTop : kTileTop);
    // Aligned to the right edge in both layouts. Below the title the tiles are as wide as the
    // inner card, so they begin at its left padding.
    drawTodayTiles(dl, c, today, ImVec2(right - hero.tilesW, tilesTop), hero.tilesW);
    return hero.height;
}

void DashboardView::_drawHeroMic(const AppColors& c, float cx, float cy, bool rec) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    DictationController* ctl = _context.controller;
    const ImVec2 mc(cx, cy);
    const float r = px(kMicRadius);
    const ImVec2 a(mc.x - r, mc.y - r), b(mc.x + r, mc.y + r);
    bool hovered = false;
    // hitArea stands first in the condition so that the button exists even without a controller;
    // the click then does nothing. The task is kept in a member to outlive this frame.
    if (hitArea("##hero-mic", a, b, &hovered) && ctl) _pending = ctl->toggleRecording();
    accessItem(QUELVAR_ACCESS_BUTTON, rec ? "Stop dictation" : "Start dictation", 0, "dashboard.mic");
    probeCardItem("hero", "mic", a, b);
    // Drawn before the disc, which covers the middle and leaves the rim of light.
    if (rec) glow(dl, mc, r, col(c.accentSoft), px(10), px(4));
    std::uint32_t fill = rec ? c.textPrimary : c.accent;
    if (hovered) fill = mixArgb(fill, rec ? c.textSecondary : c.accentStrong, 0.5f);
    dl->AddCircleFilled(mc, r, col(fill), 64);
    drawIcon(dl, rec ? icon::stop : icon::mic, 32, mc, col(rec ? c.onInverse : 0xFFFFFFFF));
}

}  // namespace quelvar
