#pragma once
// The dashboard's measures and the drawing pieces its drawing files share
// (the page and hero, the voice card, the recent list). Only files that draw
// include this header.
#include <cstdint>
#include <string>
#include <vector>

#include "components/layout_parts.h"
#include "components/widgets.h"
#include "theme/app_colors.h"

namespace quelvar::dashboard_draw {

// The page's measures, in logical pixels.
inline constexpr float kPageTop = 4;                 // above the hero card
inline constexpr float kPageBottom = 24;             // below the last card
inline constexpr float kCardGap = 16;                // between the cards
inline constexpr float kCardRounding = 20;
inline constexpr float kCardInset = 22;              // a card's side to its header and rows
inline constexpr float kVoiceCardHeight = 520;
inline constexpr float kRecentStackedHeight = 440;   // the recent list's card under the voice card
inline constexpr float kPillHeight = 36;
inline constexpr float kPillPadding = 16;
inline constexpr float kButtonGap = 10;
inline constexpr float kIconButton = 32;             // the square icon buttons (reveal, copy)
inline constexpr float kLineGap = 4;                 // between the lines of centred text

// The hero card.
inline constexpr float kHeroPadding = 24;
inline constexpr float kHeroGap = 16;                // the key hints to the tiles below them
inline constexpr float kHeroRowHeight = 132;         // the microphone's row
inline constexpr float kMicRadius = 36;
inline constexpr float kHeroTitleTop = 24;
inline constexpr float kHeroSubtitleTop = 56;
inline constexpr float kHeroHintsTop = 84;
inline constexpr float kHintHeight = 24;
inline constexpr float kKeyCapPadding = 7;
inline constexpr float kHeroTextMinWidth = 300;
inline constexpr float kTileWidth = 132;
inline constexpr float kTileMinWidth = 112;
inline constexpr float kTileHeight = 88;
inline constexpr float kTileGap = 12;
inline constexpr float kTileTop = 22;                // beside the title
inline constexpr float kTilesBelowTop = kHeroHintsTop + kHintHeight + kHeroGap;
inline constexpr float kTilePadding = 14;
inline constexpr float kTileIcon = 28;

// The voice canvas.
inline constexpr float kCanvasHeaderTop = 20;
inline constexpr float kCanvasHeaderHeight = 76;
inline constexpr float kCanvasHeaderIcon = 36;
inline constexpr float kCanvasFooterHeight = 64;
inline constexpr float kCanvasFooterTop = 14;
inline constexpr float kCanvasMargin = 28;           // the body's side margins
inline constexpr float kChipHeight = 26;
inline constexpr float kEngineBarHeight = 48;
inline constexpr float kEngineBarButton = 30;
inline constexpr float kEngineListWidth = 260;
inline constexpr float kEngineRowHeight = 40;
inline constexpr float kNoticeMargin = 40;           // the engine notice's side margins
// The canvas's and the engine layer's messages: a mark (an icon in its
// circle, a spinner), a title, a text and a row of actions or chips, stacked
// and centred in the room they have.
inline constexpr float kBodyMarkGap = 16;            // the mark to the title
inline constexpr float kBodyTextGap = 4;             // the title to the text
inline constexpr float kBodyActionGap = 14;          // the text to the buttons or chips
inline constexpr float kIdleMarkRadius = 32;
inline constexpr float kListeningMarkRadius = 34;
inline constexpr float kListeningGlow = 8;
inline constexpr float kWorkingSpinnerRadius = 22;
inline constexpr float kConnectingSpinnerRadius = 16;
inline constexpr float kMicrophoneMarkRadius = 30;
inline constexpr float kNoticeIcon = 36;
inline constexpr float kDevToolsIcon = 32;
inline constexpr float kNoticeLineHeight = 20;
inline constexpr int kNoticeMaxLines = 4;

// The recent list.
inline constexpr float kRecentHeaderTop = 22;
inline constexpr float kRecentHeaderHeight = 60;
inline constexpr float kRecentHeadingHeight = 20;
inline constexpr float kRecentHeaderGap = 10;        // the title to "View all" below it
inline constexpr float kRecentRowPadding = 14;
inline constexpr float kRecentLineHeight = 20;
inline constexpr int kRecentMaxLines = 2;

inline constexpr const char* kMultiLanguage = "Multi-Language";

// The dashboard's cards: rounded kCardRounding, a 1 px border.
void card(ImDrawList* dl, ImVec2 a, ImVec2 b, std::uint32_t fill, const AppColors& c);
// A pill button's width: its label, the padding, the icon when it has one.
float pillWidth(const std::string& label, bool glyph);
// A pill button with an optional icon; true on click.
bool pillButton(const char* id, ImDrawList* dl, ImVec2 a, float h, char32_t glyph, const std::string& label,
                std::uint32_t fill, std::uint32_t fg, std::uint32_t outline, float* widthOut = nullptr,
                bool alignRight = false);
// A text wrapped to a width (at most three lines), measured once: laid out
// by its height, then drawn.
struct CentredLines {
    int weight;
    float size;
    std::string text;
    std::vector<std::string> lines;
    float height;  // each line's height and the gap under it
};
CentredLines centredLines(int weight, float size, const std::string& text, float width);
// The lines centred on `cx` from `y`; the access rectangle spans
// [left, left + width). Returns the y under the last line.
float drawCentredLines(ImDrawList* dl, const CentredLines& lines, float cx, float y, float left, float width,
                       std::uint32_t color);
// The voice card's messages, centred between `top` and `bottom` in
// [x, x + w) (dashboard_messages_draw.cpp): "Connecting to Speech Engine..."
// in the engine layer; listening or transcribing, and the idle canvas with
// its feature chips, in the canvas.
void drawConnecting(ImDrawList* dl, const AppColors& c, float x, float w, float top, float bottom);
void drawWorking(ImDrawList* dl, const AppColors& c, float x, float w, float top, float bottom, bool listening);
void drawIdle(ImDrawList* dl, const AppColors& c, float x, float w, float top, float bottom);
// One line centred on `cx` at `y`, said by `id`; returns its size.
ImVec2 drawCentredLine(ImDrawList* dl, const char* id, int weight, float size, const char* text, float cx, float y,
                       std::uint32_t color);

}  // namespace quelvar::dashboard_draw
