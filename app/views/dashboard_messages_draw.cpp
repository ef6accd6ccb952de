// The messages the voice card shows in place of the engine page or in its
// canvas: each a column of measured blocks (a mark, a title, wrapped text,
// buttons or chips) centred in the room it is given.
#include <algorithm>
#include <vector>

#include "views/dashboard_parts.h"
#include "views/dashboard_view.h"

namespace quelvar {

using namespace dashboard_draw;

namespace dashboard_draw {

// "Connecting to Speech Engine..." under a spinner, centred in the room.
void drawConnecting(ImDrawList* dl, const AppColors& c, float x, float w, float top, float bottom) {
    using namespace ui;
    const char* t = "Connecting to Speech Engine...";
    // The text is measured as a single line and isn't wrapped to w, so in a room narrower than the
    // text it runs over both sides equally.
    const ImVec2 ts = textSize(QUELVAR_FONT_MEDIUM, 14, t);
    const float r = px(kConnectingSpinnerRadius);
    // Each pair is a block's height and the gap above it, and the result holds one top per block
    // in the same order. The first block has a gap of 0 because nothing stands over it. The
    // spinner counts with its full diameter: radius 16 gives a block of 32 logical pixels, then a
    // gap of 16 before the text.
    const std::vector<float> tops = layout::stackCentred({{2 * r, 0}, {ts.y, px(kBodyMarkGap)}}, top, bottom);
    const float cx = x + w / 2;
    spinner(dl, ImVec2(cx, tops[0] + r), r, col(c.accent), px(3));
    drawText(dl, QUELVAR_FONT_MEDIUM, 14, ImVec2(cx - ts.x / 2, tops[1]), col(c.textSecondary), t);
    // The reported rectangle takes the wider of the text and the spinner on each side of cx, so it
    // still encloses both if the text is translated to something shorter than the spinner.
    const ImVec2 a(cx - std::max(ts.x / 2, r), tops[0]), b(cx + std::max(ts.x / 2, r), tops[1] + ts.y);
    accessProgress("##connecting", t, "", a, b);
    probeCardItem("voice", "message", a, b);
}

// The canvas while listening (the microphone) or transcribing (a spinner):
// the mark, the title and the text, centred in the room.
void drawWorking(ImDrawList* dl, const AppColors& c, float x, float w, float top, float bottom, bool listening) {
    using namespace ui;
    const float cx = x + w / 2;
    const char* title = listening ? "Listening to your voice..." : "Transcribing voice to text...";
    const char* text = listening ? "Speak naturally in any language \xE2\x80\x94 your words are being processed."
                                 : "Converting speech via high-accuracy model and pasting to cursor...";
    // Both states share one layout and differ in the size of the mark. Listening has radius 34
    // plus a glow of 8, so its block is 2 * (34 + 8) = 84 logical pixels tall; transcribing has
    // radius 22 and no glow, so 44. The title therefore shifts when the state changes, as the
    // stack is centred again.
    const float r = px(listening ? kListeningMarkRadius : kWorkingSpinnerRadius);
    const float glowR = listening ? px(kListeningGlow) : 0;
    // Wrapping happens here, ahead of the layout, since the stack needs the heights. The same
    // CentredLines are drawn below, so what was measured and what is drawn can't differ in their
    // line breaks.
    const CentredLines titleLines = centredLines(QUELVAR_FONT_SEMIBOLD, 16, title, w);
    const CentredLines textLines = centredLines(QUELVAR_FONT_REGULAR, 13, text, w);
    const std::vector<float> tops = layout::stackCentred(
        {{2 * (r + glowR), 0}, {titleLines.height, px(kBodyMarkGap)}, {textLines.height, px(kBodyTextGap)}}, top,
        bottom);
    // The centre lies a glow's width plus a radius under the block's top, which keeps the glow
    // inside the room reserved for it and off whatever is above.
    const ImVec2 mark(cx, tops[0] + glowR + r);
    if (listening) {
        // Painter's order matters: the glow goes down first, the disc covers its middle, and the
        // white icon comes last. Any other order would hide the icon or tint the disc.
        glow(dl, mark, r, col(c.accentSoft), glowR, px(4));
        dl->AddCircleFilled(mark, r, col(c.accent), 48);
        drawIcon(dl, icon::mic, 30, mark, col(0xFFFFFFFF));
    } else {
        spinner(dl, mark, r, col(c.accent), px(3.5f));
    }
    drawCentredLines(dl, titleLines, cx, tops[1], x, w, c.textPrimary);
    // The returned y is under the last text line, its trailing line gap included, and serves as
    // the bottom of the message's probe rectangle.
    const float end = drawCentredLines(dl, textLines, cx, tops[2], x, w, c.textMuted);
    probeCardItem("canvas", "message", ImVec2(x, tops[0]), ImVec2(x + w, end));
}

// The idle canvas: the microphone, what to do, the feature chips, centred in
// the room.
void drawIdle(ImDrawList* dl, const AppColors& c, float x, float w, float top, float bottom) {
    using namespace ui;
    const float cx = x + w / 2;
    const char* title = "Ready to Dictate";
    const char* text = "Hold Caps Lock or press F8 anywhere in Windows. Your spoken words will be typed directly "
                       "into your active window.";
    const std::vector<Chip> features = {{icon::flash, "3.5x Faster than Typing"},
                                        {icon::translate, "Multi-Language"},
                                        {icon::spellcheck, "Smart Punctuation"}};
    // One style object serves both chipsHeight and drawChips. If the two calls were given
    // different styles or widths, the chips could wrap into more rows than the stack has reserved
    // and spill out of the centred block.
    const ChipStyle chipStyle{QUELVAR_FONT_MEDIUM, 12, 28, 8, col(c.surfaceAlt), col(c.accent), col(c.textSecondary)};
    const float r = px(kIdleMarkRadius);
    const CentredLines titleLines = centredLines(QUELVAR_FONT_SEMIBOLD, 17, title, w);
    const CentredLines textLines = centredLines(QUELVAR_FONT_REGULAR, 13, text, w);
    // Four blocks go in, so tops[0] to tops[3] are the mark, the title, the text and the chips.
    // Adding or removing a block shifts these indexes, and the draw calls below must follow.
    const std::vector<float> tops = layout::stackCentred({{2 * r, 0},
                                                          {titleLines.height, px(kBodyMarkGap)},
                                                          {textLines.height, px(kBodyTextGap)},
                                                          {chipsHeight(features, w, chipStyle), px(kBodyActionGap)}},
                                                         top, bottom);
    const ImVec2 mark(cx, tops[0] + r);
    dl->AddCircleFilled(mark, r, col(c.surfaceMuted), 48);
    drawIcon(dl, icon::micNone, 30, mark, col(c.textSecondary));
    drawCentredLines(dl, titleLines, cx, tops[1], x, w, c.textPrimary);
    const float end = drawCentredLines(dl, textLines, cx, tops[2], x, w, c.textMuted);
    // The message's rectangle ends at the text. The chips are left out of it, and drawChips gets
    // its own card and item names for them.
    probeCardItem("canvas", "message", ImVec2(x, tops[0]), ImVec2(x + w, end));
    drawChips(dl, features, ImVec2(x, tops[3]), w, true, chipStyle, "canvas", "feature");
}

}  // namespace dashboard_draw

// Lays out an icon, two wrapped texts and one pill button as a centred stack, then draws them top
// to bottom. The button is tested while it is drawn, so a click brings the engine's browser window
// to the front within the same frame.
void DashboardView::_drawDevToolsNote(const AppColors& c, float x, float w, float top, float bottom) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = x + w / 2;
    const std::string first = "The speech engine runs in its own browser window.";
    const std::string second = "Sign in there if the service asks, then come back and click Hide.";
    const std::string label = "Engine Login / Setup";
    const CentredLines firstLines = centredLines(QUELVAR_FONT_SEMIBOLD, 15, first, w);
    const CentredLines secondLines = centredLines(QUELVAR_FONT_REGULAR, 13, second, w);
    const std::vector<float> tops = layout::stackCentred({{px(kDevToolsIcon), 0},
                                                          {firstLines.height, px(kBodyMarkGap)},
                                                          {secondLines.height, px(kBodyTextGap)},
                                                          {px(kPillHeight), px(kBodyActionGap)}},
                                                         top, bottom);
    // drawIcon takes a centre, while the stack gives tops, hence the half icon height added here.
    drawIcon(dl, icon::visibility, 32, ImVec2(cx, tops[0] + px(kDevToolsIcon) / 2), col(c.textMuted));
    drawCentredLines(dl, firstLines, cx, tops[1], x, w, c.textPrimary);
    const float end = drawCentredLines(dl, secondLines, cx, tops[2], x, w, c.textMuted);
    probeCardItem("voice", "message", ImVec2(x, tops[0]), ImVec2(x + w, end));
    // The width is needed before the button is drawn, to centre it. The flag has to agree with the
    // glyph passed to pillButton: true adds a third padding of 16, giving the label plus 48, which
    // is also what the button works out for itself.
    const float bw = pillWidth(label, true);
    const ImVec2 pa(cx - bw / 2, tops[3]), pb(pa.x + bw, pa.y + px(kPillHeight));
    // The click goes straight through _engine.browser, so a browser must be set whenever this note
    // is drawn.
    if (pillButton("##bring-front", dl, pa, px(kPillHeight), icon::arrowForward, label, c.accent, 0xFFFFFFFF, 0))
        _engine.browser->bringToFront();
    probe("dashboard.bringToFront", pa, pb);
    probeCardItem("voice", "bringToFront", pa, pb);
}

// Shows the error under an icon with a retry button below. Unlike the other messages it wraps the
// text itself, since centredLines stops at three lines and this notice may take kNoticeMaxLines,
// and it uses a fixed line height in place of the measured one.
void DashboardView::_drawEngineNotice(const AppColors& c, float x, float w, float top, float bottom,
                                      const std::string& error) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = x + w / 2;
    const std::string notice = "Notice: " + error;
    const std::vector<std::string> lines = wrapText(QUELVAR_FONT_MEDIUM, 14, notice, w, kNoticeMaxLines);
    const std::string label = "Retry Loading Workspace";
    // The text block is the line count times the fixed height: three lines make 3 * 20 = 60
    // logical pixels. The loop below must advance by the same step, or the text would run into the
    // button or leave a hole above it.
    const std::vector<float> tops = layout::stackCentred({{px(kNoticeIcon), 0},
                                                          {lines.size() * px(kNoticeLineHeight), px(kBodyMarkGap)},
                                                          {px(kPillHeight), px(kBodyActionGap)}},
                                                         top, bottom);
    drawIcon(dl, icon::errorOutline, 36, ImVec2(cx, tops[0] + px(kNoticeIcon) / 2), col(c.danger));
    float ly = tops[1];
    for (const auto& l : lines) {
        const ImVec2 ls = textSize(QUELVAR_FONT_MEDIUM, 14, l);
        drawText(dl, QUELVAR_FONT_MEDIUM, 14, ImVec2(cx - ls.x / 2, ly), col(c.textPrimary), l);
        ly += px(kNoticeLineHeight);
    }
    // Assistive tools get the whole notice, even where wrapping to four lines has cut the visible
    // text. After the loop ly is the bottom of the text block, so the rectangle fits the lines
    // really drawn.
    accessText("##notice", notice, ImVec2(x, tops[1]), ImVec2(x + w, ly));
    probeCardItem("voice", "message", ImVec2(x, tops[0]), ImVec2(x + w, ly));
    const float bw = pillWidth(label, true);
    const ImVec2 ra(cx - bw / 2, tops[2]), rb(ra.x + bw, ra.y + px(kPillHeight));
    // pillButton has to stand first in the condition because it also draws the button. With
    // onRetry tested first, a missing callback would make the button vanish; this way it shows and
    // a click does nothing.
    if (pillButton("##retry", dl, ra, px(kPillHeight), icon::refresh, label, c.accent, 0xFFFFFFFF, 0) &&
        _engine.onRetry)
        _engine.onRetry();
    probe("dashboard.retry", ra, rb);
    probeCardItem("voice", "retry", ra, rb);
    probe("dashboard.notice", ImVec2(x, tops[1]), ImVec2(x + w, ly));
}

// Turns the problem into a title and a body through microphoneNotice, then stacks the mark, both
// texts and a row of two buttons. Problem and notice are read before the buttons run their
// handlers, and the rest of the drawing uses text already copied into the line blocks.
void DashboardView::_drawMicrophoneNotice(const AppColors& c, float x, float w, float top, float bottom,
                                          const std::string& problem) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = x + w / 2;
    const MicrophoneNotice notice = microphoneNotice(problem);
    // "Open Microphone Settings" and "Dismiss", centred as one row.
    const std::string open = "Open Microphone Settings", dismiss = "Dismiss";
    // Each flag matches the glyph given to pillButton below: the settings pill has an icon,
    // Dismiss passes 0. Both widths are needed up front, as the row is centred as a whole.
    const float ow = pillWidth(open, true), dw = pillWidth(dismiss, false);
    const float pillH = px(kPillHeight);
    const float r = px(kMicrophoneMarkRadius);
    const CentredLines titleLines = centredLines(QUELVAR_FONT_SEMIBOLD, 16, notice.title, w);
    const CentredLines bodyLines = centredLines(QUELVAR_FONT_REGULAR, 13, notice.body, w);
    const std::vector<float> tops = layout::stackCentred({{2 * r, 0},
                                                          {titleLines.height, px(kBodyMarkGap)},
                                                          {bodyLines.height, px(kBodyTextGap)},
                                                          {pillH, px(kBodyActionGap)}},
                                                         top, bottom);
    const ImVec2 mark(cx, tops[0] + r);
    dl->AddCircleFilled(mark, r, col(c.dangerSoft), 48);
    drawIcon(dl, icon::micOff, 28, mark, col(c.danger));
    drawCentredLines(dl, titleLines, cx, tops[1], x, w, c.textPrimary);
    const float end = drawCentredLines(dl, bodyLines, cx, tops[2], x, w, c.textMuted);
    probeCardItem("canvas", "message", ImVec2(x, tops[0]), ImVec2(x + w, end));
    // The row's left edge is half the total width left of cx. With pills of 200 and 90 and a gap
    // of 10 the total is 300, so the first pill starts at cx - 150 and the second at cx - 150 +
    // 210 = cx + 60.
    const ImVec2 o0(cx - (ow + px(kButtonGap) + dw) / 2, tops[3]);
    if (pillButton("##mic-settings", dl, o0, pillH, icon::settings, open, c.accent, 0xFFFFFFFF, 0))
        _state._openMicrophoneSettings();
    probe("dashboard.microphoneSettings", o0, ImVec2(o0.x + ow, o0.y + pillH));
    probeCardItem("canvas", "microphoneSettings", o0, ImVec2(o0.x + ow, o0.y + pillH));
    const ImVec2 d0(o0.x + ow + px(kButtonGap), o0.y);
    if (pillButton("##mic-dismiss", dl, d0, pillH, 0, dismiss, c.surface, c.textSecondary, c.border))
        _state._dismissMicrophoneProblem();
    probe("dashboard.microphoneDismiss", d0, ImVec2(d0.x + dw, d0.y + pillH));
    probeCardItem("canvas", "microphoneDismiss", d0, ImVec2(d0.x + dw, d0.y + pillH));
    // This probe covers the whole notice, from the top of the mark to the bottom of the buttons,
    // while the "message" item above ends with the text.
    probe("dashboard.microphoneNotice", ImVec2(x, tops[0]), ImVec2(x + w, o0.y + pillH));
}

// Draws a failed dictation's sentence with one button for the remedy that causeInfo names and one
// to dismiss it. There is no body text, so the stack has three blocks and the buttons sit at
// tops[2], not at tops[3] as in the microphone notice.
void DashboardView::_drawFailureNotice(const AppColors& c, float x, float w, float top, float bottom,
                                       DictationCause cause) {
    using namespace ui;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float cx = x + w / 2;
    const CauseInfo& info = causeInfo(cause);
    // An owned copy, because the text functions and the probe name at the end need a std::string.
    const std::string sentence(info.sentence);
    const std::string action(actionLabel(info.action)), dismiss = "Dismiss";
    const float aw = pillWidth(action, true), dw = pillWidth(dismiss, false);
    const float pillH = px(kPillHeight);
    const float r = px(kMicrophoneMarkRadius);
    const CentredLines lines = centredLines(QUELVAR_FONT_SEMIBOLD, 16, sentence, w);
    const std::vector<float> tops = layout::stackCentred(
        {{2 * r, 0}, {lines.height, px(kBodyMarkGap)}, {pillH, px(kBodyActionGap)}}, top, bottom);
    const ImVec2 mark(cx, tops[0] + r);
    dl->AddCircleFilled(mark, r, col(c.dangerSoft), 48);
    drawIcon(dl, icon::micOff, 28, mark, col(c.danger));
    const float end = drawCentredLines(dl, lines, cx, tops[1], x, w, c.textPrimary);
    probeCardItem("canvas", "message", ImVec2(x, tops[0]), ImVec2(x + w, end));
    accessText("##failure-sentence", sentence, ImVec2(x, tops[1]), ImVec2(x + w, end));
    const ImVec2 a0(cx - (aw + px(kButtonGap) + dw) / 2, tops[2]);
    if (pillButton("##failure-action", dl, a0, pillH, 0, action, c.accent, 0xFFFFFFFF, 0)) {
        // The button looks the same for each cause; what it does is chosen here from the action in
        // the cause's entry. A new DictationAction needs a case here, or its button would merely
        // dismiss the failure.
        switch (info.action) {
            case DictationAction::engineLogin: _state._revealEngine(); break;
            case DictationAction::retry:
                // An engine that isn't ready is loaded again through onRetry. When it is ready, or
                // no callback is set, the voice canvas is reloaded instead, so the click has an
                // effect in both situations.
                if (_engine.onRetry && _engineState() != EngineState::ready) _engine.onRetry();
                else _state._handleReloadVoiceCanvas();
                break;
            case DictationAction::otherEngine: {
                const SpeechEngine now = _context.controller->engine();
                // Switches between two engines: from mistral it goes to duckAi, and from any other
                // engine to mistral. A third engine would need a rule of its own here, since this
                // never selects it.
                _state._onEngineSelected(now == SpeechEngine::mistral ? SpeechEngine::duckAi : SpeechEngine::mistral);
                break;
            }
            case DictationAction::microphoneSettings: _state._openMicrophoneSettings(); break;
            case DictationAction::none: break;
        }
        // Dismissal follows the action, whichever case ran, so choosing the remedy also dismisses
        // the failure, even for DictationAction::none.
        if (_context.controller) _context.controller->dismissFailure();
    }
    probe("dashboard.failureAction", a0, ImVec2(a0.x + aw, a0.y + pillH));
    probeCardItem("canvas", "failureAction", a0, ImVec2(a0.x + aw, a0.y + pillH));
    const ImVec2 d0(a0.x + aw + px(kButtonGap), a0.y);
    // As with the retry button, the drawing call comes first so that the pill shows even without a
    // controller.
    if (pillButton("##failure-dismiss", dl, d0, pillH, 0, dismiss, c.surface, c.textSecondary, c.border) &&
        _context.controller)
        _context.controller->dismissFailure();
    probe("dashboard.failureDismiss", d0, ImVec2(d0.x + dw, d0.y + pillH));
    // The sentence is part of the probe's name, so a reader of the probes can tell which failure
    // is shown.
    probe("dashboard.failureNotice " + sentence, ImVec2(x, tops[0]), ImVec2(x + w, d0.y + pillH));
}

}  // namespace quelvar
