#pragma once
// The two palettes every screen draws with, named by role. Colours are
// 0xAARRGGBB.
#include <cstdint>

namespace quelvar {

// a moved towards b by t (0..1, clamped), per channel including alpha.
std::uint32_t mixArgb(std::uint32_t a, std::uint32_t b, float t);

struct AppColors {
    bool isDark = false;
    std::uint32_t background;      // window, top bar, unselected badge
    std::uint32_t surface;         // sidebar, cards, dialogs
    std::uint32_t surfaceAlt;      // dropdown and field fills, secondary cards
    std::uint32_t textPrimary;     // main text; selected sidebar entry, stop button, toast
    std::uint32_t textSecondary;   // secondary text and icons
    std::uint32_t textMuted;       // subtitles, descriptions, captions
    std::uint32_t border;          // card and field outlines, sidebar edge
    std::uint32_t divider;         // lines between rows, chart grid
    std::uint32_t accent;          // primary actions, listening state, selection marks
    std::uint32_t accentStrong;    // strongest step of accent scales
    std::uint32_t accentSoft;      // accent-tinted backgrounds, listening glow
    std::uint32_t accentText;      // accent text and icons on accentSoft
    std::uint32_t success;         // ready state, switches on, the toast's check mark
    std::uint32_t successSoft;     // green-tinted backgrounds, ready glow, track of a switch that is on
    std::uint32_t info;            // blue marks
    std::uint32_t infoSoft;        // blue-tinted backgrounds
    std::uint32_t danger;          // errors and destructive marks
    std::uint32_t dangerSoft;      // destructive button waiting for its confirming click
    std::uint32_t surfaceMuted;    // selected sub-navigation entry, tiles, information boxes
    std::uint32_t chartEmpty;      // marker of an empty chart bar
    std::uint32_t chartBar;        // chart bars
    std::uint32_t toggleOff;       // track of a switch that is off
    std::uint32_t inset;           // recessed backdrop behind the speech engine view
    std::uint32_t onInverse;       // text and icons on a textPrimary fill
    std::uint32_t badgeOnInverse;  // translucent badge behind a count on the selected sidebar entry

    static const AppColors& light();
    static const AppColors& dark();
    static const AppColors& forTheme(bool isDark) { return isDark ? dark() : light(); }

    // Every colour moved from `from` towards `to` by t (0..1, clamped), per
    // channel; isDark is that of `to` from halfway.
    static AppColors blend(const AppColors& from, const AppColors& to, float t);
};

}  // namespace quelvar
