#pragma once
// The dashboard: the hero strip (microphone, what to press, today's
// figures), the voice card over the speech engine's page, and the recent
// dictations.
//
// The free functions and DashboardViewState are the page's logic (tested
// natively); DashboardView draws it.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/lifetime.h"
#include "core/loop.h"
#include "core/task.h"
#include "models/dictation_item.h"
#include "services/dictation_controller.h"
#include "services/hotkey_service.h"
#include "views/page.h"

namespace quelvar {

// Today's tiles, from the in-memory list: records strictly after today's
// local midnight; speed is the mean wpm rounded half away from zero.
struct TodayFigures {
    std::int64_t dictations = 0;
    std::int64_t words = 0;
    std::int64_t speed = 0;
    bool operator==(const TodayFigures&) const = default;
};
TodayFigures todayFigures(const std::vector<DictationItem>& history, std::int64_t nowMicros);

// The hero strip's subtitle and key-hint row; a part is plain text or a key cap.
struct HintPart {
    std::string text;
    bool isKey;
    bool operator==(const HintPart&) const = default;
};
struct KeyHints {
    std::string subtitle;
    std::vector<HintPart> row;
};
// `customKey`: the custom trigger's name, for the custom mode.
KeyHints keyHints(HotkeyTriggerMode mode, bool isRecording, const std::string& customKey = "");
// "Listening…"; "Ready to dictate" only while the engine is ready, else
// what the engine's state says.
std::string heroTitle(bool isRecording, EngineState engine = EngineState::ready);

// The voice canvas's chip and body by dictation state.
enum class ChipTone { accent, info, success, danger };
struct StatusChip {
    std::string label;
    ChipTone tone;
};
// The canvas chip: the engine's state while it is not ready, else the
// dictation's.
StatusChip statusChip(DictationStatus status, EngineState engine = EngineState::ready);
// The voice card's engine layer: the engine's page (whatever its health),
// "Connecting to Speech Engine..." while it starts, or the notice with its
// cause and Retry while there is no engine.
enum class EngineLayer { page, connecting, notice };
EngineLayer engineLayer(EngineState engine);
enum class CanvasBody { listening, transcribing, pad, idle, microphone, failure };
// `microphoneProblem`: the page was refused the microphone (its error name).
CanvasBody canvasBody(DictationStatus status, const std::string& lastTranscribedText,
                      const std::optional<std::string>& microphoneProblem = std::nullopt,
                      std::optional<DictationCause> failure = std::nullopt);

// What the canvas says when the microphone was refused, by the error's name.
struct MicrophoneNotice {
    std::string title;
    std::string body;
};
MicrophoneNotice microphoneNotice(const std::string& errorName);
// Windows' own page for microphone access.
inline constexpr const char* kMicrophoneSettingsUri = "ms-settings:privacy-microphone";
// The pad's badge: "12 words • 64 chars" (words split at white space,
// characters in UTF-16 units).
std::string padBadge(std::string_view text);

// The footer's note of where the speech engine's page runs.
std::string browserBackendLabel(BrowserBackend backend);

class DashboardViewState {
public:
    static constexpr Millis kCopiedMs = 1400;
    static constexpr Millis kReloadSettleMs = 600;
    static constexpr size_t kRecentRows = 10;

    struct Options {
        // Puts text on the clipboard (the system clipboard when empty).
        std::function<void(const std::string&)> setClipboard;
    };
    explicit DashboardViewState(PageContext context, Options options = {});
    ~DashboardViewState();
    DashboardViewState(const DashboardViewState&) = delete;
    DashboardViewState& operator=(const DashboardViewState&) = delete;

    bool copied(const std::string& id) const { return _copiedIds.count(id) > 0; }
    bool engineHidden() const { return _engineHidden; }
    bool padCopied() const { return _padCopied; }
    bool isReloading() const { return _isReloading; }

    void _copyItem(const DictationItem& item);
    void _copyPadText(const std::string& text);
    void _clearPad();
    void _revealEngine();
    void _hideEngine();
    Task<void> _onEngineSelected(std::optional<SpeechEngine> engine);
    Task<void> _handleReloadVoiceCanvas();
    void _openMicrophoneSettings();
    void _dismissMicrophoneProblem();

private:
    DictationController* _controller;
    Loop& _loop;
    std::function<void(const std::string&)> _onToast;
    std::function<void(const std::string&)> _setClipboard;
    std::multiset<std::string> _copiedIds;
    bool _engineHidden = true;
    bool _padCopied = false;
    bool _isReloading = false;

    void _toast(const std::string& m) {
        if (_onToast) _onToast(m);
    }
    void _putOnClipboard(const std::string& text);

    Lifetime _lifetime;  // last: ends first
};

// What the dashboard needs besides the page context: the speech engine page's
// control and its state, the retry of its initialisation, and the switch to
// the history page.
struct DashboardContext {
    BrowserControl* browser = nullptr;
    // The engine's state and its cause (the main screen's); ready when
    // there is none.
    std::function<const EngineStatus&()> engineStatus;
    std::function<void()> onRetry;
    std::function<void()> onViewAll;
};

class DashboardView : public Page {
public:
    DashboardView(PageContext context, DashboardContext engine);
    ~DashboardView() override;
    AppPage kind() const override { return AppPage::dashboard; }
    void draw(const AppColors& colors, const PageArea& area) override;

private:
    PageContext _context;
    DashboardContext _engine;
    DashboardViewState _state;
    Task<void> _pending;
    int _instance;
    bool _browserShown = false;

    // Each block draws at its top-left corner (x, y) in `w` of width (screen
    // pixels) and returns the height it took, so the caller stacks them.
    float _drawHero(const AppColors& c, float x, float y, float w);
    void _drawHeroMic(const AppColors& c, float cx, float cy, bool recording);
    float _drawVoiceCard(const AppColors& c, float x, float y, float w, float h);
    float _drawEngineBar(const AppColors& c, float x, float y, float w, bool* hide);
    // The engine layer's and the canvas's messages, centred between top and
    // bottom in [x, x + w).
    void _drawDevToolsNote(const AppColors& c, float x, float w, float top, float bottom);
    void _drawEngineNotice(const AppColors& c, float x, float w, float top, float bottom, const std::string& error);
    void _drawCanvas(const AppColors& c, float x, float y, float w, float h);
    float _drawCanvasHeader(const AppColors& c, float x, float y, float w);
    void _drawCanvasFooter(const AppColors& c, float x, float top, float w);
    // Returns the selector's right edge.
    float _drawEngineSelector(const AppColors& c, float x, float y);
    // The engine list, opening upwards from (x, bottom).
    void _drawEngineList(const AppColors& c, const SpeechEngine& current, const std::string& popupId, float x,
                         float bottom);
    void _drawCanvasBody(const AppColors& c, float x, float top, float w, float bottom);
    // The last dictation's cause in one sentence and the one action that fixes it.
    void _drawFailureNotice(const AppColors& c, float x, float w, float top, float bottom, DictationCause cause);
    const EngineStatus& _engineStatus() const;
    EngineState _engineState() const { return _engineStatus().state; }
    void _drawMicrophoneNotice(const AppColors& c, float x, float w, float top, float bottom,
                               const std::string& problem);
    void _drawPad(const AppColors& c, float x, float top, float w, float bottom, const std::string& text);
    float _drawRecent(const AppColors& c, float x, float y, float w, float h);
    float _drawRecentHeader(const AppColors& c, float x, float y, float w, size_t count);
    void _drawRecentList(const AppColors& c, float x, float top, float w, float bottom,
                         const std::vector<DictationItem>& history);
    // `copy` is set when the row's copy button was clicked.
    float _drawRecentRow(const AppColors& c, const DictationItem& item, size_t index, float x, float y, float w,
                         bool* copy);
    void _placeBrowser(float x, float y, float w, float h, bool visible);
};

}  // namespace quelvar
