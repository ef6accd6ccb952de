/*
 * Draws the bar afresh each frame from the state passed in, keeping just the last recording flag
 * and the time it changed, which drive the button's colour fade. The layout is worked out from the
 * right edge: the button is sized by its label, the pill is set beside it, and the titles get what
 * is left. Pages other than the dashboard stop after the titles. While something moves, the draw
 * itself asks for the next frame.
 */
#include <algorithm>

#include "components/app_top_bar.h"
#include "components/layout_parts.h"
#include "components/widgets.h"
#include "core/frame_request.h"

namespace quelvar {

void AppTopBar::draw(AppPage currentPage, bool isRecording, const std::function<void()>& onToggleRecording,
                     const AppColors& c, float x, float y, float width, EngineState engine) {
    using namespace ui;
    const Millis now = _loop.now();
    // A change is found by comparing with the previous draw, before the early return for other
    // pages, so it is timed on those too. The change time starts far in the past, so a new bar
    // shows its fill finished.
    if (isRecording != _lastRecording) {
        _lastRecording = isRecording;
        _recordingChangedAt = now;
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float h = px(kHeight);
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + width, y + h), col(c.background));
    probeCard("topbar", ImVec2(x, y), ImVec2(x + width, y + h));

    const PageTitle t = pageTitle(currentPage);
    // `right` is the screen x the titles may reach. Both lines start 32 px in and are cut to the
    // same room, and the probe's rectangle takes the wider of the two.
    auto drawTitles = [&](float right) {
        const float room = right - (x + px(32));
        const ImVec2 s1 = drawFitText(dl, QUELVAR_FONT_BOLD, 24, ImVec2(x + px(32), y + px(18)), col(c.textPrimary),
                                      t.title, room);
        const ImVec2 s2 = drawFitText(dl, QUELVAR_FONT_REGULAR, 14, ImVec2(x + px(32), y + px(52)), col(c.textMuted),
                                      t.subtitle, room);
        probeCardItem("topbar", "titles", ImVec2(x + px(32), y + px(18)),
                      ImVec2(x + px(32) + std::max(s1.x, s2.x), y + px(52) + s2.y));
        accessText("##title", t.title, ImVec2(x + px(32), y + px(18)), ImVec2(x + px(32) + s1.x, y + px(18) + s1.y));
        accessText("##subtitle", t.subtitle, ImVec2(x + px(32), y + px(52)),
                   ImVec2(x + px(32) + s2.x, y + px(52) + s2.y));
    };
    // With no pill or button to make way for, the titles run to the right margin.
    if (currentPage != AppPage::dashboard) {
        drawTitles(x + width - px(32));
        return;
    }

    // Voice button at the right end, the status pill 10 px to its left.
    const float fillT = std::clamp(float(now - _recordingChangedAt) / float(kFillMs), 0.0f, 1.0f);
    // Keeps frames coming until the 200 ms fade is over; 50 ms after a change fillT is 0.25.
    if (fillT < 1.0f) requestFrame();
    const char* label = isRecording ? "Stop voice" : "Start voice";
    const ImVec2 ls = textSize(QUELVAR_FONT_SEMIBOLD, 14, label);
    const float bw = ls.x + px(58), bh = px(40);
    // Both corners are derived from the right margin, so a longer label widens the button to the
    // left. Of the 58 px added to the label, 40 lie before it for the icon and 18 after it.
    const ImVec2 b1(x + width - px(32), y + px(22) + bh), b0(b1.x - bw, b1.y - bh);
    const std::string pill = statusPillText(isRecording, HotkeyService::triggerMode(), engine,
                                              HotkeyService::gestures().customTrigger().text());
    const ImVec2 ps = textSize(QUELVAR_FONT_MEDIUM, 13, pill);
    const float pw = ps.x + px(42), ph = px(34);
    // Centres the pill on the button's height: at scale 1 the button spans y + 22 to y + 62, so
    // the 34 px pill spans y + 25 to y + 59.
    const ImVec2 p1(b0.x - px(10), (b0.y + b1.y + ph) / 2), p0(p1.x - pw, p1.y - ph);
    // Drawn (and read) left to right: the titles in the room the pill leaves,
    // the pill, the button.
    drawTitles(p0.x - px(16));
    probeCardItem("topbar", "pill", p0, p1);
    dl->AddRectFilled(p0, p1, col(c.surface), ph / 2);
    dl->AddRect(p0, p1, col(c.border), ph / 2, 0, px(1));
    const ImVec2 dot(p0.x + px(18), (p0.y + p1.y) / 2);
    if (isRecording) {
        // The pulse is timed from the bar's creation, not from the start of recording, so it can
        // begin anywhere in its swing.
        const float pulse = pulseValue(now - _createdAt);
        glow(dl, dot, px(4), col(c.accentSoft), px(pulse), px(pulse / 2));
        dl->AddCircleFilled(dot, px(4), col(c.accent), 24);
        requestFrame();  // the pulse runs while it shows
    } else if (engine != EngineState::ready) {
        dl->AddCircleFilled(dot, px(4), col(engineFailed(engine) ? c.danger : c.textMuted), 24);
    } else {
        glow(dl, dot, px(4), col(c.successSoft), px(3), px(2));
        dl->AddCircleFilled(dot, px(4), col(c.success), 24);
    }
    drawText(dl, QUELVAR_FONT_MEDIUM, 13, ImVec2(p0.x + px(30), (p0.y + p1.y - ps.y) / 2), col(c.textSecondary), pill);
    accessText("##status", pill, p0, p1);
    bool hovered = false;
    // Must run before the fill is chosen, which needs `hovered`. The callback runs in the middle
    // of the draw, but `isRecording` is a copy, so the rest of this frame still shows the old
    // state and the fade starts at a later draw.
    if (hitArea("##topbar-voice", b0, b1, &hovered) && onToggleRecording) onToggleRecording();
    accessItem(QUELVAR_ACCESS_BUTTON, label, 0, "topbar.voice");
    probeCardItem("topbar", "voice", b0, b1);
    // `from` is the resting colour of the other state and `to` that of the current one, so the
    // fade works in both directions.
    const std::uint32_t from = isRecording ? c.accent : c.textPrimary;
    const std::uint32_t to = isRecording ? c.textPrimary : c.accent;
    std::uint32_t fill = mixArgb(from, to, fillT);
    // Hovering shifts the fill 8% towards white in the dark theme and towards black in the light
    // one, on top of a running fade.
    if (hovered) fill = mixArgb(fill, c.isDark ? 0xFFFFFFFF : 0xFF000000, 0.08f);
    dl->AddRectFilled(b0, b1, col(fill), bh / 2);
    const std::uint32_t fg = isRecording ? c.onInverse : 0xFFFFFFFF;
    drawIcon(dl, isRecording ? icon::stop : icon::mic, 18, ImVec2(b0.x + px(26), (b0.y + b1.y) / 2), col(fg));
    drawText(dl, QUELVAR_FONT_SEMIBOLD, 14, ImVec2(b0.x + px(40), (b0.y + b1.y - ls.y) / 2), col(fg), label);
}

}  // namespace quelvar
