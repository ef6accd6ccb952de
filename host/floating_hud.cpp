/*
 * Shows the dictation state as a small topmost pill drawn with GDI. Create makes the window
 * hidden; from then on each change goes through SetState, which notifies the announcer and the
 * callback, sizes and places the window, sets the timers and forces a paint. The window procedure
 * feeds back into this: animation ticks advance the frame and repaint, and the hide tick calls
 * SetState(0). All of it works on one set of static fields without a lock, so calls belong on the
 * thread that created the window.
 */
#include "floating_hud.h"

#include "host_logic.h"
#include "hud_announcer.h"
#include "host_messages.h"
#include "quelvar_engine.h"

namespace quelvar {

namespace {

constexpr int kCreateBottomGap = 115;  // initial spot, above the primary screen's bottom

// Takes a colour as 0xRRGGBB and swaps it into GDI's order, where red is the lowest byte: 0xF97316
// becomes the COLORREF 0x001673F9. A raw hex literal without this would show red and blue
// exchanged.
constexpr COLORREF Hex(unsigned rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

constexpr COLORREF kBackground = Hex(0x0F172A);
constexpr COLORREF kBorderListening = Hex(0xF97316);
constexpr COLORREF kBorderTranscribing = Hex(0xF59E0B);
constexpr COLORREF kBorderPasted = Hex(0x10B981);
constexpr COLORREF kBorderCopied = Hex(0x38BDF8);
constexpr COLORREF kCopiedCircle = Hex(0x0EA5E9);
constexpr COLORREF kCopiedText = Hex(0x7DD3FC);
constexpr COLORREF kBorderCancelled = Hex(0x94A3B8);
constexpr COLORREF kCancelledCircle = Hex(0x64748B);
constexpr COLORREF kCancelledText = Hex(0xCBD5E1);
constexpr COLORREF kBorderOther = Hex(0x1E293B);
constexpr COLORREF kRecordDot = Hex(0xEF4444);
constexpr COLORREF kWhite = Hex(0xFFFFFF);
constexpr COLORREF kLevelBars = Hex(0xF97316);
constexpr COLORREF kTranscribingDot = Hex(0xF59E0B);
constexpr COLORREF kTranscribingText = Hex(0xFBBF24);
constexpr COLORREF kPastedCircle = Hex(0x10B981);
constexpr COLORREF kPastedText = Hex(0x34D399);
// Starting: indigo, a ring that is not yet the red recording dot.
constexpr COLORREF kBorderStarting = Hex(0x6366F1);
constexpr COLORREF kStartingRing = Hex(0x818CF8);
constexpr COLORREF kStartingText = Hex(0xC7D2FE);
// Not recorded: red, an exclamation mark.
constexpr COLORREF kBorderNotRecorded = Hex(0xDC2626);
constexpr COLORREF kNotRecordedCircle = Hex(0xDC2626);
constexpr COLORREF kNotRecordedText = Hex(0xFCA5A5);
// Nothing recognised: violet, a question mark.
constexpr COLORREF kBorderNothing = Hex(0xA855F7);
constexpr COLORREF kNothingCircle = Hex(0x9333EA);
constexpr COLORREF kNothingText = Hex(0xD8B4FE);

COLORREF BorderColour(int state) {
    switch (state) {
        case 1: return kBorderListening;
        case 2: return kBorderTranscribing;
        case 3: return kBorderPasted;
        case 4: return kBorderCopied;
        case 5: return kBorderStarting;
        case 6: return kBorderNotRecorded;
        case 7: return kBorderNothing;
        case 8: return kBorderCancelled;
        // State 0 and unknown values land here; Paint then draws the empty pill with this border.
        default: return kBorderOther;
    }
}

// A filled shape in one colour: brush and pen made, used and released here.
template <typename Draw>
void FillShape(HDC dc, COLORREF colour, Draw draw) {
    HBRUSH brush = CreateSolidBrush(colour);
    // The outline has the fill's colour, so the shape shows no visible edge.
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    draw();
    // A GDI object cannot be deleted properly while it is selected into a DC, so the old pen and
    // brush go back first.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// The rectangle is a copy because DrawTextW takes a pointer to a writable one. DT_VCENTER works
// only together with DT_SINGLELINE, DT_NOPREFIX keeps an ampersand literal, and text wider than
// the rectangle is clipped.
void Text(HDC dc, const wchar_t* text, COLORREF colour, RECT rect, UINT align) {
    SetTextColor(dc, colour);
    DrawTextW(dc, text, -1, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
}

}  // namespace

// Null before Create and after Destroy; SetState and Destroy do nothing then.
HWND FloatingHud::window_ = nullptr;
// Must match the window's current size, as both the region and the back buffer are made from it.
// The 96 DPI value only holds until Create.
host::PillMetrics FloatingHud::pill_ = host::PillMetricsFor(96);
int FloatingHud::state_ = 0;
std::function<void(int)> FloatingHud::on_state_;
// Animation step read by the level bars; it restarts at 0 when the animation timer is started, not
// when a running one is kept.
int FloatingHud::frame_ = 0;
// Holds SetTimer's result and serves as the running flag: 0 means not running, also after a failed
// start. The timer itself is killed by its id, kAnimTimer.
UINT_PTR FloatingHud::anim_timer_ = 0;
UINT_PTR FloatingHud::hide_timer_ = 0;

void FloatingHud::OnStateChanged(std::function<void(int state)> callback) { on_state_ = std::move(callback); }

void FloatingHud::Create(HINSTANCE instance) {
    WNDCLASSW window_class{};
    window_class.style = 0;
    window_class.lpfnWndProc = WndProc;
    window_class.hInstance = instance;
    window_class.hIcon = nullptr;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = kHudWindowClass;
    RegisterClassW(&window_class);  // already registered on a second main window: fine

    // The point (0, 0) lies on the primary monitor, whose DPI sets the first size.
    pill_ = host::PillMetricsFor(QuelvarDesktopGetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)));
    int x = (GetSystemMetrics(SM_CXSCREEN) - pill_.width) / 2;
    // On a 1920 x 1080 primary screen at 96 DPI this gives x = (1920 - 168) / 2 = 876 and y = 1080
    // - 115 = 965. SetState replaces the spot before the pill is shown, if it can read the
    // monitor.
    int y = GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(kCreateBottomGap * pill_.scale);
    // Without WS_VISIBLE the window starts hidden. WS_EX_NOACTIVATE keeps a click on the pill from
    // taking the focus from the program being dictated into, and WS_EX_TOOLWINDOW keeps it off the
    // taskbar and out of Alt+Tab.
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kHudWindowClass, kHudWindowTitle,
                              WS_POPUP, x, y, pill_.width, pill_.height, nullptr, nullptr, instance, nullptr);
    if (window_) {
        ApplyRegion();
        HudAnnouncer::Attach(window_);
    }
}

void FloatingHud::ApplyRegion() {
    // The region leaves out its right and bottom edges, hence the + 1. At 96 DPI the corner
    // diameter is 32, the full height, so the ends are half circles.
    HRGN region = CreateRoundRectRgn(0, 0, pill_.width + 1, pill_.height + 1, pill_.corner, pill_.corner);
    if (region && !SetWindowRgn(window_, region, TRUE)) DeleteObject(region);  // the system owns it on success
}

void FloatingHud::Destroy() {
    if (!window_) return;
    // Cleared first, so that nothing during the teardown reaches the owner through the callback.
    on_state_ = nullptr;
    // The annotations belong to the window handle and have to go while it is still valid.
    HudAnnouncer::Detach(window_);
    if (anim_timer_ != 0) KillTimer(window_, kAnimTimer);
    if (hide_timer_ != 0) KillTimer(window_, kHideTimer);
    anim_timer_ = 0;
    hide_timer_ = 0;
    DestroyWindow(window_);
    window_ = nullptr;
}

void FloatingHud::SetState(int state) {
    if (!window_) return;
    // A repeated state is neither announced nor reported, but the rest still runs: a second 3
    // moves the pill to the pointer's monitor and restarts its 1400 ms.
    const bool changed = state != state_;
    state_ = state;
    if (changed) {
        HudAnnouncer::Announce(window_, state);
        // Runs before the window is moved, shown or hidden, so the callback must not count on the
        // pill's new look.
        if (on_state_) on_state_(state);
    }
    // Going from 1 to 2 keeps the running 30 ms timer and its frame count; the 40 ms timer starts
    // only when 2 comes with no animation running.
    const host::HudTimerChange timers = host::HudTimersFor(state, anim_timer_ != 0);

    if (state != 0) {
        POINT cursor{};
        GetCursorPos(&cursor);
        HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info{};
        // GetMonitorInfoW fails unless the size is filled in beforehand.
        info.cbSize = sizeof(info);
        if (monitor && GetMonitorInfoW(monitor, &info)) {
            // Sized for the monitor it appears on.
            pill_ = host::PillMetricsFor(QuelvarDesktopGetDpiForMonitor(monitor));
            // With a work area from 0 to 1920 and its bottom at 1040, at 96 DPI: x = 876, y = 1040
            // - 48 = 992, and the pill ends at 1024.
            host::PillPlace place = host::PillPlacement(info.rcWork.left, info.rcWork.right, info.rcWork.bottom, pill_);
            SetWindowPos(window_, HWND_TOPMOST, place.x, place.y, pill_.width, pill_.height,
                         SWP_NOACTIVATE | SWP_SHOWWINDOW);
        } else {
            // Without monitor data the pill keeps its last place and size and is only raised and
            // shown.
            SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
        // Comes after the sizing, as a region cut for the previous DPI would clip a larger pill.
        ApplyRegion();
    }

    switch (timers.anim) {
        case host::AnimTimer::start30:
        case host::AnimTimer::start40:
            frame_ = 0;
            anim_timer_ = SetTimer(window_, kAnimTimer, timers.anim == host::AnimTimer::start30 ? 30 : 40, nullptr);
            break;
        case host::AnimTimer::stop:
            if (anim_timer_ != 0) KillTimer(window_, kAnimTimer);
            anim_timer_ = 0;
            break;
        case host::AnimTimer::keep:
            break;
    }
    switch (timers.hide) {
        case host::HideTimer::start:
            // A window timer repeats, but its first tick calls SetState(0), which kills it, so it
            // acts once.
            hide_timer_ = SetTimer(window_, kHideTimer, host::HudHideDelayMs(state), nullptr);  // restarts a running one
            break;
        case host::HideTimer::stop:
            if (hide_timer_ != 0) KillTimer(window_, kHideTimer);
            hide_timer_ = 0;
            break;
        case host::HideTimer::keep:
            break;
    }

    if (state == 0) {
        ShowWindow(window_, SW_HIDE);
        return;
    }
    // Paint now rather than when the queue next runs dry: the window has no
    // background of its own, so until then a just-shown bar would be blank.
    InvalidateRect(window_, nullptr, FALSE);
    // Sends WM_PAINT straight to the window procedure, bypassing the message queue.
    UpdateWindow(window_);
}

// Draws into a memory bitmap and copies the finished picture in one step, so that the repaints of
// the animation do not flicker.
void FloatingHud::Paint(HDC target, const host::PillMetrics& pill) {
    HDC dc = CreateCompatibleDC(target);
    // Made compatible with the target, not with the new memory DC: that one starts with a
    // monochrome bitmap and would give a black-and-white pill.
    HBITMAP bitmap = CreateCompatibleBitmap(target, pill.width, pill.height);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    // The pill is laid out at 168 x 32; at another DPI a world transform
    // scales the drawing (shapes, pens and the text's font) to the monitor.
    const int width = host::kPillWidth, height = host::kPillHeight;
    // At 144 DPI the scale is 1.5 and the 168 x 32 design fills 252 x 48 pixels. World transforms
    // need GM_ADVANCED, so the mode is set first.
    if (pill.scale != 1.0) {
        SetGraphicsMode(dc, GM_ADVANCED);
        const XFORM scale{float(pill.scale), 0.0f, 0.0f, float(pill.scale), 0.0f, 0.0f};
        SetWorldTransform(dc, &scale);
    }

    HBRUSH background = CreateSolidBrush(kBackground);
    HPEN border = CreatePen(PS_SOLID, 1, BorderColour(state_));
    HGDIOBJ old_brush = SelectObject(dc, background);
    HGDIOBJ old_pen = SelectObject(dc, border);
    // The corner ellipse is as high as the pill, giving the same half-circle ends as the window
    // region.
    RoundRect(dc, 0, 0, width, height, height, height);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(border);
    DeleteObject(background);

    HFONT font = CreateFontW(12, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI");
    HGDIOBJ old_font = SelectObject(dc, font);
    // Otherwise each text would paint a box of the background colour behind its letters, over the
    // pill and the circles.
    SetBkMode(dc, TRANSPARENT);
    const int cy = height / 2;

    switch (state_) {
        case 1: {
            FillShape(dc, kRecordDot, [&] { Ellipse(dc, 12, cy - 4, 20, cy + 4); });
            Text(dc, L"Listening...", kWhite, RECT{26, 0, 102, height}, DT_LEFT);
            FillShape(dc, kLevelBars, [&] {
                // Four bars, 3 wide and 6 apart, with right edges at 111, 117, 123 and 129, each
                // centred vertically. At frame 0 bar 0 is 4 + 6 = 10 high and starts at y = 11;
                // bar 1 is 14 high and starts at y = 9.
                for (int i = 0; i < 4; ++i) {
                    int x = 111 + 6 * i;
                    int h = host::LevelBarHeight(i, frame_);
                    int top = (height - h) / 2;
                    RoundRect(dc, x - 3, top, x, top + h, 2, 2);
                }
            });
            break;
        }
        case 2:
            FillShape(dc, kTranscribingDot, [&] { Ellipse(dc, 12, cy - 4, 20, cy + 4); });
            Text(dc, L"Transcribing...", kTranscribingText, RECT{28, 0, width - 8, height}, DT_LEFT);
            break;
        case 3:
            FillShape(dc, kPastedCircle, [&] { Ellipse(dc, 11, cy - 5, 21, cy + 5); });
            Text(dc, L"\u2713", kWhite, RECT{11, cy - 6, 21, cy + 6}, DT_CENTER);
            Text(dc, L"Pasted to Cursor!", kPastedText, RECT{28, 0, width - 8, height}, DT_LEFT);
            break;
        case 4:
            // The text waits on the clipboard: a page sign, and what to do.
            FillShape(dc, kCopiedCircle, [&] { RoundRect(dc, 11, cy - 6, 21, cy + 6, 3, 3); });
            Text(dc, L"Copied \u2013 press Ctrl+V", kCopiedText, RECT{26, 0, width - 6, height}, DT_LEFT);
            break;
        case 5: {
            // A ring: asked, not yet recording.
            HPEN ring = CreatePen(PS_SOLID, 2, kStartingRing);
            HGDIOBJ old_ring = SelectObject(dc, ring);
            // The empty brush leaves the pill's background visible inside the ring. It is a stock
            // object and is not deleted, unlike the pen.
            HGDIOBJ old_fill = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Ellipse(dc, 12, cy - 4, 20, cy + 4);
            SelectObject(dc, old_fill);
            SelectObject(dc, old_ring);
            DeleteObject(ring);
            Text(dc, L"Starting...", kStartingText, RECT{26, 0, width - 8, height}, DT_LEFT);
            break;
        }
        case 6:
        case 7: {
            const bool notRecorded = state_ == 6;
            FillShape(dc, notRecorded ? kNotRecordedCircle : kNothingCircle,
                      [&] { Ellipse(dc, 9, cy - 6, 21, cy + 6); });
            Text(dc, notRecorded ? L"!" : L"?", kWhite, RECT{9, cy - 7, 21, cy + 6}, DT_CENTER);
            // The longest text: a size smaller so that it fits the pill.
            HFONT small = CreateFontW(11, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                      CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                      L"Segoe UI");
            HGDIOBJ previous = SelectObject(dc, small);
            Text(dc, notRecorded ? L"Not recorded \u2013 see Quelvar" : L"Nothing recognised",
                 notRecorded ? kNotRecordedText : kNothingText, RECT{24, 0, width - 4, height}, DT_LEFT);
            // Puts the 12-unit font back, so that the small one can be deleted and the clean-up at
            // the end finds the font it expects.
            SelectObject(dc, previous);
            DeleteObject(small);
            break;
        }
        case 8:
            // Nothing was typed: a grey circle with a cross.
            FillShape(dc, kCancelledCircle, [&] { Ellipse(dc, 11, cy - 5, 21, cy + 5); });
            // The rectangle is centred on y = 15, one unit above the circle's centre at 16, which
            // lifts the cross slightly.
            Text(dc, L"\u00D7", kWhite, RECT{11, cy - 7, 21, cy + 5}, DT_CENTER);
            Text(dc, L"Cancelled", kCancelledText, RECT{28, 0, width - 8, height}, DT_LEFT);
            break;
        default:
            break;
    }

    // The copy below counts in device pixels. With a 1.5 scale still set, its 252 x 48 source
    // would be read as 378 x 72, beyond the bitmap.
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    BitBlt(target, 0, 0, pill.width, pill.height, dc, 0, 0, SRCCOPY);
    // The DC must let go of the font and the bitmap before they are deleted.
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(font);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

LRESULT CALLBACK FloatingHud::WndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            if (dc) Paint(dc, pill_);
            // BeginPaint and EndPaint mark the area as painted; without the pair Windows would
            // keep sending WM_PAINT.
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            // Claims the erase as done: Paint covers the whole window, and a black fill before it
            // would flash.
            return 1;
        case WM_NCHITTEST:
            return HTCLIENT;
        case WM_TIMER:
            if (wparam == kAnimTimer) {
                frame_ = static_cast<int>(static_cast<unsigned>(frame_) + 1u);  // wraps, never overflows
                InvalidateRect(hwnd, nullptr, FALSE);
                return 0;
            }
            if (wparam == kHideTimer) {
                // Hiding takes the same path as any other state, so the callback hears of it and
                // both timers are stopped.
                SetState(0);
                return 0;
            }
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace quelvar
