/*
 * Draws the toast's pill centred in the main viewport, at the opacity and bottom offset that
 * frameAt gives for the loop's current time.
 */
#include "components/toast_overlay.h"
#include "components/widgets.h"
#include "core/frame_request.h"

namespace quelvar {

void drawToastOverlay(const ToastState& toast, const AppColors& c) {
    using namespace ui;
    if (!Loop::hasCurrent()) return;
    const ToastState::Frame f = toast.frameAt(Loop::current().now());
    // Asked for before the opacity test, because a fade-in starts at opacity 0 and would stall if
    // the return came first.
    if (f.animating) requestFrame();
    if (f.opacity <= 0.0f) return;

    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const std::string& text = toast.message();
    const ImVec2 ts = textSize(QUELVAR_FONT_MEDIUM, 14, text);
    // The 62 px are 44 before the text, which hold the icon, and 18 after it.
    const float w = ts.x + px(62), h = px(44);
    const ImVec2 a(vp->Pos.x + (vp->Size.x - w) / 2, vp->Pos.y + vp->Size.y - px(f.bottom) - h);
    const ImVec2 b(a.x + w, a.y + h);
    shadow(dl, a, b, h / 2, col(0x40000000, f.opacity), px(10));
    dl->AddRectFilled(a, b, col(c.textPrimary, f.opacity), h / 2);
    drawIcon(dl, icon::checkCircle, 20, ImVec2(a.x + px(28), (a.y + b.y) / 2), col(c.success, f.opacity));
    drawText(dl, QUELVAR_FONT_MEDIUM, 14, ImVec2(a.x + px(44), a.y + (h - ts.y) / 2), col(c.onInverse, f.opacity), text);
    // A toast that is fading out is still drawn but no longer announced.
    if (toast.visible()) accessText("##toast", text, a, b, "toast");
}

}  // namespace quelvar
