/*
 * Draws the voice card, which shows either the dictation canvas or the revealed engine layer.
 * _drawVoiceCard chooses from the hidden flag and the engine's state, and each of its paths tells
 * _placeBrowser whether the browser shows, because ImGui cannot cover or clip it. The canvas
 * measures its header first, fixes its footer to the bottom and gives the body the rest. Clicks
 * are handled while the widgets are drawn: they change _state or start a task held in _pending,
 * and the following frame shows the result.
 */
#include <algorithm>
#include <vector>

#include "core/unicode_text.h"
#include "views/dashboard_parts.h"
#include "views/dashboard_view.h"
#include "views/dictation_formats.h"

namespace quelvar {

using namespace dashboard_draw;

namespace {

std::uint32_t toneColor(const AppColors& c, ChipTone t) {
    return t == ChipTone::accent ? c.accent : t == ChipTone::info ? c.info : t == ChipTone::danger ? c.danger : c.success;
}

}  // namespace

// The height returned is the one passed in, on every path, so the layout around the card does not
// move when the layer changes.
float DashboardView::_drawVoiceCard(const AppColors& c, float x, float y, float w, float h) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(x, y), b(x + w, y + h);
    card(dl, a, b, c.inset, c);
    probe("dashboard.voiceCard", a, b);
    // Read once, so the layer chosen and the cause shown below come from the same status.
    const EngineStatus& engine = _engineStatus();
    const EngineLayer layer = engineLayer(engine.state);
    const bool page = layer == EngineLayer::page;
    // With this backend the page runs in a browser window of its own, so the card has nothing to
    // place and shows a note instead.
    const bool devTools = _engine.browser && _engine.browser->backend() == BrowserBackend::devTools;

    // A failed engine shows its notice and Retry whether or not the engine
    // layer was revealed.
    if (_state.engineHidden() && layer != EngineLayer::notice) {
        _placeBrowser(x, y, w, h, false);
        _drawCanvas(c, x, y, w, h);
        return h;
    }

    probeCard("voice", a, b);
    // The engine layer, revealed.
    float top = y;
    if (page) {
        bool hide = false;
        // The bar exists only over a running page. Its height moves `top` down, while the
        // connecting message and the notice start from the card's own top.
        top += _drawEngineBar(c, x, y, w, &hide);
        if (hide) {
            _state._hideEngine();
            // Takes the browser away in the same frame as the click. The bar is already drawn, so
            // the canvas follows with the frame _hideEngine asked for.
            _placeBrowser(x, y, w, h, false);
            return h;
        }
    }
    // The messages keep the card's side margins and leave room at its edges.
    const float mx = x + px(kNoticeMargin), mw = w - px(2 * kNoticeMargin);
    const float mTop = top + px(kCanvasMargin), mBottom = b.y - px(kCanvasMargin);
    if (page && devTools) {
        _placeBrowser(x, top, w, b.y - top, false);
        _drawDevToolsNote(c, mx, mw, mTop, mBottom);
    } else if (page) {
        // Leaves one pixel at the sides and the bottom so that the browser does not cover the
        // card's border: at scale 1, a card 600 wide gets a browser 598 wide.
        _placeBrowser(x + px(1), top, w - px(2), b.y - top - px(1), true);
    } else if (layer == EngineLayer::connecting) {
        _placeBrowser(x, y, w, h, false);
        drawConnecting(dl, c, mx, mw, mTop, mBottom);
    } else {
        _placeBrowser(x, y, w, h, false);
        _drawEngineNotice(c, mx, mw, mTop, mBottom, engine.cause);
    }
    return h;
}

float DashboardView::_drawEngineBar(const AppColors& c, float x, float y, float w, bool* hide) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    DictationController* ctl = _context.controller;
    const float barH = px(kEngineBarHeight);
    const ImVec2 ba(x + px(1), y + px(1)), bb(x + w - px(1), y + barH);
    // The fill lies one pixel inside the card's border, so its corner radius is one smaller, and
    // only the top corners are rounded because the page continues below.
    dl->AddRectFilled(ba, bb, col(c.accentSoft), px(kCardRounding - 1), ImDrawFlags_RoundCornersTop);
    drawIcon(dl, icon::lockOpen, 18, ImVec2(ba.x + px(22), (ba.y + bb.y) / 2), col(c.accentText));
    const std::string name = ctl ? std::string(ctl->engine().displayName()) : std::string("Speech engine");
    // "Hide Engine & Lock" at the right, centred in the bar below its border.
    const float buttonH = px(kEngineBarButton);
    const ImVec2 h1(bb.x - px(12), y + px((kEngineBarHeight - kEngineBarButton) / 2 + 1) + buttonH);
    // pillButton writes the width here, since it depends on the label. The button's left edge, and
    // with it the end of the text, can only be known afterwards.
    float btnW = 0;
    *hide = pillButton("##hide-engine", dl, ImVec2(h1.x, h1.y - buttonH), buttonH, icon::lock, "Hide Engine & Lock",
                       c.textPrimary, c.onInverse, 0, &btnW, true);
    const ImVec2 h0(h1.x - btnW, h1.y - buttonH);
    probe("dashboard.hideEngine", h0, h1);
    probeCardItem("voice", "hideEngine", h0, h1);
    const std::string line = name + " Active \xE2\x80\x94 Log in if prompted, then click Hide.";
    // The accessible text is the full line; the drawn one is shortened to stop 12 pixels before
    // the button.
    accessText("##engine-line", line, ba, bb);
    const float textX = ba.x + px(40);
    drawText(dl, QUELVAR_FONT_MEDIUM, 13, ImVec2(textX, (ba.y + bb.y) / 2 - px(8)), col(c.accentText),
             ellipsize(QUELVAR_FONT_MEDIUM, 13, line, h0.x - px(12) - textX));
    return barH;
}

void DashboardView::_drawCanvas(const AppColors& c, float x, float y, float w, float h) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 a(x, y), b(x + w, y + h);
    card(dl, a, b, c.surface, c);
    probeCard("canvas", a, b);
    // The header grows when the status chip moves under the title, so its height must be known
    // before the divider and the body are placed.
    const float headerBottom = y + _drawCanvasHeader(c, x, y, w);
    dl->AddLine(ImVec2(x + px(1), headerBottom), ImVec2(b.x - px(1), headerBottom), col(c.divider), px(1));
    const float footerTop = b.y - px(kCanvasFooterHeight);
    dl->AddLine(ImVec2(x + px(1), footerTop), ImVec2(b.x - px(1), footerTop), col(c.divider), px(1));
    _drawCanvasFooter(c, x, footerTop, w);
    // The body starts below the divider's pixel and ends at the footer, so a taller header takes
    // its room from the body.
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
    // Only the flag changes here. The canvas is drawn to its end in this frame, and _drawVoiceCard
    // picks the engine layer in the next.
    if (hitArea("##reveal", r0, r1, &rh)) _state._revealEngine();
    tooltip("Reveal Speech Engine Webview (Login/Setup)");
    accessItem(QUELVAR_ACCESS_BUTTON, "Reveal Speech Engine Webview (Login/Setup)", 0, "dashboard.reveal");
    // Painted after the hit test, which tells whether the pointer is over the button, and before
    // the icon, which must lie on top.
    if (rh) dl->AddRectFilled(r0, r1, col(c.surfaceMuted), px(8));
    drawIcon(dl, icon::visibility, 18, ImVec2((r0.x + r1.x) / 2, (r0.y + r1.y) / 2), col(c.textSecondary));

    // The title and subtitle; the status chip beside them where both fit,
    // below them otherwise.
    const StatusChip chip = statusChip(status, _engineState());
    const std::uint32_t tone = toneColor(c, chip.tone);
    const ImVec2 cs = textSize(QUELVAR_FONT_SEMIBOLD, 12, chip.label);
    // The 34 pixels are 23 before the label, where the dot sits, and 11 after it.
    const float chipW = cs.x + px(34);
    const char* title = "Live Voice Canvas";
    const char* subtitle = "Real-time speech transcription & quick pad";
    const float textX = hx + iconS + px(12);
    const float room = r0.x - px(kButtonGap) - textX;
    // The title's natural width decides alone whether the chip fits beside it. The subtitle is not
    // asked; it is fitted into whatever room is left.
    const layout::HeaderFit fit =
        layout::fitHeader(textSize(QUELVAR_FONT_SEMIBOLD, 16, title).x, chipW, room, px(12));
    // With a room of 300 and a chip of 100 at scale 1, the text gets 188 beside the chip, or all
    // 300 when the chip goes below.
    const float textRoom = fit.actionBelow ? room : room - px(12) - chipW;
    const ImVec2 t0(textX, hy - px(1)), s0(textX, hy + px(21));
    const ImVec2 ts1 = drawFitText(dl, QUELVAR_FONT_SEMIBOLD, 16, t0, col(c.textPrimary), title, textRoom);
    const ImVec2 ts2 = drawFitText(dl, QUELVAR_FONT_REGULAR, 12, s0, col(c.textMuted), subtitle, textRoom);
    probeCardItem("canvas", "heading", t0, ImVec2(textX + std::max(ts1.x, ts2.x), s0.y + ts2.y));
    probeCardItem("canvas", "reveal", r0, r1);
    accessText("##canvas-title", title, t0, ImVec2(t0.x + ts1.x, t0.y + ts1.y));
    accessText("##canvas-subtitle", subtitle, s0, ImVec2(s0.x + ts2.x, s0.y + ts2.y));
    // The chip's bottom right corner: below the text it starts at the text's left edge, and beside
    // it, it ends just before the reveal button.
    const ImVec2 c1 = fit.actionBelow ? ImVec2(textX + chipW, hy + px(68)) : ImVec2(r0.x - px(kButtonGap), hy + px(31));
    const ImVec2 c0(c1.x - chipW, c1.y - px(kChipHeight));
    // Keeps the tone's colour and replaces its alpha with 0x1F, 31 of 255, for a tint of about 12
    // percent. A radius of half the height rounds the ends fully.
    dl->AddRectFilled(c0, c1, col((tone & 0x00FFFFFF) | 0x1F000000), (c1.y - c0.y) / 2);
    dl->AddCircleFilled(ImVec2(c0.x + px(13), (c0.y + c1.y) / 2), px(4), col(tone), 16);
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 12, ImVec2(c0.x + px(23), (c0.y + c1.y - cs.y) / 2), col(tone), chip.label);
    accessText("##chip", chip.label, c0, c1, accessOn() ? "dashboard.chip " + chip.label : std::string());
    probeCardItem("canvas", "chip", c0, c1);
    // With the chip below, the height runs from y to 14 pixels under the chip: at scale 1 that is
    // kCanvasHeaderTop + 68 + 14.
    return fit.actionBelow ? c1.y + px(14) - y : px(kCanvasHeaderHeight);
}

void DashboardView::_drawCanvasFooter(const AppColors& c, float x, float top, float w) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float right = x + w;
    const float fy = top + px(kCanvasFooterTop);
    // Drawn first, because its width follows the engine's name and the reload button is placed
    // from its right edge.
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
    // The link's area is the text plus 20 pixels: the triangle takes the last 18 and 2 separate it
    // from the text.
    const ImVec2 k0(right - px(36) - ls.x, fy + px(8)), k1(right - px(16), fy + px(28));
    bool kh = false;
    if (hitArea("##engine-setup", k0, k1, &kh)) {
        _state._revealEngine();
        // Revealing the layer shows only a note with this backend, so its own window is brought
        // forward too, provided the engine's page is up.
        if (_engine.browser && _engine.browser->backend() == BrowserBackend::devTools &&
            enginePageUp(_engineState()))
            _engine.browser->bringToFront();
    }
    accessItem(QUELVAR_ACCESS_BUTTON, link, 0, "dashboard.engineSetup");
    probeCardItem("canvas", "engineSetup", k0, k1);

    // Between the reload button and the link: which backend runs the page.
    if (_engine.browser) {
        const std::string label = browserBackendLabel(_engine.browser->backend());
        // Keeps 16 pixels clear on both sides. With the reload button ending at 300 and the link
        // starting at 420, 88 remain at scale 1; at 40 or less the label is dropped rather than
        // cut to a few letters.
        const float room = k0.x - px(16) - (l1.x + px(16));
        if (room > px(40)) {
            const std::string shown = ellipsize(QUELVAR_FONT_MEDIUM, 11, label, room);
            const ImVec2 s = textSize(QUELVAR_FONT_MEDIUM, 11, shown);
            const ImVec2 t0((l1.x + k0.x - s.x) / 2, (l0.y + l1.y - s.y) / 2);
            drawText(dl, QUELVAR_FONT_MEDIUM, 11, t0, col(c.textMuted), shown);
            // Gives the full label even when the drawn one was shortened.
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
    // Held by value, so the list below marks the same engine for the whole frame, even if a click
    // in it starts a switch. Without a controller a fixed engine is shown.
    const SpeechEngine engine = ctl ? ctl->engine() : SpeechEngine::duckAi;
    const std::string name(engine.displayName());
    const ImVec2 ns = textSize(QUELVAR_FONT_SEMIBOLD, 13, name);
    const ImVec2 badgeS = textSize(QUELVAR_FONT_MEDIUM, 11, kMultiLanguage);
    // The 80 pixels are 28 before the name, 8 between name and badge, 12 of padding inside the
    // badge, and 32 for the arrow.
    const ImVec2 e0(x, y), e1(e0.x + ns.x + badgeS.x + px(80), y + px(kPillHeight));
    bool eh = false;
    // OpenPopup here and BeginPopup in _drawEngineList must get the same id within the same
    // window, or the list would not open.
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
    // Called every frame, open or not; BeginPopup decides whether anything is drawn. The list ends
    // 8 pixels above the selector.
    _drawEngineList(c, engine, popupId, x, y - px(8));
    return e1.x;
}

void DashboardView::_drawEngineList(const AppColors& c, const SpeechEngine& current, const std::string& popupId,
                                    float x, float bottom) {
    using namespace ui;
    const ImVec2 badgeS = textSize(QUELVAR_FONT_MEDIUM, 11, kMultiLanguage);
    // The pivot (0, 1) makes the given point the popup's bottom left corner, so the list grows
    // upwards whatever its height. It applies to the next window begun, so it must come before
    // BeginPopup.
    ImGui::SetNextWindowPos(ImVec2(x, bottom), ImGuiCond_Always, ImVec2(0, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(px(6), px(6)));
    if (ImGui::BeginPopup(popupId.c_str())) {
        // The popup is a window of its own. Rows drawn into the footer's list would lie underneath
        // it.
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
            // Choosing the current engine closes the list as well; _onEngineSelected then returns
            // without switching.
            if (hitArea(eid.c_str(), p0, p1, &ph)) {
                _pending = _state._onEngineSelected(e);
                ImGui::CloseCurrentPopup();
            }
            accessItem(QUELVAR_ACCESS_LIST_ITEM, en, selected ? QUELVAR_ACCESS_SELECTED : 0,
                       "dashboard.engine." + std::string(e.id()));
            // The row's state is known only after the hit test, and the fill must come before the
            // icon and the texts it lies under.
            if (selected || ph) pdl->AddRectFilled(p0, p1, col(selected ? c.accentSoft : c.surfaceAlt), px(8));
            drawIcon(pdl, selected ? icon::checkCircle : icon::radioOff, 18, ImVec2(p0.x + px(20), (p0.y + p1.y) / 2),
                     col(selected ? c.accent : c.textMuted));
            const int weight = selected ? QUELVAR_FONT_BOLD : QUELVAR_FONT_MEDIUM;
            const ImVec2 es = textSize(weight, 13, en);
            drawText(pdl, weight, 13, ImVec2(p0.x + px(38), (p0.y + p1.y - es.y) / 2), col(c.textPrimary), en);
            // The badge spans from 22 pixels plus its text's width to 10 pixels before the row's
            // end, which leaves 6 on each side of the text.
            const ImVec2 q0(p1.x - badgeS.x - px(22), p0.y + px(11)), q1(p1.x - px(10), p1.y - px(11));
            pdl->AddRectFilled(q0, q1, col(c.infoSoft), px(6));
            drawText(pdl, QUELVAR_FONT_MEDIUM, 11, ImVec2(q0.x + px(6), (q0.y + q1.y - badgeS.y) / 2), col(c.info),
                     kMultiLanguage);
            // Sets the next row 2 pixels below this one, in place of ImGui's own item spacing.
            ImGui::SetCursorScreenPos(ImVec2(p0.x, p1.y + px(2)));
        }
        // Moving the cursor does not enlarge an ImGui window by itself; an item has to follow.
        // This one has no height and fixes the list's width.
        ImGui::Dummy(ImVec2(px(kEngineListWidth), 0));
        accessEnd();
        ImGui::EndPopup();
    }
    // Outside the if, because the style was pushed whether or not the popup is open. EndPopup, by
    // contrast, may be called only after BeginPopup returned true.
    ImGui::PopStyleVar();
}

const EngineStatus& DashboardView::_engineStatus() const {
    // Static because a reference to it is returned; a local would be gone when the caller reads
    // it.
    static const EngineStatus kReady{EngineState::ready, {}};
    return _engine.engineStatus ? _engine.engineStatus() : kReady;
}

void DashboardView::_drawCanvasBody(const AppColors& c, float x, float top, float w, float bottom) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    DictationController* ctl = _context.controller;
    const DictationStatus status = ctl ? ctl->status() : DictationStatus::idle;
    const std::string last = ctl ? ctl->lastTranscribedText() : std::string();
    // The centred messages keep a margin from the header and the footer.
    const float mTop = top + px(kBodyActionGap), mBottom = bottom - px(kBodyActionGap);
    std::optional<DictationCause> failure;
    if (ctl && ctl->lastFailure()) failure = ctl->lastFailure()->cause;
    // The dereferences below rest on canvasBody: it answers `microphone` only for a problem that
    // is set and `failure` only for a cause that is set. Without a controller both are empty, so
    // neither case is reached.
    switch (canvasBody(status, last, ctl ? ctl->microphoneProblem() : std::nullopt, failure)) {
    case CanvasBody::microphone: _drawMicrophoneNotice(c, x, w, mTop, mBottom, *ctl->microphoneProblem()); break;
    case CanvasBody::failure: _drawFailureNotice(c, x, w, mTop, mBottom, *failure); break;
    case CanvasBody::listening: drawWorking(dl, c, x, w, mTop, mBottom, true); break;
    case CanvasBody::transcribing: drawWorking(dl, c, x, w, mTop, mBottom, false); break;
    // The pad gets the trimmed text, so the badge counts and the copy button copies it without the
    // white space around it.
    case CanvasBody::pad: _drawPad(c, x, top, w, bottom, std::string(quelvar::text::trimSpace(last))); break;
    case CanvasBody::idle: drawIdle(dl, c, x, w, mTop, mBottom); break;
    }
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
    // The badge ends at the right edge and is 16 pixels wider than its text, 8 on each side.
    const ImVec2 g0(right - bs.x - px(16), py - px(2)), g1(right, py + px(20));
    dl->AddRectFilled(g0, g1, col(c.surfaceMuted), px(6));
    drawText(dl, QUELVAR_FONT_MEDIUM, 11, ImVec2(g0.x + px(8), (g0.y + g1.y - bs.y) / 2), col(c.textSecondary), badge);

    // The text, selectable, in a scrolling box above the buttons.
    const float by = bottom - px(50);
    // The box takes what the title and the buttons leave: at scale 1, a body 300 high gives 300 -
    // 50 - 64 = 186.
    const ImVec2 t0(x, py + px(32)), t1(right, by - px(14));
    accessText("##pad-text", text, t0, t1);
    dl->AddRectFilled(t0, t1, col(c.surfaceAlt), px(12));
    dl->AddRect(t0, t1, col(c.border), px(12), 0, px(1));
    ImGui::SetCursorScreenPos(ImVec2(t0.x + px(14), t0.y + px(10)));
    const std::string padId = "##pad-" + std::to_string(_instance);
    ImGui::BeginChild(padId.c_str(), ImVec2(t1.x - t0.x - px(20), t1.y - t0.y - px(20)), ImGuiChildFlags_NavFlattened,
                      ImGuiWindowFlags_NoBackground);
    // The child window is 20 pixels narrower than the box and the text 40, which leaves room for
    // the scroll bar: a box of 500 gives a child of 480 and lines of 460.
    const float tw = t1.x - t0.x - px(40);
    // Wrapped with the font, size and width that selectableText gets below; they must stay equal,
    // or the lines would not fit what is drawn.
    const auto lines = wrapLines(QUELVAR_FONT_REGULAR, 15, text, tw);
    // The selection colour is the accent with an alpha of 0x4D, 77 of 255, about 30 percent, so
    // the text stays readable through it.
    const float th = selectableText("pad", QUELVAR_FONT_REGULAR, 15, text, lines, ImGui::GetCursorScreenPos(), tw,
                                    col(c.textPrimary), col((c.accent & 0x00FFFFFF) | 0x4D000000));
    // Reserves the text's height, from which the child window takes its scroll range.
    ImGui::Dummy(ImVec2(tw, th));
    ImGui::EndChild();

    // "Copy to Clipboard" at the right, "Clear View" left of it.
    const float pillH = px(kPillHeight);
    // Read before the button is drawn, so a click changes the label in the next frame, which
    // _copyPadText asks for.
    const bool copied = _state.padCopied();
    float cw = 0;
    if (pillButton("##pad-copy", dl, ImVec2(right, by), pillH, copied ? icon::check : icon::copy,
                   copied ? "Copied!" : "Copy to Clipboard", copied ? c.success : c.accent, 0xFFFFFFFF, 0, &cw, true))
        _state._copyPadText(text);
    probe("dashboard.padCopy", ImVec2(right - cw, by), ImVec2(right, by + pillH));
    // Placed from the copy button's measured width, so "Clear View" shifts when the label changes
    // to "Copied!".
    const float clearRight = right - cw - px(kButtonGap);
    float clw = 0;
    // `text` is the caller's own trimmed copy, so clearing the controller's text here does not
    // pull it away during the drawing.
    if (pillButton("##pad-clear", dl, ImVec2(clearRight, by), pillH, 0, "Clear View", c.surface, c.textSecondary,
                   c.border, &clw, true))
        _state._clearPad();
    probe("dashboard.padClear", ImVec2(clearRight - clw, by), ImVec2(clearRight, by + pillH));
}

}  // namespace quelvar
