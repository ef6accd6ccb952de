// The shortcut recorder's dialog: a prompt while it listens, then the keys
// it took (or why it cannot take them) and the buttons to use the choice,
// try again or cancel. While it listens the keys belong to it: ImGui's
// navigation does not see them (Space would press a button, Tab move), and
// the hotkeys are paused.
#include <algorithm>

#include "components/layout_parts.h"
#include "core/frame_request.h"
#include "imgui_internal.h"
#include "views/page_parts.h"
#include "views/settings_view.h"

namespace quelvar {

using namespace views;
using ui::px;

namespace {

namespace icon {
constexpr char32_t keyboard = 0xE312, close = 0xE5CD;
}

// Lengths in logical pixels (px() scales them to the screen).
constexpr float kWidth = 460;
constexpr float kMargin = 16;
constexpr float kPadding = 26;
constexpr float kRounding = 18;
constexpr float kTitleHeight = 30;
constexpr float kIntroHeight = 40;
constexpr float kKeysTop = 8, kKeysHeight = 64;
constexpr float kMessageTop = 12, kMessageLineHeight = 17;
constexpr int kMessageLines = 3;
constexpr float kButtonsTop = 18, kButtonHeight = 40, kButtonGap = 10, kButtonPadding = 18;
constexpr float kButtonTextTop = 11;
constexpr float kCloseSize = 30, kCloseInset = 14;
constexpr float kHeight = kPadding + kTitleHeight + kIntroHeight + kKeysTop + kKeysHeight + kMessageTop +
                          kMessageLines * kMessageLineHeight + kButtonsTop + kButtonHeight + kPadding;
constexpr std::uint32_t kWarningColor = 0xFFB45309;  // amber, readable on both themes' surfaces

// A dialog button, its width fitted to the label; true when pressed.
bool dialogButton(ImDrawList* dl, const AppColors& c, const char* id, const char* label, float right, float top,
                  bool primary, float* width) {
    const float w = ui::textSize(QUELVAR_FONT_SEMIBOLD, 13, label).x + 2 * px(kButtonPadding);
    const ImVec2 a(right - w, top), b(right, top + px(kButtonHeight));
    bool hovered = false;
    const bool pressed = ui::hitArea(id, a, b, &hovered);
    ui::accessItem(QUELVAR_ACCESS_BUTTON, label, 0, id);
    const std::uint32_t fill = primary ? (hovered ? c.accentStrong : c.accent) : (hovered ? c.surfaceMuted : c.surface);
    dl->AddRectFilled(a, b, argb(fill), px(10));
    if (!primary) dl->AddRect(a, b, argb(c.border), px(10), 0, px(1));
    ui::drawText(dl, QUELVAR_FONT_SEMIBOLD, 13, ImVec2(a.x + px(kButtonPadding), a.y + px(kButtonTextTop)),
                 primary ? IM_COL32_WHITE : argb(c.textPrimary), label);
    *width = w;
    return pressed;
}

}  // namespace

void SettingsViewState::_drawRecorderDialog(const AppColors& c) {
    // (The recorder looks at the keys on its own timer, whichever window has
    // the focus.)
    const bool wasListening = _recorder.listening();
    const bool listening = wasListening;
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##shortcutRecorder", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground);
    if (listening) {
        // The keys are the recorder's: navigation leaves them alone from the
        // next frame on. Each key (and side button) brings a frame, in which
        // the recorder looks at the keys.
        const ImGuiID owner = ImGui::GetID("##recorderKeys");
        for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_NamedKey_END; ++key) {
            if (key >= ImGuiKey_MouseLeft && key <= ImGuiKey_MouseWheelY) continue;
            ImGui::SetKeyOwner(static_cast<ImGuiKey>(key), owner);
        }
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y), IM_COL32(0, 0, 0, 128));

    const bool forPasteLast = _recorder.purpose() == ShortcutRecorder::Purpose::pasteLast;
    const char* title = forPasteLast ? "Paste Last Dictation shortcut" : "Custom shortcut";
    const float margin = px(kMargin), pad = px(kPadding);
    const float w = std::min(px(kWidth), vp->Size.x - 2 * margin), h = px(kHeight);
    const ImVec2 a(vp->Pos.x + (vp->Size.x - w) / 2, vp->Pos.y + std::max(margin, (vp->Size.y - h) / 2));
    const ImVec2 b(a.x + w, a.y + h);
    ui::accessBegin("##recorderDialog", QUELVAR_ACCESS_PANE, title, a, b, 0, "settings.recorderDialog");
    ui::shadow(dl, a, b, px(kRounding), IM_COL32(0, 0, 0, 70), px(14));
    dl->AddRectFilled(a, b, argb(c.surface), px(kRounding));
    dl->AddRect(a, b, argb(c.border), px(kRounding), 0, px(1));

    enum class Answer { none, use, again, cancel } answer = Answer::none;
    const float innerW = w - 2 * pad;
    float y = a.y + pad;
    ui::drawFitText(dl, QUELVAR_FONT_BOLD, 18, ImVec2(a.x + pad, y), argb(c.textPrimary), title,
                    innerW - px(kCloseSize));
    {
        const ImVec2 ca(b.x - px(kCloseInset + kCloseSize), a.y + px(kCloseInset)),
            cb(b.x - px(kCloseInset), ca.y + px(kCloseSize));
        bool hovered = false;
        if (ui::hitArea("settings.recorderClose", ca, cb, &hovered)) answer = Answer::cancel;
        ui::accessItem(QUELVAR_ACCESS_BUTTON, "Close", 0, "settings.recorderClose");
        if (hovered) dl->AddRectFilled(ca, cb, argb(c.surfaceMuted), px(8));
        ui::drawIcon(dl, icon::close, 20, ImVec2((ca.x + cb.x) / 2, (ca.y + cb.y) / 2), argb(c.textSecondary));
    }
    y += px(kTitleHeight);
    const char* intro = forPasteLast
                            ? "A key or combination that pastes your newest dictation again, in any program."
                            : "Hold it to talk, double-tap it to lock hands-free. Keys used with others stay theirs.";
    float ly = y;
    for (const auto& line : ui::wrapText(QUELVAR_FONT_REGULAR, 12.5f, intro, innerW, 2)) {
        ui::drawText(dl, QUELVAR_FONT_REGULAR, 12.5f, ImVec2(a.x + pad, ly), argb(c.textSecondary), line);
        ly += px(kMessageLineHeight);
    }
    ui::accessText("##recorderIntro", intro, ImVec2(a.x + pad, y), ImVec2(b.x - pad, ly));
    y += px(kIntroHeight + kKeysTop);

    // The keys box: the prompt while listening, else the keys taken.
    const ImVec2 ka(a.x + pad, y), kb(b.x - pad, y + px(kKeysHeight));
    // Listening: the accent; a refused try: the danger colour's outline.
    dl->AddRectFilled(ka, kb, argb(listening ? c.accentSoft : c.surfaceMuted), px(12));
    dl->AddRect(ka, kb, argb(listening ? c.accent : _recorder.refused() ? c.danger : c.border), px(12), 0,
                px(listening || _recorder.refused() ? 1.5f : 1));
    const std::string shown = listening           ? std::string(ShortcutRecorder::kPrompt)
                              : _recorder.tried() ? _recorder.tried()->text()
                                                  : std::string();
    const float size = listening ? 15 : 20;
    const ImVec2 ts = ui::textSize(QUELVAR_FONT_SEMIBOLD, size, shown);
    const float textX = ka.x + std::max(px(44), (kb.x - ka.x - ts.x) / 2);
    ui::drawIcon(dl, icon::keyboard, 22, ImVec2(textX - px(20), (ka.y + kb.y) / 2),
                 argb(listening ? c.accent : c.textSecondary));
    ui::drawFitText(dl, QUELVAR_FONT_SEMIBOLD, size, ImVec2(textX, (ka.y + kb.y - ts.y) / 2),
                    argb(listening ? c.accentText : c.textPrimary), shown, kb.x - textX - px(12));
    // The probe carries the text shown ("settings.recorderKeys Right Ctrl").
    ui::accessText("##recorderKeys", shown, ka, kb, "settings.recorderKeys " + shown);
    y = kb.y + px(kMessageTop);

    // Why it was refused (red), or the warning that comes with the choice.
    if (!_recorder.message().empty()) {
        const std::uint32_t color = _recorder.refused() ? c.danger : kWarningColor;
        float my = y;
        for (const auto& line : ui::wrapText(QUELVAR_FONT_MEDIUM, 12.5f, _recorder.message(), innerW, kMessageLines)) {
            ui::drawText(dl, QUELVAR_FONT_MEDIUM, 12.5f, ImVec2(a.x + pad, my), argb(color), line);
            my += px(kMessageLineHeight);
        }
        ui::accessText("##recorderMessage", _recorder.message(), ImVec2(a.x + pad, y), ImVec2(b.x - pad, my),
                       "settings.recorderMessage");
    }
    y += px(kMessageLines * kMessageLineHeight + kButtonsTop);

    float right = b.x - pad, bw = 0;
    if (_recorder.chosen()) {
        if (dialogButton(dl, c, "settings.recorderUse", "Use shortcut", right, y, true, &bw)) answer = Answer::use;
        right -= bw + px(kButtonGap);
    }
    if (!listening) {
        if (dialogButton(dl, c, "settings.recorderAgain", "Try again", right, y, !_recorder.chosen(), &bw))
            answer = Answer::again;
        right -= bw + px(kButtonGap);
    }
    if (dialogButton(dl, c, "settings.recorderCancel", "Cancel", right, y, false, &bw)) answer = Answer::cancel;
    ui::accessEnd();
    // Escape leaves once a choice is shown (while listening it is a key tried).
    // Only an Esc pressed after the one that was tried (and refused) closes.
    static bool escapeUpSince = false;
    if (listening) escapeUpSince = false;
    else if (!ImGui::IsKeyDown(ImGuiKey_Escape)) escapeUpSince = true;
    else if (escapeUpSince && ImGui::IsKeyPressed(ImGuiKey_Escape)) answer = Answer::cancel;
    ImGui::End();
    ImGui::PopStyleVar(2);
    switch (answer) {
        case Answer::use: useRecordedShortcut(); break;
        case Answer::again: _recorder.listenAgain(); ui::requestFrame(); break;
        case Answer::cancel: closeRecorder(); break;
        case Answer::none: break;
    }
}

}  // namespace quelvar
