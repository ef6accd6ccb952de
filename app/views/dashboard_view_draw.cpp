/*
 * Paints the dashboard page anew each frame and handles its clicks in the same pass. draw() opens
 * a scrolling child window and places a hero card, a voice card and a list of recent dictations by
 * absolute screen coordinates, so each helper gets its rectangle from the caller. The voice card
 * shows either the engine layer, where the browser may be placed over the window, or a drawn
 * canvas whose body follows the dictation status. Data is read from the controller and from
 * callbacks in the page context, most of which are tested for null before use, while view state
 * such as copied marks and engine visibility lives in _state. Sizes are design units passed
 * through px(), and hit areas are submitted before the shapes whose hover colour depends on them.
 */
#include <algorithm>
#include <cmath>

#include "components/layout_parts.h"
#include "components/widgets.h"
#include "core/date_time.h"
#include "core/frame_request.h"
#include "core/unicode_text.h"
#include "views/dashboard_view.h"
#include "views/dictation_formats.h"

namespace quelvar {

namespace {

// Number of views built so far. Each new view takes the next value, starting at 1, as a suffix for
// its ImGui window and popup ids.
int g_visits = 0;

// Picks the three context members the view state needs. The constructor passes the stored _context
// here, not its own parameter, which has been moved from by then.
DashboardViewState::Options stateOptions(const PageContext& c) {
    DashboardViewState::Options o;
    o.controller = c.controller;
    o.loop = c.loop;
    o.onToast = c.onToast;
    return o;
}

// Rounding is given in design units and scaled here. The border is added after the fill because a
// draw list paints in call order, and the fill would otherwise cover its inner half.
void card(ImDrawList* dl, ImVec2 a, ImVec2 b, const AppColors& c, float rounding = 20) {
    using namespace ui;
    dl->AddRectFilled(a, b, col(c.surface), px(rounding));
    dl->AddRect(a, b, col(c.border), px(rounding), 0, px(1));
}

// A pill button with an optional icon; true on click.
bool pillButton(const char* id, ImDrawList* dl, ImVec2 a, float h, char32_t glyph, const std::string& label,
                std::uint32_t fill, std::uint32_t fg, std::uint32_t outline, float* widthOut = nullptr,
                bool alignRight = false) {
    using namespace ui;
    // Measured with the same weight and size as the drawText call below, so the pill's width and
    // the vertical centring fit the label.
    const ImVec2 ts = textSize(QUELVAR_FONT_SEMIBOLD, 13, label);
    // With an icon the padding is 16 on the left, 22 for the icon slot and 10 on the right, 48 in
    // all; without one it is 16 on each side, 32.
    const float w = ts.x + px(glyph ? 48 : 32);
    // For a right-aligned pill the caller passes the right edge in a.x, and the left edge is found
    // only now that the width is known.
    if (alignRight) a.x -= w;
    const ImVec2 b(a.x + w, a.y + h);
    bool hovered = false;
    const bool clicked = hitArea(id, a, b, &hovered);
    accessItem(QUELVAR_ACCESS_BUTTON, label);
    // Colours carry alpha in the top byte. A visible fill is darkened by 6 percent on hover, while
    // a fully transparent one is mixed by 0 and left for the next line.
    std::uint32_t f = hovered ? mixArgb(fill, 0xFF000000, (fill >> 24) ? 0.06f : 0.0f) : fill;
    // A pill without a fill has nothing to darken, so hovering tints it with the text colour at
    // alpha 0x14, about 8 percent.
    if ((fill >> 24) == 0 && hovered) f = (fg & 0x00FFFFFF) | 0x14000000;
    dl->AddRectFilled(a, b, col(f), h / 2);
    // An outline with zero alpha means no border, which is what callers passing 0 rely on.
    if (outline >> 24) dl->AddRect(a, b, col(outline), h / 2, 0, px(1));
    float x = a.x + px(16);
    if (glyph) {
        drawIcon(dl, glyph, 16, ImVec2(x + px(8), (a.y + b.y) / 2), col(fg));
        x += px(22);
    }
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(x, (a.y + b.y - ts.y) / 2), col(fg), label);
    // The width includes the padding. Callers that align to the right need it to find the pill's
    // left edge, for a probe or for the next button in the row.
    if (widthOut) *widthOut = w;
    return clicked;
}

// The hero card: its three figure tiles beside the title where both have room,
// below it otherwise (the card grows).
struct HeroLayout {
    bool tilesBelow;
    // Width of all three tiles together with the two gaps between them, in scaled pixels.
    float tilesW;
    float height;
};
// Depends on nothing but the width and the scale. draw() uses it to reserve the card's height and
// _drawHero() to fill the card, so both must pass the same width or the cards below would overlap
// the hero or leave a gap.
HeroLayout heroLayout(float w) {
    using namespace ui;
    // Takes off the 24 units of padding at the left and right edges.
    const float inner = w - px(48);
    // Three tiles of 132 with two gaps of 12 make 420, capped at 48 percent of the card so that
    // the text keeps some room.
    const float beside = std::min(px(3 * 132 + 2 * 12), w * 0.48f);
    // What is left for the title after the tiles, the gap of 24 before them, the microphone disc
    // of 72 and the gap of 24 after it.
    const float textRoom = inner - beside - px(24) - px(72 + 24);
    // At scale 1 a width of 900 gives tiles of 420 and text room of 852 - 420 - 24 - 96 = 312, so
    // they stand side by side. A width of 800 gives 384 and 752 - 384 - 24 - 96 = 248, under 300,
    // so the tiles go below.
    if (textRoom >= px(300) && (beside - px(24)) / 3 >= px(112)) return {false, beside, px(132)};
    // The tiles take the full inner width here, and the card grows by 96 to 228 units: tiles of 88
    // start at 124 and end at 212, leaving 16 at the bottom.
    return {true, inner, px(132 + 96)};
}

// The voice card and the recent list stand side by side from this content
// width, one above the other below it.
constexpr float kSideBySideWidth = 900;

// Tones other than accent, info and danger fall through to the success colour, so a new tone needs
// its own branch here to look different.
std::uint32_t toneColor(const AppColors& c, ChipTone t) {
    return t == ChipTone::accent ? c.accent : t == ChipTone::info ? c.info : t == ChipTone::danger ? c.danger : c.success;
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order written here, so
// _context has to be declared before _state, whose options are read from it.
DashboardView::DashboardView(PageContext context)
    : _context(std::move(context)), _state(stateOptions(_context)), _instance(++g_visits) {}

// Hides the browser if this view left it visible; it is placed by its own bounds, and ending the
// drawing of this page would not remove it.
DashboardView::~DashboardView() {
    // The engine page stays loaded behind the window while other pages show.
    if (_context.browser && _browserShown) _context.browser->setBounds({}, false);
}

// Moves, shows or hides the browser, and records in _browserShown what was last requested. The
// drawing code calls it on every frame, in whichever branch it takes.
void DashboardView::_placeBrowser(float x, float y, float w, float h, bool visible) {
    if (!_context.browser) return;
    // Hiding something already hidden is dropped, so the branches without a page can ask for it
    // each frame at no cost. Visible requests always go through, which lets the page follow
    // scrolling and resizing.
    if (!visible && !_browserShown) return;
    // Layout is in floats but the bounds are whole pixels, so each value is rounded to the nearest
    // one rather than cut off: 10.6 becomes 11.
    _context.browser->setBounds({int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h))},
                                visible);
    _browserShown = visible;
}

// Draws the page from top to bottom, with y as the running lower edge. The scrolling works because
// each card's position already has the scroll offset taken off.
void DashboardView::draw(const AppColors& c, const PageArea& area) {
    using namespace ui;
    const float padX = px(layout::kPageMargin);
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
    // ImGui keeps scroll positions by window id, so a number per view makes a newly built page
    // start at the top instead of taking over the offset of an earlier one.
    const std::string id = "##dashboard-" + std::to_string(_instance);
    ImGui::BeginChild(id.c_str(), ImVec2(area.width, area.height), ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
    // Has to be read after BeginChild, when the child is the current window; before it, this would
    // be the offset of the parent.
    const float scrollY = ImGui::GetScrollY();
    const float x = area.x + padX, w = area.width - 2 * padX;
    const float top = area.y + px(4) - scrollY;
    float y = top;
    _drawHero(c, x, y, w);
    // Uses the same width as the hero call above, so the space skipped is the height that was
    // drawn.
    y += heroLayout(w).height + px(16);
    const float gap = px(16);
    if (w >= px(kSideBySideWidth)) {
        // Splits the width 16 to 10 after the gap. At scale 1 and w = 1000, 984 * 16 / 26 = 605.5
        // is floored to 605, and the recent list gets 1000 - 605 - 16 = 379, so the two cards and
        // the gap fill the width.
        const float voiceW = std::floor((w - gap) * 16.0f / 26.0f);
        _drawVoiceCard(c, x, y, voiceW, px(520));
        _drawRecent(c, x + voiceW + gap, y, w - voiceW - gap, px(520));
        y += px(520);
    } else {
        // In the narrow layout both cards take the full width, and the gap that stood between the
        // columns now separates the rows.
        _drawVoiceCard(c, x, y, w, px(520));
        y += px(520) + gap;
        _drawRecent(c, x, y, w, px(440));
        y += px(440);
    }
    // Shapes in a draw list do not count towards a window's content size. The cursor goes back to
    // the scrolled origin so that the dummy below can span the whole page and give the child its
    // scroll range.
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y - scrollY));
    // The 4 covers the offset of the first card from the top and the 24 is the margin under the
    // last one.
    ImGui::Dummy(ImVec2(area.width, y - top + px(4 + 24)));
    // ImGui requires EndChild after each BeginChild, even when the child is clipped, which is why
    // the result of BeginChild is not tested.
    ImGui::EndChild();
}

// Draws the microphone button, the title with its key hints, and today's three figures. The
// microphone and the texts stay within the top 132 units in both layouts; only the tiles move.
void DashboardView::_drawHero(const AppColors& c, float x, float y, float w) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const HeroLayout hero = heroLayout(w);
    const float h = hero.height;
    card(dl, ImVec2(x, y), ImVec2(x + w, y + h), c);
    probeCard("hero", ImVec2(x, y), ImVec2(x + w, y + h));
    DictationController* ctl = _context.controller;
    // Read once before the click is handled, so the frame of a click still shows the former state
    // throughout, and the new one appears on the next draw. Without a controller it is false.
    const bool rec = ctl && ctl->status() == DictationStatus::recording;

    // The microphone button.
    const ImVec2 mc(x + px(24 + 36), y + px(132) / 2);
    // Radius of the disc. Its centre is halfway down the first 132 units, not down the whole card,
    // so the button stays put when the card grows for tiles below.
    const float r = px(36);
    bool hovered = false;
    // hitArea comes before the controller test so that the item is submitted in any case; without
    // a controller a click does nothing. The target is the square around the disc, so its corners
    // react too. The result goes to _pending, which the engine choice and the reload button also
    // assign.
    if (hitArea("##hero-mic", ImVec2(mc.x - r, mc.y - r), ImVec2(mc.x + r, mc.y + r), &hovered) && ctl)
        _pending = ctl->toggleRecording();
    accessItem(QUELVAR_ACCESS_BUTTON, rec ? "Stop dictation" : "Start dictation", 0, "dashboard.mic");
    probeCardItem("hero", "mic", ImVec2(mc.x - r, mc.y - r), ImVec2(mc.x + r, mc.y + r));
    // Drawn before the disc so that the disc covers its middle and only the halo shows.
    if (rec) glow(dl, mc, r, col(c.accentSoft), px(10), px(4));
    std::uint32_t fill = rec ? c.textPrimary : c.accent;
    // Hovering moves the colour halfway towards its partner, which differs between the recording
    // and the resting look.
    if (hovered) fill = mixArgb(fill, rec ? c.textSecondary : c.accentStrong, 0.5f);
    dl->AddCircleFilled(mc, r, col(fill), 64);
    drawIcon(dl, rec ? icon::stop : icon::mic, 32, mc, col(rec ? c.onInverse : 0xFFFFFFFF));

    // Title, subtitle and the key hints.
    const HotkeyTriggerMode mode = HotkeyService::triggerMode();
    // The hints depend on both the trigger mode and whether a recording runs, so they are fetched
    // again for each frame.
    const KeyHints hints = keyHints(mode, rec);
    const float tx = mc.x + r + px(24);
    const float tilesW = hero.tilesW;
    // Must agree with the text room in heroLayout(). At scale 1 and width 900 the text starts at
    // 120, so 900 - 24 - 420 - 24 - 120 = 312, the same figure as there.
    const float textRoom = hero.tilesBelow ? x + w - px(24) - tx : x + w - px(24) - tilesW - px(24) - tx;
    const ImVec2 ts0 = drawFitText(dl, QUELVAR_FONT_BOLD, 22, ImVec2(tx, y + px(24)), col(c.textPrimary),
                                   heroTitle(rec), textRoom);
    probeCardItem("hero", "title", ImVec2(tx, y + px(24)), ImVec2(tx + ts0.x, y + px(24) + ts0.y));
    accessText("##hero-title", heroTitle(rec), ImVec2(tx, y + px(24)), ImVec2(tx + ts0.x, y + px(24) + ts0.y));
    const ImVec2 ts1 =
        drawFitText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(tx, y + px(56)), col(c.textMuted), hints.subtitle, textRoom);
    accessText("##hero-subtitle", hints.subtitle, ImVec2(tx, y + px(56)), ImVec2(tx + ts1.x, y + px(56) + ts1.y));
    // The hints are drawn piece by piece but reported to accessibility as one string, so the
    // pieces are joined here, and only while accessibility is on.
    std::string hintsSaid;
    float hx = tx;
    const float hy = y + px(84);
    for (const HintPart& p : hints.row) {
        // A part that would pass the room is left out with the rest of the row.
        const float partW = p.isKey ? textSize(QUELVAR_FONT_SEMIBOLD, 12, p.text).x + px(14)
                                    : textSize(QUELVAR_FONT_REGULAR, 13, p.text).x;
        if (hx + partW > tx + textRoom) break;
        if (accessOn()) hintsSaid += p.text;
        if (p.isKey) {
            const ImVec2 ks = textSize(QUELVAR_FONT_SEMIBOLD, 12, p.text);
            // A key cap is 7 units wider than its text on either side and 24 high. The 14 matches
            // the width used in the room test above, so a cap that passed it also fits.
            const ImVec2 a(hx, hy), b(hx + ks.x + px(14), hy + px(24));
            dl->AddRectFilled(a, b, col(c.surfaceAlt), px(6));
            dl->AddRect(a, b, col(c.border), px(6), 0, px(1));
            // A thicker line along the lower edge, kept 3 units off the rounded corners, gives the
            // cap its raised look.
            dl->AddLine(ImVec2(a.x + px(3), b.y - px(1)), ImVec2(b.x - px(3), b.y - px(1)), col(c.border), px(2));
            drawText(dl, QUELVAR_FONT_SEMIBOLD, 12, ImVec2(a.x + px(7), (a.y + b.y - ks.y) / 2), col(c.textPrimary),
                     p.text);
            hx = b.x;
        } else {
            const ImVec2 ts = textSize(QUELVAR_FONT_REGULAR, 13, p.text);
            drawText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(hx, hy + (px(24) - ts.y) / 2), col(c.textSecondary), p.text);
            hx += ts.x;
        }
    }
    // hx moves past tx only when some part was drawn, so an empty or wholly omitted row registers
    // no item.
    if (hx > tx) probeCardItem("hero", "hints", ImVec2(tx, hy), ImVec2(hx, hy + px(24)));
    if (!hintsSaid.empty()) accessText("##hero-hints", hintsSaid, ImVec2(tx, hy), ImVec2(hx, hy + px(24)));

    // Today's three tiles.
    const TodayFigures today =
        ctl ? todayFigures(ctl->history(), datetime::nowMicros()) : TodayFigures{};
    // Labels are string literals and can be kept as pointers; the values are built per frame and
    // need strings of their own.
    struct Tile {
        const char* label;
        std::string value;
        char32_t glyph;
        std::uint32_t fg, bg;
    };
    // The order matters: the loop below adds the "wpm" unit to index 2, and the probe names use
    // the index.
    const Tile tiles[] = {
        {"Dictations", std::to_string(today.dictations), icon::mic, c.accent, c.accentSoft},
        {"Words", std::to_string(today.words), icon::textFields, c.info, c.infoSoft},
        {"Speed", std::to_string(today.speed), icon::flash, c.success, c.successSoft},
    };
    const float tileGap = px(12);
    // With the full 420 units this gives (420 - 24) / 3 = 132 per tile; narrower cards shrink the
    // tiles and keep the gaps.
    const float tileW = (tilesW - 2 * tileGap) / 3;
    // Measured from the right edge, which serves both layouts: below the title tilesW equals the
    // inner width, so this comes to x plus the padding of 24.
    const float tx0 = x + w - px(24) - tilesW;
    // Beside the title a tile of 88 from 22 ends at 110 and leaves 22 below it in the card of 132,
    // so it is centred.
    const float tileTop = hero.tilesBelow ? y + px(124) : y + px(22);
    for (int i = 0; i < 3; ++i) {
        const Tile& t = tiles[i];
        const ImVec2 a(tx0 + i * (tileW + tileGap), tileTop), b(a.x + tileW, tileTop + px(88));
        dl->AddRectFilled(a, b, col(c.surfaceAlt), px(14));
        dl->AddRect(a, b, col(c.border), px(14), 0, px(1));
        const ImVec2 ic(a.x + px(14), a.y + px(14));
        dl->AddRectFilled(ic, ImVec2(ic.x + px(28), ic.y + px(28)), col(t.bg), px(8));
        drawIcon(dl, t.glyph, 16, ImVec2(ic.x + px(14), ic.y + px(14)), col(t.fg));
        drawText(dl, QUELVAR_FONT_MEDIUM, 12, ImVec2(ic.x + px(36), ic.y + px(6)), col(c.textMuted), t.label);
        const ImVec2 vs = textSize(QUELVAR_FONT_BOLD, 22, t.value);
        drawText(dl, QUELVAR_FONT_BOLD, 22, ImVec2(a.x + px(14), b.y - px(12) - vs.y), col(c.textPrimary), t.value);
        // The unit is smaller than the figure and so drawn apart, 4 units after the measured
        // value, near the baseline of the large digits.
        if (i == 2)
            drawText(dl, QUELVAR_FONT_MEDIUM, 12, ImVec2(a.x + px(18) + vs.x, b.y - px(16) - px(12)),
                     col(c.textMuted), "wpm");
        // The spoken text joins label, value and unit, which are separate drawings on screen, and
        // is built only when accessibility is on.
        if (accessOn())
            accessText(t.label, std::string(t.label) + ": " + t.value + (i == 2 ? " wpm" : ""), a, b,
                       std::string("dashboard.tile.") + t.label + " " + t.value);
        probeCardItem("hero", "tile" + std::to_string(i), a, b);
    }
}

// Chooses between the canvas and the engine layer, and within the layer between the sign-in page,
// a note about a separate window, a spinner and an error notice. Each path also settles the
// browser's visibility, so a page shown in one state cannot linger into the next.
void DashboardView::_drawVoiceCard(const AppColors& c, float x, float y, float w, float h) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(x, y), b(x + w, y + h);
    dl->AddRectFilled(a, b, col(c.inset), px(20));
    dl->AddRect(a, b, col(c.border), px(20), 0, px(1));
    probe("dashboard.voiceCard", a, b);
    DictationController* ctl = _context.controller;
    // A missing callback counts as not ready, and a missing error callback below as no error, so a
    // context with neither shows the connecting state once the layer is revealed.
    const bool ready = _context.isWebviewReady && _context.isWebviewReady();
    const std::optional<std::string> error = _context.webviewError ? _context.webviewError() : std::nullopt;
    const bool devTools = _context.browser && _context.browser->backend() == BrowserBackend::devTools;

    // A failed engine shows its notice and Retry whether or not the engine
    // layer was revealed.
    if (_state.engineHidden() && (ready || !error)) {
        // Hides the page first, since the canvas takes over the same rectangle. This branch is
        // also taken while the engine is still connecting, so the canvas does not wait for it.
        _placeBrowser(x, y, w, h, false);
        _drawCanvas(c, x, y, w, h);
        return;
    }

    probeCard("voice", a, b);
    // The engine layer, revealed.
    float top = y;
    if (ready) {
        const float barH = px(48);
        // Inset by one unit to leave the card's border visible; the rounding of 19 follows from
        // the card's 20 less that inset.
        const ImVec2 ba(x + px(1), y + px(1)), bb(x + w - px(1), y + barH);
        dl->AddRectFilled(ba, bb, col(c.accentSoft), px(19), ImDrawFlags_RoundCornersTop);
        drawIcon(dl, icon::lockOpen, 18, ImVec2(ba.x + px(22), (ba.y + bb.y) / 2), col(c.accentText));
        const std::string name = ctl ? std::string(ctl->engine().displayName()) : std::string("Speech engine");
        float btnW = 0;
        // The position is the right edge because the last argument aligns right. btnW receives the
        // width, which the probes and the status line need.
        const bool hide = pillButton("##hide-engine", dl, ImVec2(bb.x - px(12), ba.y + px(9)), px(30), icon::lock,
                                     "Hide Engine & Lock", c.textPrimary, c.onInverse, 0, &btnW, true);
        probe("dashboard.hideEngine", ImVec2(bb.x - px(12) - btnW, ba.y + px(9)), ImVec2(bb.x - px(12), ba.y + px(39)));
        probeCardItem("voice", "hideEngine", ImVec2(bb.x - px(12) - btnW, ba.y + px(9)),
                      ImVec2(bb.x - px(12), ba.y + px(39)));
        // The escapes are the UTF-8 bytes of an em dash. A hex escape in C++ takes in as many hex
        // digits as follow, so the space after it is needed to end it.
        const std::string line = name + " Active \xE2\x80\x94 Log in if prompted, then click Hide.";
        accessText("##engine-line", line, ba, bb);
        // The line is cut to end 12 units before the button: the button's right edge is 12 in from
        // the bar's end, and another 12 is the gap.
        drawText(dl, QUELVAR_FONT_MEDIUM, 13, ImVec2(ba.x + px(40), (ba.y + bb.y) / 2 - px(8)), col(c.accentText),
                 ellipsize(QUELVAR_FONT_MEDIUM, 13, line, bb.x - px(24) - btnW - (ba.x + px(40))));
        // Handled after the bar is drawn but before the page is placed. Returning here keeps the
        // code below from showing the browser again in the same frame; the canvas follows on the
        // next draw.
        if (hide) {
            _state._hideEngine();
            _placeBrowser(x, y, w, h, false);
            return;
        }
        // The page or message below starts under the bar. In the states without a bar, top stays
        // at the card's edge and the centre is that of the whole card.
        top = y + barH;
    }
    const float cx = x + w / 2;
    const float cy = (top + y + h) / 2;
    if (ready && devTools) {
        // This backend shows the page in a window of its own, so nothing is placed in the card and
        // the space is used for directions.
        _placeBrowser(x, top, w, y + h - top, false);
        const char* l1 = "The speech engine runs in its own browser window.";
        const char* l2 = "Sign in there if the service asks, then come back and click Hide.";
        drawIcon(dl, icon::visibility, 32, ImVec2(cx, cy - px(44)), col(c.textMuted));
        const ImVec2 s1 = textSize(QUELVAR_FONT_SEMIBOLD, 15, l1), s2 = textSize(QUELVAR_FONT_REGULAR, 13, l2);
        drawText(dl, QUELVAR_FONT_SEMIBOLD, 15, ImVec2(cx - s1.x / 2, cy - px(14)), col(c.textPrimary), l1);
        drawText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(cx - s2.x / 2, cy + px(12)), col(c.textMuted), l2);
        accessText("##devtools-1", l1, ImVec2(cx - s1.x / 2, cy - px(14)), ImVec2(cx + s1.x / 2, cy - px(14) + s1.y));
        accessText("##devtools-2", l2, ImVec2(cx - s2.x / 2, cy + px(12)), ImVec2(cx + s2.x / 2, cy + px(12) + s2.y));
        float bw = 0;
        const ImVec2 pa(cx, cy + px(44));
        const std::string label = "Engine Login / Setup";
        // Repeats the width pillButton() computes for a label with an icon, because the left edge
        // of a centred button must be known before the call. A change to the padding there has to
        // be made here too.
        const float approx = textSize(QUELVAR_FONT_SEMIBOLD, 13, label).x + px(48);
        if (pillButton("##bring-front", dl, ImVec2(cx - approx / 2, pa.y), px(36), icon::arrowForward, label,
                       c.accent, 0xFFFFFFFF, 0, &bw))
            _context.browser->bringToFront();
        probe("dashboard.bringToFront", ImVec2(cx - approx / 2, pa.y), ImVec2(cx + approx / 2, pa.y + px(36)));
    } else if (ready) {
        // The one call that makes the browser visible. It stays one unit inside the left, right
        // and bottom edges so that the page does not cover the border.
        _placeBrowser(x + px(1), top, w - px(2), y + h - top - px(1), true);
    } else if (!error) {
        // Not ready and no error means the engine is still loading; this is reached when the user
        // has revealed the layer before the page is up.
        _placeBrowser(x, y, w, h, false);
        spinner(dl, ImVec2(cx, cy - px(16)), px(16), col(c.accent), px(3));
        const char* t = "Connecting to Speech Engine...";
        const ImVec2 ts = textSize(QUELVAR_FONT_MEDIUM, 14, t);
        drawText(dl, QUELVAR_FONT_MEDIUM, 14, ImVec2(cx - ts.x / 2, cy + px(16)), col(c.textSecondary), t);
        accessProgress("##connecting", t, "", ImVec2(cx - ts.x / 2, cy - px(32)), ImVec2(cx + ts.x / 2, cy + px(16) + ts.y));
    } else {
        _placeBrowser(x, y, w, h, false);
        drawIcon(dl, icon::errorOutline, 36, ImVec2(cx, cy - px(60)), col(c.danger));
        const auto lines = wrapText(QUELVAR_FONT_MEDIUM, 14, "Notice: " + *error, w - px(80), 4);
        // Moves down 20 units per line, so the Retry button always follows the text. Two lines end
        // at cy + 10, which puts the button at cy + 24.
        float ly = cy - px(30);
        for (const auto& l : lines) {
            const ImVec2 ls = textSize(QUELVAR_FONT_MEDIUM, 14, l);
            drawText(dl, QUELVAR_FONT_MEDIUM, 14, ImVec2(cx - ls.x / 2, ly), col(c.textPrimary), l);
            ly += px(20);
        }
        // Reports the unwrapped notice as one text, so a reader does not stop at each line break.
        accessText("##notice", "Notice: " + *error, ImVec2(x + px(40), cy - px(30)), ImVec2(x + w - px(40), ly));
        const std::string label = "Retry Loading Workspace";
        const float bw = textSize(QUELVAR_FONT_SEMIBOLD, 13, label).x + px(48);
        const ImVec2 ra(cx - bw / 2, ly + px(14));
        // The button is tested first so that it is drawn even when no retry callback is set; a
        // click then has no effect.
        if (pillButton("##retry", dl, ra, px(36), icon::refresh, label, c.accent, 0xFFFFFFFF, 0) && _context.onRetry)
            _context.onRetry();
        probe("dashboard.retry", ra, ImVec2(ra.x + bw, ra.y + px(36)));
        probeCardItem("voice", "retry", ra, ImVec2(ra.x + bw, ra.y + px(36)));
        probe("dashboard.notice", ImVec2(x, cy - px(30)), ImVec2(x + w, ly));
    }
}

// Draws the header and footer first, because their inner edges set the space the body is centred
// in. The header may take a second line for the chip, so its bottom is computed rather than fixed.
void DashboardView::_drawCanvas(const AppColors& c, float x, float y, float w, float h) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    DictationController* ctl = _context.controller;
    // Without a controller the canvas behaves as if idle, so the page can still be drawn.
    const DictationStatus status = ctl ? ctl->status() : DictationStatus::idle;
    const ImVec2 a(x, y), b(x + w, y + h);
    dl->AddRectFilled(a, b, col(c.surface), px(20));
    dl->AddRect(a, b, col(c.border), px(20), 0, px(1));
    probeCard("canvas", a, b);

    // Header: the status chip beside the title where both fit, below it otherwise.
    const float hx = x + px(22), hy = y + px(20);
    dl->AddRectFilled(ImVec2(hx, hy), ImVec2(hx + px(36), hy + px(36)), col(c.accentSoft), px(10));
    drawIcon(dl, icon::graphicEq, 20, ImVec2(hx + px(18), hy + px(18)), col(c.accent));
    // A square of 32 units at the right end. The room for title and chip is measured back from its
    // left edge, so it is placed before them.
    const ImVec2 r1(b.x - px(18), hy + px(34)), r0(r1.x - px(32), hy + px(2));
    bool rh = false;
    // The choice of layer was already made for this frame, so the canvas is still drawn to its end
    // and the engine layer appears with the next one.
    if (hitArea("##reveal", r0, r1, &rh)) _state._revealEngine();
    tooltip("Reveal Speech Engine Webview (Login/Setup)");
    accessItem(QUELVAR_ACCESS_BUTTON, "Reveal Speech Engine Webview (Login/Setup)", 0, "dashboard.reveal");
    if (rh) dl->AddRectFilled(r0, r1, col(c.surfaceMuted), px(8));
    drawIcon(dl, icon::visibility, 18, ImVec2((r0.x + r1.x) / 2, (r0.y + r1.y) / 2), col(c.textSecondary));
    const bool engineReady = _context.isWebviewReady && _context.isWebviewReady();
    const bool engineFailed = _context.webviewError && _context.webviewError().has_value();
    // Without a readiness callback the engine is taken as ready, so the chip then reflects the
    // dictation status rather than a lasting connecting state.
    const StatusChip chip = statusChip(status, _context.isWebviewReady ? engineStateOf(engineReady, engineFailed)
                                                                       : EngineState::ready);
    const std::uint32_t tone = toneColor(c, chip.tone);
    const ImVec2 cs = textSize(QUELVAR_FONT_SEMIBOLD, 12, chip.label);
    const char* title = "Live Voice Canvas";
    const char* subtitle = "Real-time speech transcription & quick pad";
    const float textX = hx + px(48);
    // The chip is its label plus 34 units: 23 on the left for the dot and its spacing, and 11 on
    // the right. The room runs from the title to 10 units before the reveal button.
    const layout::HeaderFit fit = layout::fitHeader(textSize(QUELVAR_FONT_SEMIBOLD, 16, title).x, cs.x + px(34),
                                                    r0.x - px(10) - textX, px(12));
    // With the chip on the same line, its width and 22 units of gaps come off: 10 between chip and
    // button and 12 between title and chip.
    const float textRoom = fit.actionBelow ? r0.x - px(10) - textX : r0.x - px(22) - cs.x - px(34) - textX;
    const ImVec2 ts1 = drawFitText(dl, QUELVAR_FONT_SEMIBOLD, 16, ImVec2(textX, hy - px(1)), col(c.textPrimary),
                                   title, textRoom);
    const ImVec2 ts2 = drawFitText(dl, QUELVAR_FONT_REGULAR, 12, ImVec2(textX, hy + px(21)), col(c.textMuted),
                                   subtitle, textRoom);
    probeCardItem("canvas", "heading", ImVec2(textX, hy - px(1)),
                  ImVec2(textX + std::max(ts1.x, ts2.x), hy + px(21) + ts2.y));
    probeCardItem("canvas", "reveal", r0, r1);
    accessText("##canvas-title", title, ImVec2(textX, hy - px(1)), ImVec2(textX + ts1.x, hy - px(1) + ts1.y));
    accessText("##canvas-subtitle", subtitle, ImVec2(textX, hy + px(21)), ImVec2(textX + ts2.x, hy + px(21) + ts2.y));
    // Lower right corner of the chip, from which the other corner is derived. On its own line it
    // is aligned with the title's left edge, otherwise with the reveal button.
    const ImVec2 c1 = fit.actionBelow ? ImVec2(textX + cs.x + px(34), hy + px(68)) : ImVec2(r0.x - px(10), hy + px(31));
    const ImVec2 c0(c1.x - cs.x - px(34), c1.y - px(26));
    // The chip's background is its own tone at alpha 0x1F, about 12 percent, so it suits any tone
    // without a second palette entry.
    dl->AddRectFilled(c0, c1, col((tone & 0x00FFFFFF) | 0x1F000000), (c1.y - c0.y) / 2);
    dl->AddCircleFilled(ImVec2(c0.x + px(13), (c0.y + c1.y) / 2), px(4), col(tone), 16);
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 12, ImVec2(c0.x + px(23), (c0.y + c1.y - cs.y) / 2), col(tone), chip.label);
    accessText("##chip", chip.label, c0, c1, accessOn() ? "dashboard.chip " + chip.label : std::string());
    probeCardItem("canvas", "chip", c0, c1);
    // A chip on its own line ends at y + 88, which puts the divider at y + 102 instead of y + 76.
    // The body takes its top from this value and shrinks to match.
    const float headerBottom = fit.actionBelow ? c1.y + px(14) : y + px(76);
    dl->AddLine(ImVec2(x + px(1), headerBottom), ImVec2(b.x - px(1), headerBottom), col(c.divider), px(1));

    // Footer.
    const float footerTop = b.y - px(64);
    dl->AddLine(ImVec2(x + px(1), footerTop), ImVec2(b.x - px(1), footerTop), col(c.divider), px(1));
    const float fy = footerTop + px(14);
    // The fallback supplies a name for the selector to show when there is no controller.
    const SpeechEngine engine = ctl ? ctl->engine() : SpeechEngine::duckAi;
    const std::string name(engine.displayName());
    const ImVec2 ns = textSize(QUELVAR_FONT_SEMIBOLD, 13, name);
    const ImVec2 badgeS = textSize(QUELVAR_FONT_MEDIUM, 11, "Multi-Language");
    // The 80 units beyond the two texts are 36 before the badge, 12 of padding inside it and 32
    // for the arrow at the end. The badge and arrow below are placed by the same figures.
    const ImVec2 e0(x + px(20), fy), e1(e0.x + ns.x + badgeS.x + px(80), fy + px(36));
    bool eh = false;
    // OpenPopup, IsPopupOpen and BeginPopup must all see this string in the same id scope, or the
    // click would open a popup that is never drawn.
    const std::string popupId = "##engines-" + std::to_string(_instance);
    if (hitArea("##engine-selector", e0, e1, &eh)) ImGui::OpenPopup(popupId.c_str());
    accessCombo("Speech engine", name, ImGui::IsPopupOpen(popupId.c_str()), e0, e1, "dashboard.engineSelector");
    probeCardItem("canvas", "engineSelector", e0, e1);
    dl->AddRectFilled(e0, e1, col(eh ? c.surfaceMuted : c.surfaceAlt), px(10));
    dl->AddRect(e0, e1, col(c.border), px(10), 0, px(1));
    dl->AddCircleFilled(ImVec2(e0.x + px(16), (e0.y + e1.y) / 2), px(4), col(c.accent), 16);
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(e0.x + px(28), (e0.y + e1.y - ns.y) / 2), col(c.textPrimary), name);
    const ImVec2 ba(e0.x + px(36) + ns.x, e0.y + px(8)), bb(ba.x + badgeS.x + px(12), e1.y - px(8));
    dl->AddRectFilled(ba, bb, col(c.infoSoft), px(6));
    drawText(dl, QUELVAR_FONT_MEDIUM, 11, ImVec2(ba.x + px(6), (ba.y + bb.y - badgeS.y) / 2), col(c.info),
             "Multi-Language");
    drawIcon(dl, icon::arrowDown, 18, ImVec2(e1.x - px(16), (e0.y + e1.y) / 2), col(c.textMuted));

    // The pivot (0, 1) pins the popup's lower left corner 8 units above the selector, so it grows
    // upwards whatever the number of engines.
    ImGui::SetNextWindowPos(ImVec2(e0.x, e0.y - px(8)), ImGuiCond_Always, ImVec2(0, 1));
    // Pushed before BeginPopup since the padding is read when the window begins. It is popped
    // after the if, so push and pop stay paired when the popup is closed.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(6), px(6)));
    if (ImGui::BeginPopup(popupId.c_str())) {
        // The popup is a window of its own, and shapes added to the card's draw list would end up
        // beneath it.
        ImDrawList* pdl = ImGui::GetWindowDrawList();
        const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
        accessBegin("##engines", QUELVAR_ACCESS_LIST, "Speech engine", wp, ImVec2(wp.x + ws.x, wp.y + ws.y));
        for (const SpeechEngine& e : SpeechEngine::values()) {
            const bool selected = e == engine;
            const std::string en(e.displayName());
            const ImVec2 p0 = ImGui::GetCursorScreenPos();
            const ImVec2 p1(p0.x + px(260), p0.y + px(40));
            bool ph = false;
            const std::string eid = "##engine-" + std::string(e.id());
            if (hitArea(eid.c_str(), p0, p1, &ph)) {
                // Keeps the result of the selection in _pending and closes the popup; the
                // remaining rows are still drawn this frame, so the list and its accessibility
                // group end normally.
                _pending = _state._onEngineSelected(e);
                ImGui::CloseCurrentPopup();
            }
            accessItem(QUELVAR_ACCESS_LIST_ITEM, en, selected ? QUELVAR_ACCESS_SELECTED : 0,
                       "dashboard.engine." + std::string(e.id()));
            if (selected || ph) pdl->AddRectFilled(p0, p1, col(selected ? c.accentSoft : c.surfaceAlt), px(8));
            drawIcon(pdl, selected ? icon::checkCircle : icon::radioOff, 18, ImVec2(p0.x + px(20), (p0.y + p1.y) / 2),
                     col(selected ? c.accent : c.textMuted));
            // The selected name is bold and therefore wider and must be measured with the weight
            // it is drawn in to be centred properly.
            const int weight = selected ? QUELVAR_FONT_BOLD : QUELVAR_FONT_MEDIUM;
            const ImVec2 es = textSize(weight, 13, en);
            drawText(pdl, weight, 13, ImVec2(p0.x + px(38), (p0.y + p1.y - es.y) / 2), col(c.textPrimary), en);
            const ImVec2 q0(p1.x - badgeS.x - px(22), p0.y + px(11)), q1(p1.x - px(10), p1.y - px(11));
            pdl->AddRectFilled(q0, q1, col(c.infoSoft), px(6));
            drawText(pdl, QUELVAR_FONT_MEDIUM, 11, ImVec2(q0.x + px(6), (q0.y + q1.y - badgeS.y) / 2), col(c.info),
                     "Multi-Language");
            // Sets the start of the next row by hand, 42 units after this one: 40 for the row and
            // 2 of spacing, independent of ImGui's own item spacing.
            ImGui::SetCursorScreenPos(ImVec2(p0.x, p1.y + px(2)));
        }
        // Gives the popup its width of 260 and submits an item after the last cursor move, so that
        // position counts towards the popup's size.
        ImGui::Dummy(ImVec2(px(260), 0));
        accessEnd();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();

    const ImVec2 l0(e1.x + px(8), fy), l1(l0.x + px(36), fy + px(36));
    bool lh = false;
    if (hitArea("##reload", l0, l1, &lh)) _pending = _state._handleReloadVoiceCanvas();
    tooltip("Reload Voice Canvas (Reset engine page)");
    accessItem(QUELVAR_ACCESS_BUTTON, "Reload Voice Canvas (Reset engine page)", 0, "dashboard.reload");
    probeCardItem("canvas", "reload", l0, l1);
    dl->AddRectFilled(l0, l1, col(lh ? c.surfaceMuted : c.surfaceAlt), px(10));
    dl->AddRect(l0, l1, col(c.border), px(10), 0, px(1));
    // The spinner takes the place of the icon during a reload; the button's hit area stays active.
    if (_state.isReloading()) spinner(dl, ImVec2((l0.x + l1.x) / 2, (l0.y + l1.y) / 2), px(8), col(c.accent), px(2));
    else drawIcon(dl, icon::refresh, 18, ImVec2((l0.x + l1.x) / 2, (l0.y + l1.y) / 2), col(c.textSecondary));

    // "Engine Login / Setup ▾", the triangle drawn from the icon font.
    const std::string link = "Engine Login / Setup";
    const ImVec2 ls = textSize(QUELVAR_FONT_SEMIBOLD, 13, link);
    // The area is 20 units wider than the text, leaving room at the right for the triangle of 18
    // centred 9 units from the edge.
    const ImVec2 k0(b.x - px(36) - ls.x, fy + px(8)), k1(b.x - px(16), fy + px(28));
    bool kh = false;
    if (hitArea("##engine-setup", k0, k1, &kh)) {
        _state._revealEngine();
        // Revealing the layer is enough for a page inside the card. With the separate window it
        // also has to be raised, which is done only once the page is ready.
        if (_context.browser && _context.browser->backend() == BrowserBackend::devTools &&
            _context.isWebviewReady && _context.isWebviewReady())
            _context.browser->bringToFront();
    }
    accessItem(QUELVAR_ACCESS_BUTTON, link, 0, "dashboard.engineSetup");
    probeCardItem("canvas", "engineSetup", k0, k1);

    // Between the reload button and the link: which backend runs the page.
    if (_context.browser) {
        const std::string label = browserBackendLabel(_context.browser->backend());
        // The free space between the reload button and the link, less 16 units on both sides. It
        // may be negative on a narrow card, which the next test also covers.
        const float room = k0.x - px(16) - (l1.x + px(16));
        if (room > px(40)) {
            const std::string shown = ellipsize(QUELVAR_FONT_MEDIUM, 11, label, room);
            const ImVec2 s = textSize(QUELVAR_FONT_MEDIUM, 11, shown);
            const ImVec2 t0((l1.x + k0.x - s.x) / 2, (l0.y + l1.y - s.y) / 2);
            drawText(dl, QUELVAR_FONT_MEDIUM, 11, t0, col(c.textMuted), shown);
            // Accessibility gets the full label even when the drawn one has been shortened.
            accessText("##backend", label, t0, ImVec2(t0.x + s.x, t0.y + s.y),
                       accessOn() ? "dashboard.backend " + label : std::string());
            probeCardItem("canvas", "backend", t0, ImVec2(t0.x + s.x, t0.y + s.y));
        }
    }
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(k0.x, (k0.y + k1.y - ls.y) / 2), col(kh ? c.accentStrong : c.accent),
             link);
    drawIcon(dl, icon::arrowDropDown, 18, ImVec2(k1.x - px(9), (k0.y + k1.y) / 2), col(kh ? c.accentStrong : c.accent));

    // Body.
    const float bx = x + px(28), bw = w - px(56);
    const float top = headerBottom + px(1), bottom = footerTop;
    const float cx = x + w / 2, cy = (top + bottom) / 2;
    // Wraps a text to the body's width, centres each line on cx and returns the y below the last
    // one, including 4 units of spacing. Callers can use that to place what follows a text of
    // unknown line count. It uses the text itself as its accessibility id.
    auto centered = [&](int weight, float size, const std::string& t, float ty, std::uint32_t color) {
        const float from = ty;
        for (const auto& line : wrapText(weight, size, t, bw, 3)) {
            const ImVec2 s = textSize(weight, size, line);
            drawText(dl, weight, size, ImVec2(cx - s.x / 2, ty), col(color), line);
            ty += s.y + px(4);
        }
        accessText(t.c_str(), t, ImVec2(bx, from), ImVec2(bx + bw, ty));
        return ty;
    };
    const std::string last = ctl ? ctl->lastTranscribedText() : std::string();
    // Picks exactly one body from the status, the last text and the microphone problem, so the
    // cases below need not test for each other.
    switch (canvasBody(status, last, ctl ? ctl->microphoneProblem() : std::nullopt)) {
    case CanvasBody::microphone: {
        // Dereferences both the controller and the optional without a test, so canvasBody() must
        // choose this case only when a problem was passed in, which implies a controller.
        const MicrophoneNotice notice = microphoneNotice(*ctl->microphoneProblem());
        dl->AddCircleFilled(ImVec2(cx, cy - px(70)), px(30), col(c.dangerSoft), 48);
        drawIcon(dl, icon::micOff, 28, ImVec2(cx, cy - px(70)), col(c.danger));
        centered(QUELVAR_FONT_SEMIBOLD, 16, notice.title, cy - px(28), c.textPrimary);
        centered(QUELVAR_FONT_REGULAR, 13, notice.body, cy, c.textMuted);
        const std::string open = "Open Microphone Settings", dismiss = "Dismiss";
        const float ow = textSize(QUELVAR_FONT_SEMIBOLD, 13, open).x + px(48);
        const float dw = textSize(QUELVAR_FONT_SEMIBOLD, 13, dismiss).x + px(28);
        const float rowX = cx - (ow + px(10) + dw) / 2, rowY = cy + px(64);
        if (pillButton("##mic-settings", dl, ImVec2(rowX, rowY), px(36), icon::settings, open, c.accent, 0xFFFFFFFF, 0))
            _state._openMicrophoneSettings();
        probe("dashboard.microphoneSettings", ImVec2(rowX, rowY), ImVec2(rowX + ow, rowY + px(36)));
        const ImVec2 d0(rowX + ow + px(10), rowY);
        if (pillButton("##mic-dismiss", dl, d0, px(36), 0, dismiss, c.surface, c.textSecondary, c.border))
            _state._dismissMicrophoneProblem();
        probe("dashboard.microphoneDismiss", d0, ImVec2(d0.x + dw, rowY + px(36)));
        probe("dashboard.microphoneNotice", ImVec2(bx, cy - px(100)), ImVec2(bx + bw, rowY + px(36)));
        break;
    }
    case CanvasBody::listening:
        glow(dl, ImVec2(cx, cy - px(40)), px(34), col(c.accentSoft), px(8), px(4));
        dl->AddCircleFilled(ImVec2(cx, cy - px(40)), px(34), col(c.accent), 48);
        drawIcon(dl, icon::mic, 30, ImVec2(cx, cy - px(40)), col(0xFFFFFFFF));
        centered(QUELVAR_FONT_SEMIBOLD, 16, "Listening to your voice...", cy + px(12), c.textPrimary);
        centered(QUELVAR_FONT_REGULAR, 13,
                 "Speak naturally in any language \xE2\x80\x94 your words are being processed.", cy + px(40),
                 c.textMuted);
        break;
    case CanvasBody::transcribing:
        spinner(dl, ImVec2(cx, cy - px(40)), px(22), col(c.accent), px(3.5f));
        centered(QUELVAR_FONT_SEMIBOLD, 16, "Transcribing voice to text...", cy + px(12), c.textPrimary);
        centered(QUELVAR_FONT_REGULAR, 13, "Converting speech via high-accuracy model and pasting to cursor...",
                 cy + px(40), c.textMuted);
        break;
    case CanvasBody::pad: {
        // The trimmed text is what the badge describes, the box shows and the copy button passes
        // on, so the three agree.
        const std::string text(quelvar::text::trimSpace(last));
        const float py = top + px(18);
        drawText(dl, QUELVAR_FONT_SEMIBOLD, 14, ImVec2(bx, py), col(c.textPrimary), "Latest Dictation Pad");
        accessText("##pad-title", "Latest Dictation Pad", ImVec2(bx, py), ImVec2(bx + bw, py + px(20)));
        const std::string badge = padBadge(text);
        const ImVec2 bs = textSize(QUELVAR_FONT_MEDIUM, 11, badge);
        const ImVec2 g0(bx + bw - bs.x - px(16), py - px(2)), g1(bx + bw, py + px(20));
        dl->AddRectFilled(g0, g1, col(c.surfaceMuted), px(6));
        drawText(dl, QUELVAR_FONT_MEDIUM, 11, ImVec2(g0.x + px(8), (g0.y + g1.y - bs.y) / 2), col(c.textSecondary),
                 badge);
        // The text, selectable, in a scrolling box.
        const float boxTop = py + px(32), boxBottom = bottom - px(64);
        const ImVec2 t0(bx, boxTop), t1(bx + bw, boxBottom);
        accessText("##pad-text", text, t0, t1);
        dl->AddRectFilled(t0, t1, col(c.surfaceAlt), px(12));
        dl->AddRect(t0, t1, col(c.border), px(12), 0, px(1));
        ImGui::SetCursorScreenPos(ImVec2(t0.x + px(14), t0.y + px(10)));
        const std::string padId = "##pad-" + std::to_string(_instance);
        // The child starts 14 units into the box and ends 6 before its right edge. The text is 20
        // narrower than the child, so it leaves space for the scrollbar.
        ImGui::BeginChild(padId.c_str(), ImVec2(t1.x - t0.x - px(20), t1.y - t0.y - px(20)), ImGuiChildFlags_NavFlattened,
                          ImGuiWindowFlags_NoBackground);
        const float tw = t1.x - t0.x - px(40);
        // The wrapped lines and selectableText() must use the same font, size and width, as the
        // selection is drawn over these very lines.
        const auto lines = wrapLines(QUELVAR_FONT_REGULAR, 15, text, tw);
        const float th = selectableText("pad", QUELVAR_FONT_REGULAR, 15, text, lines, ImGui::GetCursorScreenPos(), tw,
                                        col(c.textPrimary), col((c.accent & 0x00FFFFFF) | 0x4D000000));
        // Reports the text's height as content, which is what makes the child scroll when the text
        // is taller than the box.
        ImGui::Dummy(ImVec2(tw, th));
        ImGui::EndChild();
        // Buttons.
        const float by = bottom - px(50);
        // Read before the button, so one frame uses the same icon, label and colour throughout,
        // and a click shows on the next draw.
        const bool copied = _state.padCopied();
        float cw = 0;
        if (pillButton("##pad-copy", dl, ImVec2(bx + bw, by), px(36), copied ? icon::check : icon::copy,
                       copied ? "Copied!" : "Copy to Clipboard", copied ? c.success : c.accent, 0xFFFFFFFF, 0, &cw,
                       true))
            _state._copyPadText(text);
        probe("dashboard.padCopy", ImVec2(bx + bw - cw, by), ImVec2(bx + bw, by + px(36)));
        float clw = 0;
        // Placed from cw, so it has to come after the copy button. It also shifts when that label
        // changes to "Copied!" and its width with it.
        if (pillButton("##pad-clear", dl, ImVec2(bx + bw - cw - px(10), by), px(36), 0, "Clear View", c.surface,
                       c.textSecondary, c.border, &clw, true))
            _state._clearPad();
        probe("dashboard.padClear", ImVec2(bx + bw - cw - px(10) - clw, by), ImVec2(bx + bw - cw - px(10), by + px(36)));
        break;
    }
    case CanvasBody::idle: {
        dl->AddCircleFilled(ImVec2(cx, cy - px(56)), px(32), col(c.surfaceMuted), 48);
        drawIcon(dl, icon::micNone, 30, ImVec2(cx, cy - px(56)), col(c.textSecondary));
        centered(QUELVAR_FONT_SEMIBOLD, 17, "Ready to Dictate", cy - px(8), c.textPrimary);
        const float textBottom =
            centered(QUELVAR_FONT_REGULAR, 13,
                     "Hold Caps Lock or press F8 anywhere in Windows. Your spoken words will be typed directly into "
                     "your active window.",
                     cy + px(20), c.textMuted);
        const std::vector<Chip> features = {{icon::flash, "3.5x Faster than Typing"},
                                            {icon::translate, "Multi-Language"},
                                            {icon::spellcheck, "Smart Punctuation"}};
        // The chips normally start at cy + 76, but move down if the text wraps further. With
        // textBottom at cy + 80 they start at cy + 92, keeping 12 units clear.
        drawChips(dl, features, ImVec2(bx, std::max(cy + px(76), textBottom + px(12))), bw, true,
                  {QUELVAR_FONT_MEDIUM, 12, 28, 8, col(c.surfaceAlt), col(c.accent), col(c.textSecondary)}, "canvas",
                  "feature");
        break;
    }
    }
}

// Draws the header on the card itself and the rows in a child window of their own, so the title
// and "View all" stay in place while the list scrolls. An empty history gets a message and no
// child window.
void DashboardView::_drawRecent(const AppColors& c, float x, float y, float w, float h) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(x, y), b(x + w, y + h);
    card(dl, a, b, c);
    DictationController* ctl = _context.controller;
    // Gives the reference below something to bind to when there is no controller, so the history
    // need not be copied each frame to cover that case. It lives for the whole run, so the
    // reference cannot dangle.
    static const std::vector<DictationItem> kNone;
    const std::vector<DictationItem>& history = ctl ? ctl->history() : kNone;

    // Header: the title with its count, "View all" at the right, or below
    // them when the card is too narrow for both.
    probeCard("recent", a, b);
    const float hy = y + px(22);
    const char* title = "Recent dictations";
    const std::string n = std::to_string(history.size());
    const ImVec2 ns = textSize(QUELVAR_FONT_BOLD, 11, n);
    const float badgeW = ns.x + px(14);
    const char* va = "View all";
    const ImVec2 vs = textSize(QUELVAR_FONT_SEMIBOLD, 13, va);
    const float actionW = vs.x + px(22);
    const float inner = w - px(22 + 20);
    const float fullTitleW = textSize(QUELVAR_FONT_SEMIBOLD, 16, title).x;
    // The title, a gap of 8 and the count badge are fitted as one block against the "View all"
    // link, so the count stays next to the title.
    const layout::HeaderFit fit = layout::fitHeader(fullTitleW + px(8) + badgeW, actionW, inner, px(16));
    // Only the title itself may be shortened, so the gap and badge are taken off the block's width
    // first. The badge is then placed by the width actually drawn.
    const ImVec2 tsz = drawFitText(dl, QUELVAR_FONT_SEMIBOLD, 16, ImVec2(x + px(22), hy), col(c.textPrimary), title,
                                   fit.titleWidth - px(8) - badgeW);
    const float tw = tsz.x;
    const ImVec2 n0(x + px(30) + tw, hy + px(1)), n1(n0.x + badgeW, hy + px(21));
    dl->AddRectFilled(n0, n1, col(c.surfaceMuted), px(10));
    drawText(dl, QUELVAR_FONT_BOLD, 11, ImVec2(n0.x + px(7), (n0.y + n1.y - ns.y) / 2), col(c.textSecondary), n);
    accessText("##recent-title", accessOn() ? std::string(title) + ", " + n : std::string(), ImVec2(x + px(22), hy), n1);
    probe(accessOn() ? "dashboard.recentCount " + n : std::string(), n0, n1);
    probeCardItem("recent", "heading", ImVec2(x + px(22), hy), n1);
    // On its own line the link starts at the title's left edge, 30 units further down; otherwise
    // it ends 20 units before the card's right edge.
    const ImVec2 v1 = fit.actionBelow ? ImVec2(x + px(22) + actionW, hy + px(50)) : ImVec2(b.x - px(20), hy + px(20));
    const ImVec2 v0(v1.x - actionW, v1.y - px(20));
    bool vh = false;
    // The hit area is tested first, so the link exists as an item even when no callback is set.
    if (hitArea("##view-all", v0, v1, &vh) && _context.onViewAll) _context.onViewAll();
    accessItem(QUELVAR_ACCESS_BUTTON, va, 0, "dashboard.viewAll");
    probeCardItem("recent", "viewAll", v0, v1);
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(v0.x, (v0.y + v1.y - vs.y) / 2), col(vh ? c.accentStrong : c.accent),
             va);
    drawIcon(dl, icon::arrowForward, 15, ImVec2(v1.x - px(8), (v0.y + v1.y) / 2), col(vh ? c.accentStrong : c.accent));
    // With the link on its own line it ends at y + 72, which puts the divider at y + 86 instead of
    // y + 60. The list's height is measured from here, so it gives up the difference.
    const float listTop = fit.actionBelow ? v1.y + px(14) : y + px(60);
    dl->AddLine(ImVec2(x + px(1), listTop), ImVec2(b.x - px(1), listTop), col(c.divider), px(1));

    if (history.empty()) {
        const float cx = x + w / 2, cy = (listTop + b.y) / 2;
        dl->AddCircleFilled(ImVec2(cx, cy - px(34)), px(28), col(c.surfaceMuted), 40);
        drawIcon(dl, icon::micNone, 26, ImVec2(cx, cy - px(34)), col(c.textMuted));
        const char* t1 = "Nothing dictated yet";
        const char* t2 = "Double-tap Caps Lock and start speaking.";
        const ImVec2 s1 = textSize(QUELVAR_FONT_SEMIBOLD, 15, t1), s2 = textSize(QUELVAR_FONT_REGULAR, 13, t2);
        drawText(dl, QUELVAR_FONT_SEMIBOLD, 15, ImVec2(cx - s1.x / 2, cy + px(8)), col(c.textPrimary), t1);
        drawText(dl, QUELVAR_FONT_REGULAR, 13, ImVec2(cx - s2.x / 2, cy + px(32)), col(c.textMuted), t2);
        accessText("##recent-empty1", t1, ImVec2(cx - s1.x / 2, cy + px(8)), ImVec2(cx + s1.x / 2, cy + px(8) + s1.y));
        accessText("##recent-empty2", t2, ImVec2(cx - s2.x / 2, cy + px(32)), ImVec2(cx + s2.x / 2, cy + px(32) + s2.y));
        return;
    }

    ImGui::SetCursorScreenPos(ImVec2(x + px(1), listTop + px(1)));
    const std::string id = "##recent-" + std::to_string(_instance);
    ImGui::BeginChild(id.c_str(), ImVec2(w - px(2), b.y - listTop - px(14)), ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
    // Fetched after BeginChild so that the rows are clipped to the list and do not run over the
    // header.
    ImDrawList* ldl = ImGui::GetWindowDrawList();
    accessBegin("##list", QUELVAR_ACCESS_LIST, title, ImVec2(x + px(1), listTop + px(1)),
                ImVec2(x + w - px(1), b.y - px(13)), QUELVAR_ACCESS_SCROLLABLE);
    // The cursor position inside the child already includes its scroll offset, so rows laid out
    // from here move with the scrolling.
    float ry = ImGui::GetCursorScreenPos().y;
    const float ry0 = ry;
    // Caps the list at kRecentRows from the front of the history, so the cost per frame does not
    // grow with it.
    const size_t rows = std::min(history.size(), DashboardViewState::kRecentRows);
    // Remembers the clicked row until the list is finished. It points into the history, so nothing
    // between the click and its use may change that vector.
    const DictationItem* toCopy = nullptr;
    for (size_t i = 0; i < rows; ++i) {
        const DictationItem& item = history[i];
        const float textW = w - px(22 + 60);
        const auto lines = wrapText(QUELVAR_FONT_REGULAR, 14, item.text(), textW, 2);
        const float lh = px(20);
        const float rowH = px(14) + lh * float(lines.size()) + px(6) + px(18) + px(14);
        float ly = ry + px(14);
        // The ids inside a row are the same for each row; the pushed index makes them distinct,
        // and without it all the copy buttons would share one id.
        ImGui::PushID(int(i));
        const std::string when = accessOn() ? formatTimeOfDay(item.timestamp()) : std::string();
        accessBegin("##row", QUELVAR_ACCESS_LIST_ITEM, accessOn() ? "Dictation from " + when : std::string(),
                    ImVec2(x, ry), ImVec2(b.x, ry + rowH));
        accessText("##text", item.text(), ImVec2(x + px(22), ly), ImVec2(x + px(22) + textW, ly + lh * float(lines.size())));
        for (const auto& l : lines) {
            drawText(ldl, QUELVAR_FONT_REGULAR, 14, ImVec2(x + px(22), ly), col(c.textPrimary), l);
            ly += lh;
        }
        ly += px(6);
        drawIcon(ldl, icon::schedule, 13, ImVec2(x + px(28), ly + px(8)), col(c.textMuted));
        drawText(ldl, QUELVAR_FONT_MEDIUM, 12, ImVec2(x + px(40), ly + px(1)), col(c.textMuted),
                 formatTimeOfDay(item.timestamp()));
        // Looked up by the item's id rather than its row, so the mark stays with its dictation
        // when a new one shifts the list.
        const bool copied = _state.copied(item.id());
        const ImVec2 k1(b.x - px(18), ry + px(14) + px(32)), k0(k1.x - px(32), ry + px(14));
        bool kh = false;
        if (hitArea("##copy", k0, k1, &kh)) toCopy = &item;
        tooltip(copied ? "Copied" : "Copy");
        accessItem(QUELVAR_ACCESS_BUTTON, accessOn() ? "Copy dictation from " + when : std::string(), 0,
                   i == 0 ? "dashboard.recent0.copy" : "");
        accessEnd();
        ImGui::PopID();
        if (kh) ldl->AddRectFilled(k0, k1, col(c.surfaceMuted), px(8));
        drawIcon(ldl, copied ? icon::check : icon::copy, 17, ImVec2((k0.x + k1.x) / 2, (k0.y + k1.y) / 2),
                 col(copied ? c.success : c.textMuted));
        ry += rowH;
        // Separates rows only, so there is no line after the last one.
        if (i + 1 < rows) ldl->AddLine(ImVec2(x + px(22), ry), ImVec2(b.x - px(22), ry), col(c.divider), px(1));
    }
    // Returns to the first row's start so that the dummy covers the full height of the rows and
    // sets the list's scroll range.
    ImGui::SetCursorScreenPos(ImVec2(x, ry0));
    ImGui::Dummy(ImVec2(w - px(20), ry - ry0));
    accessEnd();
    ImGui::EndChild();
    // Runs after the loop and EndChild, so whatever the copy changes in the view state cannot
    // affect rows still being drawn or leave the window stack open.
    if (toCopy) _state._copyItem(*toCopy);
}

}  // namespace quelvar
