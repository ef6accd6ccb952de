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

int g_visits = 0;

// The page's measures, in logical pixels.
constexpr float kPageTop = 4;                 // above the hero card
constexpr float kPageBottom = 24;             // below the last card
constexpr float kCardGap = 16;                // between the cards
constexpr float kCardRounding = 20;
constexpr float kCardInset = 22;              // a card's side to its header and rows
constexpr float kVoiceCardHeight = 520;
constexpr float kRecentStackedHeight = 440;   // the recent list's card under the voice card
constexpr float kPillHeight = 36;
constexpr float kPillPadding = 16;
constexpr float kButtonGap = 10;
constexpr float kIconButton = 32;             // the square icon buttons (reveal, copy)
constexpr float kLineGap = 4;                 // between the lines of centred text

// The hero card.
constexpr float kHeroPadding = 24;
constexpr float kHeroGap = 16;                // the key hints to the tiles below them
constexpr float kHeroRowHeight = 132;         // the microphone's row
constexpr float kMicRadius = 36;
constexpr float kHeroTitleTop = 24;
constexpr float kHeroSubtitleTop = 56;
constexpr float kHeroHintsTop = 84;
constexpr float kHintHeight = 24;
constexpr float kKeyCapPadding = 7;
constexpr float kHeroTextMinWidth = 300;
constexpr float kTileWidth = 132;
constexpr float kTileMinWidth = 112;
constexpr float kTileHeight = 88;
constexpr float kTileGap = 12;
constexpr float kTileTop = 22;                // beside the title
constexpr float kTilesBelowTop = kHeroHintsTop + kHintHeight + kHeroGap;
constexpr float kTilePadding = 14;
constexpr float kTileIcon = 28;

// The voice canvas.
constexpr float kCanvasHeaderTop = 20;
constexpr float kCanvasHeaderHeight = 76;
constexpr float kCanvasHeaderIcon = 36;
constexpr float kCanvasFooterHeight = 64;
constexpr float kCanvasFooterTop = 14;
constexpr float kCanvasMargin = 28;           // the body's side margins
constexpr float kChipHeight = 26;
constexpr float kEngineBarHeight = 48;
constexpr float kEngineBarButton = 30;
constexpr float kEngineListWidth = 260;
constexpr float kEngineRowHeight = 40;
constexpr float kNoticeMargin = 40;           // the engine notice's side margins

// The recent list.
constexpr float kRecentHeaderTop = 22;
constexpr float kRecentHeaderHeight = 60;
constexpr float kRecentHeadingHeight = 20;
constexpr float kRecentHeaderGap = 10;        // the title to "View all" below it
constexpr float kRecentRowPadding = 14;
constexpr float kRecentLineHeight = 20;
constexpr int kRecentMaxLines = 2;

DashboardViewState::Options stateOptions(const PageContext& c) {
    DashboardViewState::Options o;
    o.controller = c.controller;
    o.loop = c.loop;
    o.onToast = c.onToast;
    return o;
}

// The dashboard's cards: rounded 20, a 1 px border.
void card(ImDrawList* dl, ImVec2 a, ImVec2 b, std::uint32_t fill, const AppColors& c) {
    using namespace ui;
    dl->AddRectFilled(a, b, col(fill), px(kCardRounding));
    dl->AddRect(a, b, col(c.border), px(kCardRounding), 0, px(1));
}

// A pill button's width: its label, the padding, the icon when it has one.
float pillWidth(const std::string& label, bool glyph) {
    using namespace ui;
    return textSize(QUELVAR_FONT_SEMIBOLD, 13, label).x + px((glyph ? 3 : 2) * kPillPadding);
}

// A pill button with an optional icon; true on click.
bool pillButton(const char* id, ImDrawList* dl, ImVec2 a, float h, char32_t glyph, const std::string& label,
                std::uint32_t fill, std::uint32_t fg, std::uint32_t outline, float* widthOut = nullptr,
                bool alignRight = false) {
    using namespace ui;
    const ImVec2 ts = textSize(QUELVAR_FONT_SEMIBOLD, 13, label);
    const float w = pillWidth(label, glyph != 0);
    if (alignRight) a.x -= w;
    const ImVec2 b(a.x + w, a.y + h);
    bool hovered = false;
    const bool clicked = hitArea(id, a, b, &hovered);
    accessItem(QUELVAR_ACCESS_BUTTON, label);
    std::uint32_t f = hovered ? mixArgb(fill, 0xFF000000, (fill >> 24) ? 0.06f : 0.0f) : fill;
    if ((fill >> 24) == 0 && hovered) f = (fg & 0x00FFFFFF) | 0x14000000;
    dl->AddRectFilled(a, b, col(f), h / 2);
    if (outline >> 24) dl->AddRect(a, b, col(outline), h / 2, 0, px(1));
    float x = a.x + px(kPillPadding);
    if (glyph) {
        drawIcon(dl, glyph, 16, ImVec2(x + px(8), (a.y + b.y) / 2), col(fg));
        x += px(22);
    }
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(x, (a.y + b.y - ts.y) / 2), col(fg), label);
    if (widthOut) *widthOut = w;
    return clicked;
}

// Lines of `text` centred on `cx` from `y` (at most three); the access
// rectangle spans [left, left + width). Returns the y under the last line.
float drawCentredLines(ImDrawList* dl, int weight, float size, const std::string& text, float cx, float y,
                       float left, float width, std::uint32_t color) {
    using namespace ui;
    const float from = y;
    for (const auto& line : wrapText(weight, size, text, width, 3)) {
        const ImVec2 s = textSize(weight, size, line);
        drawText(dl, weight, size, ImVec2(cx - s.x / 2, y), col(color), line);
        y += s.y + px(kLineGap);
    }
    accessText(text.c_str(), text, ImVec2(left, from), ImVec2(left + width, y));
    return y;
}

// One line centred on `cx` at `y`, said by `id`; returns its size.
ImVec2 drawCentredLine(ImDrawList* dl, const char* id, int weight, float size, const char* text, float cx, float y,
                       std::uint32_t color) {
    using namespace ui;
    const ImVec2 s = textSize(weight, size, text);
    drawText(dl, weight, size, ImVec2(cx - s.x / 2, y), col(color), text);
    accessText(id, text, ImVec2(cx - s.x / 2, y), ImVec2(cx + s.x / 2, y + s.y));
    return s;
}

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
    const float beside = std::min(px(3 * kTileWidth + 2 * kTileGap), w * 0.48f);
    const float textRoom = inner - beside - px(kHeroPadding) - px(2 * kMicRadius + kHeroPadding);
    if (textRoom >= px(kHeroTextMinWidth) && (beside - px(2 * kTileGap)) / 3 >= px(kTileMinWidth))
        return {false, beside, px(kHeroRowHeight)};
    return {true, inner, px(kTilesBelowTop + kTileHeight + kHeroGap)};
}

// The voice card and the recent list stand side by side from this content
// width, one above the other below it.
constexpr float kSideBySideWidth = 900;

std::uint32_t toneColor(const AppColors& c, ChipTone t) {
    return t == ChipTone::accent ? c.accent : t == ChipTone::info ? c.info : t == ChipTone::danger ? c.danger : c.success;
}

// The key-hint row from `origin`: plain text and key caps, left out from the
// first part that would pass `room`. Returns the width drawn.
float drawKeyHints(ImDrawList* dl, const AppColors& c, const std::vector<HintPart>& row, ImVec2 origin, float room) {
    using namespace ui;
    std::string said;
    float hx = origin.x;
    const float hy = origin.y;
    for (const HintPart& p : row) {
        const ImVec2 ps = p.isKey ? textSize(QUELVAR_FONT_SEMIBOLD, 12, p.text) : textSize(QUELVAR_FONT_REGULAR, 13, p.text);
        const float partW = p.isKey ? ps.x + px(2 * kKeyCapPadding) : ps.x;
        if (hx + partW > origin.x + room) break;
        if (accessOn()) said += p.text;
        if (p.isKey) {
            const ImVec2 a(hx, hy), b(hx + partW, hy + px(kHintHeight));
            dl->AddRectFilled(a, b, col(c.surfaceAlt), px(6));
            dl->AddRect(a, b, col(c.border), px(6), 0, px(1));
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
        if (accessOn())
            accessText(t.label, std::string(t.label) + ": " + t.value + (i == 2 ? " wpm" : ""), a, b,
                       std::string("dashboard.tile.") + t.label + " " + t.value);
        probeCardItem("hero", "tile" + std::to_string(i), a, b);
    }
    return px(kTileHeight);
}

}  // namespace

namespace {

constexpr const char* kMultiLanguage = "Multi-Language";

// "Connecting to Speech Engine..." under a spinner, centred on (cx, cy).
void drawConnecting(ImDrawList* dl, const AppColors& c, float cx, float cy) {
    using namespace ui;
    spinner(dl, ImVec2(cx, cy - px(16)), px(16), col(c.accent), px(3));
    const char* t = "Connecting to Speech Engine...";
    const ImVec2 ts = textSize(QUELVAR_FONT_MEDIUM, 14, t);
    drawText(dl, QUELVAR_FONT_MEDIUM, 14, ImVec2(cx - ts.x / 2, cy + px(16)), col(c.textSecondary), t);
    accessProgress("##connecting", t, "", ImVec2(cx - ts.x / 2, cy - px(32)), ImVec2(cx + ts.x / 2, cy + px(16) + ts.y));
}

// The canvas while listening (the microphone) or transcribing (a spinner),
// centred on (x + w / 2, cy).
void drawWorking(ImDrawList* dl, const AppColors& c, float x, float w, float cy, bool listening) {
    using namespace ui;
    const float cx = x + w / 2;
    const ImVec2 mark(cx, cy - px(40));
    if (listening) {
        glow(dl, mark, px(34), col(c.accentSoft), px(8), px(4));
        dl->AddCircleFilled(mark, px(34), col(c.accent), 48);
        drawIcon(dl, icon::mic, 30, mark, col(0xFFFFFFFF));
    } else {
        spinner(dl, mark, px(22), col(c.accent), px(3.5f));
    }
    const float titleBottom =
        drawCentredLines(dl, QUELVAR_FONT_SEMIBOLD, 16,
                         listening ? "Listening to your voice..." : "Transcribing voice to text...", cx, cy + px(12),
                         x, w, c.textPrimary);
    drawCentredLines(dl, QUELVAR_FONT_REGULAR, 13,
                     listening ? "Speak naturally in any language \xE2\x80\x94 your words are being processed."
                               : "Converting speech via high-accuracy model and pasting to cursor...",
                     cx, std::max(cy + px(40), titleBottom), x, w, c.textMuted);
}

// The idle canvas: the microphone, what to do, the feature chips.
void drawIdle(ImDrawList* dl, const AppColors& c, float x, float w, float cy) {
    using namespace ui;
    const float cx = x + w / 2;
    dl->AddCircleFilled(ImVec2(cx, cy - px(56)), px(32), col(c.surfaceMuted), 48);
    drawIcon(dl, icon::micNone, 30, ImVec2(cx, cy - px(56)), col(c.textSecondary));
    const float titleBottom =
        drawCentredLines(dl, QUELVAR_FONT_SEMIBOLD, 17, "Ready to Dictate", cx, cy - px(8), x, w, c.textPrimary);
    const float textBottom =
        drawCentredLines(dl, QUELVAR_FONT_REGULAR, 13,
                         "Hold Caps Lock or press F8 anywhere in Windows. Your spoken words will be typed directly "
                         "into your active window.",
                         cx, std::max(cy + px(20), titleBottom), x, w, c.textMuted);
    const std::vector<Chip> features = {{icon::flash, "3.5x Faster than Typing"},
                                        {icon::translate, "Multi-Language"},
                                        {icon::spellcheck, "Smart Punctuation"}};
    drawChips(dl, features, ImVec2(x, std::max(cy + px(76), textBottom + px(12))), w, true,
              {QUELVAR_FONT_MEDIUM, 12, 28, 8, col(c.surfaceAlt), col(c.accent), col(c.textSecondary)}, "canvas",
              "feature");
}

// The recent list's empty state, centred on (cx, cy).
void drawRecentEmpty(ImDrawList* dl, const AppColors& c, float cx, float cy) {
    using namespace ui;
    dl->AddCircleFilled(ImVec2(cx, cy - px(34)), px(28), col(c.surfaceMuted), 40);
    drawIcon(dl, icon::micNone, 26, ImVec2(cx, cy - px(34)), col(c.textMuted));
    drawCentredLine(dl, "##recent-empty1", QUELVAR_FONT_SEMIBOLD, 15, "Nothing dictated yet", cx, cy + px(8),
                    c.textPrimary);
    drawCentredLine(dl, "##recent-empty2", QUELVAR_FONT_REGULAR, 13, "Double-tap Caps Lock and start speaking.", cx,
                    cy + px(32), c.textMuted);
}

}  // namespace

DashboardView::DashboardView(PageContext context)
    : _context(std::move(context)), _state(stateOptions(_context)), _instance(++g_visits) {}

DashboardView::~DashboardView() {
    // The engine page stays loaded behind the window while other pages show.
    if (_context.browser && _browserShown) _context.browser->setBounds({}, false);
}

void DashboardView::_placeBrowser(float x, float y, float w, float h, bool visible) {
    if (!_context.browser) return;
    if (!visible && !_browserShown) return;
    _context.browser->setBounds({int(std::lround(x)), int(std::lround(y)), int(std::lround(w)), int(std::lround(h))},
                                visible);
    _browserShown = visible;
}

void DashboardView::draw(const AppColors& c, const PageArea& area) {
    using namespace ui;
    const float padX = px(layout::kPageMargin);
    ImGui::SetCursorScreenPos(ImVec2(area.x, area.y));
    const std::string id = "##dashboard-" + std::to_string(_instance);
    ImGui::BeginChild(id.c_str(), ImVec2(area.width, area.height), ImGuiChildFlags_NavFlattened, ImGuiWindowFlags_NoBackground);
    const float scrollY = ImGui::GetScrollY();
    const float x = area.x + padX, w = area.width - 2 * padX;
    const float top = area.y + px(kPageTop) - scrollY;
    const float gap = px(kCardGap);
    float y = top;
    y += _drawHero(c, x, y, w) + gap;
    if (w >= px(kSideBySideWidth)) {
        const float voiceW = std::floor((w - gap) * 16.0f / 26.0f);
        const float h = _drawVoiceCard(c, x, y, voiceW, px(kVoiceCardHeight));
        _drawRecent(c, x + voiceW + gap, y, w - voiceW - gap, h);
        y += h;
    } else {
        y += _drawVoiceCard(c, x, y, w, px(kVoiceCardHeight)) + gap;
        y += _drawRecent(c, x, y, w, px(kRecentStackedHeight));
    }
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
    _drawHeroMic(c, x + px(kHeroPadding + kMicRadius), y + px(kHeroRowHeight) / 2, rec);

    // Title, subtitle and the key hints, right of the microphone and left of
    // the tiles when they stand beside it.
    const float tx = x + px(kHeroPadding + 2 * kMicRadius + kHeroPadding);
    const float right = b.x - px(kHeroPadding);
    const float textRoom = hero.tilesBelow ? right - tx : right - hero.tilesW - px(kHeroPadding) - tx;
    const KeyHints hints = keyHints(HotkeyService::triggerMode(), rec);
    const std::string title = heroTitle(rec);
    const ImVec2 t0(tx, y + px(kHeroTitleTop));
    const ImVec2 ts0 = drawFitText(dl, QUELVAR_FONT_BOLD, 22, t0, col(c.textPrimary), title, textRoom);
    probeCardItem("hero", "title", t0, ImVec2(t0.x + ts0.x, t0.y + ts0.y));
    accessText("##hero-title", title, t0, ImVec2(t0.x + ts0.x, t0.y + ts0.y));
    const ImVec2 s0(tx, y + px(kHeroSubtitleTop));
    const ImVec2 ts1 = drawFitText(dl, QUELVAR_FONT_REGULAR, 13, s0, col(c.textMuted), hints.subtitle, textRoom);
    accessText("##hero-subtitle", hints.subtitle, s0, ImVec2(s0.x + ts1.x, s0.y + ts1.y));
    drawKeyHints(dl, c, hints.row, ImVec2(tx, y + px(kHeroHintsTop)), textRoom);

    const TodayFigures today = ctl ? todayFigures(ctl->history(), datetime::nowMicros()) : TodayFigures{};
    const float tilesTop = y + px(hero.tilesBelow ? kTilesBelowTop : kTileTop);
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
    if (hitArea("##hero-mic", a, b, &hovered) && ctl) _pending = ctl->toggleRecording();
    accessItem(QUELVAR_ACCESS_BUTTON, rec ? "Stop dictation" : "Start dictation", 0, "dashboard.mic");
    probeCardItem("hero", "mic", a, b);
    if (rec) glow(dl, mc, r, col(c.accentSoft), px(10), px(4));
    std::uint32_t fill = rec ? c.textPrimary : c.accent;
    if (hovered) fill = mixArgb(fill, rec ? c.textSecondary : c.accentStrong, 0.5f);
    dl->AddCircleFilled(mc, r, col(fill), 64);
    drawIcon(dl, rec ? icon::stop : icon::mic, 32, mc, col(rec ? c.onInverse : 0xFFFFFFFF));
}

float DashboardView::_drawVoiceCard(const AppColors& c, float x, float y, float w, float h) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(x, y), b(x + w, y + h);
    card(dl, a, b, c.inset, c);
    probe("dashboard.voiceCard", a, b);
    const bool ready = _context.isWebviewReady && _context.isWebviewReady();
    const std::optional<std::string> error = _context.webviewError ? _context.webviewError() : std::nullopt;
    const bool devTools = _context.browser && _context.browser->backend() == BrowserBackend::devTools;

    // A failed engine shows its notice and Retry whether or not the engine
    // layer was revealed.
    if (_state.engineHidden() && (ready || !error)) {
        _placeBrowser(x, y, w, h, false);
        _drawCanvas(c, x, y, w, h);
        return h;
    }

    probeCard("voice", a, b);
    // The engine layer, revealed.
    float top = y;
    if (ready) {
        bool hide = false;
        top += _drawEngineBar(c, x, y, w, &hide);
        if (hide) {
            _state._hideEngine();
            _placeBrowser(x, y, w, h, false);
            return h;
        }
    }
    const float cx = x + w / 2;
    const float cy = (top + b.y) / 2;
    if (ready && devTools) {
        _placeBrowser(x, top, w, b.y - top, false);
        _drawDevToolsNote(c, cx, cy);
    } else if (ready) {
        _placeBrowser(x + px(1), top, w - px(2), b.y - top - px(1), true);
    } else if (!error) {
        _placeBrowser(x, y, w, h, false);
        drawConnecting(dl, c, cx, cy);
    } else {
        _placeBrowser(x, y, w, h, false);
        _drawEngineNotice(c, x, w, cy, *error);
    }
    return h;
}

float DashboardView::_drawEngineBar(const AppColors& c, float x, float y, float w, bool* hide) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    DictationController* ctl = _context.controller;
    const float barH = px(kEngineBarHeight);
    const ImVec2 ba(x + px(1), y + px(1)), bb(x + w - px(1), y + barH);
    dl->AddRectFilled(ba, bb, col(c.accentSoft), px(kCardRounding - 1), ImDrawFlags_RoundCornersTop);
    drawIcon(dl, icon::lockOpen, 18, ImVec2(ba.x + px(22), (ba.y + bb.y) / 2), col(c.accentText));
    const std::string name = ctl ? std::string(ctl->engine().displayName()) : std::string("Speech engine");
    // "Hide Engine & Lock" at the right, centred in the bar below its border.
    const float buttonH = px(kEngineBarButton);
    const ImVec2 h1(bb.x - px(12), y + px((kEngineBarHeight - kEngineBarButton) / 2 + 1) + buttonH);
    float btnW = 0;
    *hide = pillButton("##hide-engine", dl, ImVec2(h1.x, h1.y - buttonH), buttonH, icon::lock, "Hide Engine & Lock",
                       c.textPrimary, c.onInverse, 0, &btnW, true);
    const ImVec2 h0(h1.x - btnW, h1.y - buttonH);
    probe("dashboard.hideEngine", h0, h1);
    probeCardItem("voice", "hideEngine", h0, h1);
    const std::string line = name + " Active \xE2\x80\x94 Log in if prompted, then click Hide.";
    accessText("##engine-line", line, ba, bb);
    const float textX = ba.x + px(40);
    drawText(dl, QUELVAR_FONT_MEDIUM, 13, ImVec2(textX, (ba.y + bb.y) / 2 - px(8)), col(c.accentText),
             ellipsize(QUELVAR_FONT_MEDIUM, 13, line, h0.x - px(12) - textX));
    return barH;
}

void DashboardView::_drawDevToolsNote(const AppColors& c, float cx, float cy) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    drawIcon(dl, icon::visibility, 32, ImVec2(cx, cy - px(44)), col(c.textMuted));
    drawCentredLine(dl, "##devtools-1", QUELVAR_FONT_SEMIBOLD, 15, "The speech engine runs in its own browser window.",
                    cx, cy - px(14), c.textPrimary);
    drawCentredLine(dl, "##devtools-2", QUELVAR_FONT_REGULAR, 13,
                    "Sign in there if the service asks, then come back and click Hide.", cx, cy + px(12), c.textMuted);
    const std::string label = "Engine Login / Setup";
    const float bw = pillWidth(label, true);
    const ImVec2 pa(cx - bw / 2, cy + px(44));
    if (pillButton("##bring-front", dl, pa, px(kPillHeight), icon::arrowForward, label, c.accent, 0xFFFFFFFF, 0))
        _context.browser->bringToFront();
    probe("dashboard.bringToFront", pa, ImVec2(pa.x + bw, pa.y + px(kPillHeight)));
}

void DashboardView::_drawEngineNotice(const AppColors& c, float x, float w, float cy, const std::string& error) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = x + w / 2;
    drawIcon(dl, icon::errorOutline, 36, ImVec2(cx, cy - px(60)), col(c.danger));
    const std::string notice = "Notice: " + error;
    const float top = cy - px(30);
    float ly = top;
    for (const auto& l : wrapText(QUELVAR_FONT_MEDIUM, 14, notice, w - px(2 * kNoticeMargin), 4)) {
        const ImVec2 ls = textSize(QUELVAR_FONT_MEDIUM, 14, l);
        drawText(dl, QUELVAR_FONT_MEDIUM, 14, ImVec2(cx - ls.x / 2, ly), col(c.textPrimary), l);
        ly += px(20);
    }
    accessText("##notice", notice, ImVec2(x + px(kNoticeMargin), top), ImVec2(x + w - px(kNoticeMargin), ly));
    const std::string label = "Retry Loading Workspace";
    const float bw = pillWidth(label, true);
    const ImVec2 ra(cx - bw / 2, ly + px(14)), rb(ra.x + bw, ra.y + px(kPillHeight));
    if (pillButton("##retry", dl, ra, px(kPillHeight), icon::refresh, label, c.accent, 0xFFFFFFFF, 0) &&
        _context.onRetry)
        _context.onRetry();
    probe("dashboard.retry", ra, rb);
    probeCardItem("voice", "retry", ra, rb);
    probe("dashboard.notice", ImVec2(x, top), ImVec2(x + w, ly));
}

void DashboardView::_drawCanvas(const AppColors& c, float x, float y, float w, float h) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(x, y), b(x + w, y + h);
    card(dl, a, b, c.surface, c);
    probeCard("canvas", a, b);
    const float headerBottom = y + _drawCanvasHeader(c, x, y, w);
    dl->AddLine(ImVec2(x + px(1), headerBottom), ImVec2(b.x - px(1), headerBottom), col(c.divider), px(1));
    const float footerTop = b.y - px(kCanvasFooterHeight);
    dl->AddLine(ImVec2(x + px(1), footerTop), ImVec2(b.x - px(1), footerTop), col(c.divider), px(1));
    _drawCanvasFooter(c, x, footerTop, w);
    _drawCanvasBody(c, x + px(kCanvasMargin), headerBottom + px(1), w - px(2 * kCanvasMargin), footerTop);
}

float DashboardView::_drawCanvasHeader(const AppColors& c, float x, float y, float w) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    DictationController* ctl = _context.controller;
    const DictationStatus status = ctl ? ctl->status() : DictationStatus::idle;
    const float hx = x + px(kCardInset), hy = y + px(kCanvasHeaderTop);
    const float iconS = px(kCanvasHeaderIcon);
    dl->AddRectFilled(ImVec2(hx, hy), ImVec2(hx + iconS, hy + iconS), col(c.accentSoft), px(10));
    drawIcon(dl, icon::graphicEq, 20, ImVec2(hx + iconS / 2, hy + iconS / 2), col(c.accent));

    // The reveal button at the right.
    const ImVec2 r1(x + w - px(18), hy + px(2) + px(kIconButton)), r0(r1.x - px(kIconButton), hy + px(2));
    bool rh = false;
    if (hitArea("##reveal", r0, r1, &rh)) _state._revealEngine();
    tooltip("Reveal Speech Engine Webview (Login/Setup)");
    accessItem(QUELVAR_ACCESS_BUTTON, "Reveal Speech Engine Webview (Login/Setup)", 0, "dashboard.reveal");
    if (rh) dl->AddRectFilled(r0, r1, col(c.surfaceMuted), px(8));
    drawIcon(dl, icon::visibility, 18, ImVec2((r0.x + r1.x) / 2, (r0.y + r1.y) / 2), col(c.textSecondary));

    // The title and subtitle; the status chip beside them where both fit,
    // below them otherwise.
    const bool engineReady = _context.isWebviewReady && _context.isWebviewReady();
    const bool engineFailed = _context.webviewError && _context.webviewError().has_value();
    const StatusChip chip = statusChip(status, _context.isWebviewReady ? engineStateOf(engineReady, engineFailed)
                                                                       : EngineState::ready);
    const std::uint32_t tone = toneColor(c, chip.tone);
    const ImVec2 cs = textSize(QUELVAR_FONT_SEMIBOLD, 12, chip.label);
    const float chipW = cs.x + px(34);
    const char* title = "Live Voice Canvas";
    const char* subtitle = "Real-time speech transcription & quick pad";
    const float textX = hx + iconS + px(12);
    const float room = r0.x - px(kButtonGap) - textX;
    const layout::HeaderFit fit =
        layout::fitHeader(textSize(QUELVAR_FONT_SEMIBOLD, 16, title).x, chipW, room, px(12));
    const float textRoom = fit.actionBelow ? room : room - px(12) - chipW;
    const ImVec2 t0(textX, hy - px(1)), s0(textX, hy + px(21));
    const ImVec2 ts1 = drawFitText(dl, QUELVAR_FONT_SEMIBOLD, 16, t0, col(c.textPrimary), title, textRoom);
    const ImVec2 ts2 = drawFitText(dl, QUELVAR_FONT_REGULAR, 12, s0, col(c.textMuted), subtitle, textRoom);
    probeCardItem("canvas", "heading", t0, ImVec2(textX + std::max(ts1.x, ts2.x), s0.y + ts2.y));
    probeCardItem("canvas", "reveal", r0, r1);
    accessText("##canvas-title", title, t0, ImVec2(t0.x + ts1.x, t0.y + ts1.y));
    accessText("##canvas-subtitle", subtitle, s0, ImVec2(s0.x + ts2.x, s0.y + ts2.y));
    const ImVec2 c1 = fit.actionBelow ? ImVec2(textX + chipW, hy + px(68)) : ImVec2(r0.x - px(kButtonGap), hy + px(31));
    const ImVec2 c0(c1.x - chipW, c1.y - px(kChipHeight));
    dl->AddRectFilled(c0, c1, col((tone & 0x00FFFFFF) | 0x1F000000), (c1.y - c0.y) / 2);
    dl->AddCircleFilled(ImVec2(c0.x + px(13), (c0.y + c1.y) / 2), px(4), col(tone), 16);
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 12, ImVec2(c0.x + px(23), (c0.y + c1.y - cs.y) / 2), col(tone), chip.label);
    accessText("##chip", chip.label, c0, c1, accessOn() ? "dashboard.chip " + chip.label : std::string());
    probeCardItem("canvas", "chip", c0, c1);
    return fit.actionBelow ? c1.y + px(14) - y : px(kCanvasHeaderHeight);
}

void DashboardView::_drawCanvasFooter(const AppColors& c, float x, float top, float w) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float right = x + w;
    const float fy = top + px(kCanvasFooterTop);
    const float selectorRight = _drawEngineSelector(c, x + px(20), fy);

    // The reload button beside the selector.
    const ImVec2 l0(selectorRight + px(8), fy), l1(l0.x + px(kPillHeight), fy + px(kPillHeight));
    bool lh = false;
    if (hitArea("##reload", l0, l1, &lh)) _pending = _state._handleReloadVoiceCanvas();
    tooltip("Reload Voice Canvas (Reset engine page)");
    accessItem(QUELVAR_ACCESS_BUTTON, "Reload Voice Canvas (Reset engine page)", 0, "dashboard.reload");
    probeCardItem("canvas", "reload", l0, l1);
    dl->AddRectFilled(l0, l1, col(lh ? c.surfaceMuted : c.surfaceAlt), px(10));
    dl->AddRect(l0, l1, col(c.border), px(10), 0, px(1));
    if (_state.isReloading()) spinner(dl, ImVec2((l0.x + l1.x) / 2, (l0.y + l1.y) / 2), px(8), col(c.accent), px(2));
    else drawIcon(dl, icon::refresh, 18, ImVec2((l0.x + l1.x) / 2, (l0.y + l1.y) / 2), col(c.textSecondary));

    // "Engine Login / Setup ▾" at the right, the triangle drawn from the icon font.
    const std::string link = "Engine Login / Setup";
    const ImVec2 ls = textSize(QUELVAR_FONT_SEMIBOLD, 13, link);
    const ImVec2 k0(right - px(36) - ls.x, fy + px(8)), k1(right - px(16), fy + px(28));
    bool kh = false;
    if (hitArea("##engine-setup", k0, k1, &kh)) {
        _state._revealEngine();
        if (_context.browser && _context.browser->backend() == BrowserBackend::devTools &&
            _context.isWebviewReady && _context.isWebviewReady())
            _context.browser->bringToFront();
    }
    accessItem(QUELVAR_ACCESS_BUTTON, link, 0, "dashboard.engineSetup");
    probeCardItem("canvas", "engineSetup", k0, k1);

    // Between the reload button and the link: which backend runs the page.
    if (_context.browser) {
        const std::string label = browserBackendLabel(_context.browser->backend());
        const float room = k0.x - px(16) - (l1.x + px(16));
        if (room > px(40)) {
            const std::string shown = ellipsize(QUELVAR_FONT_MEDIUM, 11, label, room);
            const ImVec2 s = textSize(QUELVAR_FONT_MEDIUM, 11, shown);
            const ImVec2 t0((l1.x + k0.x - s.x) / 2, (l0.y + l1.y - s.y) / 2);
            drawText(dl, QUELVAR_FONT_MEDIUM, 11, t0, col(c.textMuted), shown);
            accessText("##backend", label, t0, ImVec2(t0.x + s.x, t0.y + s.y),
                       accessOn() ? "dashboard.backend " + label : std::string());
            probeCardItem("canvas", "backend", t0, ImVec2(t0.x + s.x, t0.y + s.y));
        }
    }
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(k0.x, (k0.y + k1.y - ls.y) / 2), col(kh ? c.accentStrong : c.accent),
             link);
    drawIcon(dl, icon::arrowDropDown, 18, ImVec2(k1.x - px(9), (k0.y + k1.y) / 2), col(kh ? c.accentStrong : c.accent));
}

float DashboardView::_drawEngineSelector(const AppColors& c, float x, float y) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    DictationController* ctl = _context.controller;
    const SpeechEngine engine = ctl ? ctl->engine() : SpeechEngine::duckAi;
    const std::string name(engine.displayName());
    const ImVec2 ns = textSize(QUELVAR_FONT_SEMIBOLD, 13, name);
    const ImVec2 badgeS = textSize(QUELVAR_FONT_MEDIUM, 11, kMultiLanguage);
    const ImVec2 e0(x, y), e1(e0.x + ns.x + badgeS.x + px(80), y + px(kPillHeight));
    bool eh = false;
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
             kMultiLanguage);
    drawIcon(dl, icon::arrowDown, 18, ImVec2(e1.x - px(16), (e0.y + e1.y) / 2), col(c.textMuted));
    _drawEngineList(c, engine, popupId, x, y - px(8));
    return e1.x;
}

void DashboardView::_drawEngineList(const AppColors& c, const SpeechEngine& current, const std::string& popupId,
                                    float x, float bottom) {
    using namespace ui;
    const ImVec2 badgeS = textSize(QUELVAR_FONT_MEDIUM, 11, kMultiLanguage);
    ImGui::SetNextWindowPos(ImVec2(x, bottom), ImGuiCond_Always, ImVec2(0, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(6), px(6)));
    if (ImGui::BeginPopup(popupId.c_str())) {
        ImDrawList* pdl = ImGui::GetWindowDrawList();
        const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
        accessBegin("##engines", QUELVAR_ACCESS_LIST, "Speech engine", wp, ImVec2(wp.x + ws.x, wp.y + ws.y));
        for (const SpeechEngine& e : SpeechEngine::values()) {
            const bool selected = e == current;
            const std::string en(e.displayName());
            const ImVec2 p0 = ImGui::GetCursorScreenPos();
            const ImVec2 p1(p0.x + px(kEngineListWidth), p0.y + px(kEngineRowHeight));
            bool ph = false;
            const std::string eid = "##engine-" + std::string(e.id());
            if (hitArea(eid.c_str(), p0, p1, &ph)) {
                _pending = _state._onEngineSelected(e);
                ImGui::CloseCurrentPopup();
            }
            accessItem(QUELVAR_ACCESS_LIST_ITEM, en, selected ? QUELVAR_ACCESS_SELECTED : 0,
                       "dashboard.engine." + std::string(e.id()));
            if (selected || ph) pdl->AddRectFilled(p0, p1, col(selected ? c.accentSoft : c.surfaceAlt), px(8));
            drawIcon(pdl, selected ? icon::checkCircle : icon::radioOff, 18, ImVec2(p0.x + px(20), (p0.y + p1.y) / 2),
                     col(selected ? c.accent : c.textMuted));
            const int weight = selected ? QUELVAR_FONT_BOLD : QUELVAR_FONT_MEDIUM;
            const ImVec2 es = textSize(weight, 13, en);
            drawText(pdl, weight, 13, ImVec2(p0.x + px(38), (p0.y + p1.y - es.y) / 2), col(c.textPrimary), en);
            const ImVec2 q0(p1.x - badgeS.x - px(22), p0.y + px(11)), q1(p1.x - px(10), p1.y - px(11));
            pdl->AddRectFilled(q0, q1, col(c.infoSoft), px(6));
            drawText(pdl, QUELVAR_FONT_MEDIUM, 11, ImVec2(q0.x + px(6), (q0.y + q1.y - badgeS.y) / 2), col(c.info),
                     kMultiLanguage);
            ImGui::SetCursorScreenPos(ImVec2(p0.x, p1.y + px(2)));
        }
        ImGui::Dummy(ImVec2(px(kEngineListWidth), 0));
        accessEnd();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();
}

void DashboardView::_drawCanvasBody(const AppColors& c, float x, float top, float w, float bottom) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    DictationController* ctl = _context.controller;
    const DictationStatus status = ctl ? ctl->status() : DictationStatus::idle;
    const float cy = (top + bottom) / 2;
    const std::string last = ctl ? ctl->lastTranscribedText() : std::string();
    switch (canvasBody(status, last, ctl ? ctl->microphoneProblem() : std::nullopt)) {
    case CanvasBody::microphone: _drawMicrophoneNotice(c, x, w, cy, *ctl->microphoneProblem()); break;
    case CanvasBody::listening: drawWorking(dl, c, x, w, cy, true); break;
    case CanvasBody::transcribing: drawWorking(dl, c, x, w, cy, false); break;
    case CanvasBody::pad: _drawPad(c, x, top, w, bottom, std::string(quelvar::text::trimSpace(last))); break;
    case CanvasBody::idle: drawIdle(dl, c, x, w, cy); break;
    }
}

void DashboardView::_drawMicrophoneNotice(const AppColors& c, float x, float w, float cy, const std::string& problem) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = x + w / 2;
    const MicrophoneNotice notice = microphoneNotice(problem);
    dl->AddCircleFilled(ImVec2(cx, cy - px(70)), px(30), col(c.dangerSoft), 48);
    drawIcon(dl, icon::micOff, 28, ImVec2(cx, cy - px(70)), col(c.danger));
    const float titleBottom =
        drawCentredLines(dl, QUELVAR_FONT_SEMIBOLD, 16, notice.title, cx, cy - px(28), x, w, c.textPrimary);
    const float bodyBottom =
        drawCentredLines(dl, QUELVAR_FONT_REGULAR, 13, notice.body, cx, std::max(cy, titleBottom), x, w, c.textMuted);
    // "Open Microphone Settings" and "Dismiss", centred as one row.
    const std::string open = "Open Microphone Settings", dismiss = "Dismiss";
    const float ow = pillWidth(open, true), dw = pillWidth(dismiss, false);
    const float pillH = px(kPillHeight);
    const ImVec2 o0(cx - (ow + px(kButtonGap) + dw) / 2, std::max(cy + px(64), bodyBottom + px(kButtonGap)));
    if (pillButton("##mic-settings", dl, o0, pillH, icon::settings, open, c.accent, 0xFFFFFFFF, 0))
        _state._openMicrophoneSettings();
    probe("dashboard.microphoneSettings", o0, ImVec2(o0.x + ow, o0.y + pillH));
    const ImVec2 d0(o0.x + ow + px(kButtonGap), o0.y);
    if (pillButton("##mic-dismiss", dl, d0, pillH, 0, dismiss, c.surface, c.textSecondary, c.border))
        _state._dismissMicrophoneProblem();
    probe("dashboard.microphoneDismiss", d0, ImVec2(d0.x + dw, d0.y + pillH));
    probe("dashboard.microphoneNotice", ImVec2(x, cy - px(100)), ImVec2(x + w, o0.y + pillH));
}

void DashboardView::_drawPad(const AppColors& c, float x, float top, float w, float bottom, const std::string& text) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float right = x + w;
    // The title and the word count's badge.
    const float py = top + px(18);
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 14, ImVec2(x, py), col(c.textPrimary), "Latest Dictation Pad");
    accessText("##pad-title", "Latest Dictation Pad", ImVec2(x, py), ImVec2(right, py + px(20)));
    const std::string badge = padBadge(text);
    const ImVec2 bs = textSize(QUELVAR_FONT_MEDIUM, 11, badge);
    const ImVec2 g0(right - bs.x - px(16), py - px(2)), g1(right, py + px(20));
    dl->AddRectFilled(g0, g1, col(c.surfaceMuted), px(6));
    drawText(dl, QUELVAR_FONT_MEDIUM, 11, ImVec2(g0.x + px(8), (g0.y + g1.y - bs.y) / 2), col(c.textSecondary), badge);

    // The text, selectable, in a scrolling box above the buttons.
    const float by = bottom - px(50);
    const ImVec2 t0(x, py + px(32)), t1(right, by - px(14));
    accessText("##pad-text", text, t0, t1);
    dl->AddRectFilled(t0, t1, col(c.surfaceAlt), px(12));
    dl->AddRect(t0, t1, col(c.border), px(12), 0, px(1));
    ImGui::SetCursorScreenPos(ImVec2(t0.x + px(14), t0.y + px(10)));
    const std::string padId = "##pad-" + std::to_string(_instance);
    ImGui::BeginChild(padId.c_str(), ImVec2(t1.x - t0.x - px(20), t1.y - t0.y - px(20)), ImGuiChildFlags_NavFlattened,
                      ImGuiWindowFlags_NoBackground);
    const float tw = t1.x - t0.x - px(40);
    const auto lines = wrapLines(QUELVAR_FONT_REGULAR, 15, text, tw);
    const float th = selectableText("pad", QUELVAR_FONT_REGULAR, 15, text, lines, ImGui::GetCursorScreenPos(), tw,
                                    col(c.textPrimary), col((c.accent & 0x00FFFFFF) | 0x4D000000));
    ImGui::Dummy(ImVec2(tw, th));
    ImGui::EndChild();

    // "Copy to Clipboard" at the right, "Clear View" left of it.
    const float pillH = px(kPillHeight);
    const bool copied = _state.padCopied();
    float cw = 0;
    if (pillButton("##pad-copy", dl, ImVec2(right, by), pillH, copied ? icon::check : icon::copy,
                   copied ? "Copied!" : "Copy to Clipboard", copied ? c.success : c.accent, 0xFFFFFFFF, 0, &cw, true))
        _state._copyPadText(text);
    probe("dashboard.padCopy", ImVec2(right - cw, by), ImVec2(right, by + pillH));
    const float clearRight = right - cw - px(kButtonGap);
    float clw = 0;
    if (pillButton("##pad-clear", dl, ImVec2(clearRight, by), pillH, 0, "Clear View", c.surface, c.textSecondary,
                   c.border, &clw, true))
        _state._clearPad();
    probe("dashboard.padClear", ImVec2(clearRight - clw, by), ImVec2(clearRight, by + pillH));
}

float DashboardView::_drawRecent(const AppColors& c, float x, float y, float w, float h) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(x, y), b(x + w, y + h);
    card(dl, a, b, c.surface, c);
    probeCard("recent", a, b);
    DictationController* ctl = _context.controller;
    static const std::vector<DictationItem> kNone;
    const std::vector<DictationItem>& history = ctl ? ctl->history() : kNone;
    const float listTop = y + _drawRecentHeader(c, x, y, w, history.size());
    dl->AddLine(ImVec2(x + px(1), listTop), ImVec2(b.x - px(1), listTop), col(c.divider), px(1));
    if (history.empty()) drawRecentEmpty(dl, c, x + w / 2, (listTop + b.y) / 2);
    else _drawRecentList(c, x, listTop, w, b.y, history);
    return h;
}

float DashboardView::_drawRecentHeader(const AppColors& c, float x, float y, float w, size_t count) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The title with its count, "View all" at the right, or below them when
    // the card is too narrow for both.
    const float left = x + px(kCardInset), right = x + w - px(20);
    const float hy = y + px(kRecentHeaderTop), rowH = px(kRecentHeadingHeight);
    const char* title = "Recent dictations";
    const std::string n = std::to_string(count);
    const ImVec2 ns = textSize(QUELVAR_FONT_BOLD, 11, n);
    const float badgeW = ns.x + px(14);
    const char* va = "View all";
    const ImVec2 vs = textSize(QUELVAR_FONT_SEMIBOLD, 13, va);
    const float actionW = vs.x + px(22);
    const float fullTitleW = textSize(QUELVAR_FONT_SEMIBOLD, 16, title).x;
    const layout::HeaderFit fit = layout::fitHeader(fullTitleW + px(8) + badgeW, actionW, right - left, px(16));
    const ImVec2 tsz = drawFitText(dl, QUELVAR_FONT_SEMIBOLD, 16, ImVec2(left, hy), col(c.textPrimary), title,
                                   fit.titleWidth - px(8) - badgeW);
    const ImVec2 n0(left + tsz.x + px(8), hy + px(1)), n1(n0.x + badgeW, hy + rowH + px(1));
    dl->AddRectFilled(n0, n1, col(c.surfaceMuted), px(10));
    drawText(dl, QUELVAR_FONT_BOLD, 11, ImVec2(n0.x + px(7), (n0.y + n1.y - ns.y) / 2), col(c.textSecondary), n);
    accessText("##recent-title", accessOn() ? std::string(title) + ", " + n : std::string(), ImVec2(left, hy), n1);
    probe(accessOn() ? "dashboard.recentCount " + n : std::string(), n0, n1);
    probeCardItem("recent", "heading", ImVec2(left, hy), n1);
    const ImVec2 v1 = fit.actionBelow ? ImVec2(left + actionW, hy + 2 * rowH + px(kRecentHeaderGap))
                                      : ImVec2(right, hy + rowH);
    const ImVec2 v0(v1.x - actionW, v1.y - rowH);
    bool vh = false;
    if (hitArea("##view-all", v0, v1, &vh) && _context.onViewAll) _context.onViewAll();
    accessItem(QUELVAR_ACCESS_BUTTON, va, 0, "dashboard.viewAll");
    probeCardItem("recent", "viewAll", v0, v1);
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(v0.x, (v0.y + v1.y - vs.y) / 2), col(vh ? c.accentStrong : c.accent),
             va);
    drawIcon(dl, icon::arrowForward, 15, ImVec2(v1.x - px(8), (v0.y + v1.y) / 2), col(vh ? c.accentStrong : c.accent));
    return fit.actionBelow ? v1.y + px(14) - y : px(kRecentHeaderHeight);
}

void DashboardView::_drawRecentList(const AppColors& c, float x, float top, float w, float bottom,
                                    const std::vector<DictationItem>& history) {
    using namespace ui;
    ImGui::SetCursorScreenPos(ImVec2(x + px(1), top + px(1)));
    const std::string id = "##recent-" + std::to_string(_instance);
    ImGui::BeginChild(id.c_str(), ImVec2(w - px(2), bottom - top - px(14)), ImGuiChildFlags_NavFlattened,
                      ImGuiWindowFlags_NoBackground);
    ImDrawList* ldl = ImGui::GetWindowDrawList();
    accessBegin("##list", QUELVAR_ACCESS_LIST, "Recent dictations", ImVec2(x + px(1), top + px(1)),
                ImVec2(x + w - px(1), bottom - px(13)), QUELVAR_ACCESS_SCROLLABLE);
    const float ry0 = ImGui::GetCursorScreenPos().y;
    float ry = ry0;
    const size_t rows = std::min(history.size(), DashboardViewState::kRecentRows);
    const DictationItem* toCopy = nullptr;
    for (size_t i = 0; i < rows; ++i) {
        bool copy = false;
        ry += _drawRecentRow(c, history[i], i, x, ry, w, &copy);
        if (copy) toCopy = &history[i];
        if (i + 1 < rows)
            ldl->AddLine(ImVec2(x + px(kCardInset), ry), ImVec2(x + w - px(kCardInset), ry), col(c.divider), px(1));
    }
    ImGui::SetCursorScreenPos(ImVec2(x, ry0));
    ImGui::Dummy(ImVec2(w - px(20), ry - ry0));
    accessEnd();
    ImGui::EndChild();
    if (toCopy) _state._copyItem(*toCopy);
}

float DashboardView::_drawRecentRow(const AppColors& c, const DictationItem& item, size_t index, float x, float y,
                                    float w, bool* copy) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float left = x + px(kCardInset), right = x + w;
    const float pad = px(kRecentRowPadding), lh = px(kRecentLineHeight);
    // The text (two lines at most), the time under it, the copy button at the right.
    const float textW = w - px(kCardInset + 60);
    const auto lines = wrapText(QUELVAR_FONT_REGULAR, 14, item.text(), textW, kRecentMaxLines);
    const float textH = lh * float(lines.size());
    const float timeH = px(18);
    const float rowH = pad + textH + px(6) + timeH + pad;
    float ly = y + pad;
    ImGui::PushID(int(index));
    const std::string when = accessOn() ? formatTimeOfDay(item.timestamp()) : std::string();
    accessBegin("##row", QUELVAR_ACCESS_LIST_ITEM, accessOn() ? "Dictation from " + when : std::string(), ImVec2(x, y),
                ImVec2(right, y + rowH));
    accessText("##text", item.text(), ImVec2(left, ly), ImVec2(left + textW, ly + textH));
    for (const auto& l : lines) {
        drawText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(left, ly), col(c.textPrimary), l);
        ly += lh;
    }
    ly += px(6);
    drawIcon(dl, icon::schedule, 13, ImVec2(left + px(6), ly + px(8)), col(c.textMuted));
    drawText(dl, QUELVAR_FONT_MEDIUM, 12, ImVec2(left + px(18), ly + px(1)), col(c.textMuted),
             formatTimeOfDay(item.timestamp()));
    const bool copied = _state.copied(item.id());
    const ImVec2 k1(right - px(18), y + pad + px(kIconButton)), k0(k1.x - px(kIconButton), y + pad);
    bool kh = false;
    if (hitArea("##copy", k0, k1, &kh)) *copy = true;
    tooltip(copied ? "Copied" : "Copy");
    accessItem(QUELVAR_ACCESS_BUTTON, accessOn() ? "Copy dictation from " + when : std::string(), 0,
               index == 0 ? "dashboard.recent0.copy" : "");
    accessEnd();
    ImGui::PopID();
    if (kh) dl->AddRectFilled(k0, k1, col(c.surfaceMuted), px(8));
    drawIcon(dl, copied ? icon::check : icon::copy, 17, ImVec2((k0.x + k1.x) / 2, (k0.y + k1.y) / 2),
             col(copied ? c.success : c.textMuted));
    return rowH;
}

}  // namespace quelvar
