// A module for the engine's test host that draws one line of text in each of
// several scripts, to check the font chain on screen. Row i is drawn at
// y = kTop + i * kRowHeight: the line itself at x = kLeft, and at x = kRight
// the same line with every character but spaces replaced by the font's
// fallback character, which is what ImGui draws for a character that no font
// has: the line as it would look with every glyph missing (check_scripts.py
// compares the two). Below them, in two columns of boxes, the lines of the
// complex scripts (shaped, right-to-left lines aligned to the right of their
// box); check_shaping.py compares them with HarfBuzz's own rasterisation.
#include <windows.h>

#include <string>

#include "imgui.h"
#include "imgui_internal.h"
#include "quelvar_module_api.h"

namespace {

constexpr float kLeft = 24, kRight = 470, kTop = 24, kRowHeight = 52, kSize = 26;

const char* const kLines[] = {
    "Hello, world! Dictation",      // English
    "Grüße, Äpfel, Öl, Übermaß",    // German
    "Привет, как дела? Ёж",         // Russian
    "Καλημέρα κόσμε, Ωμέγα",        // Greek
    "你好，世界！语音输入",           // Chinese
    "こんにちは、世界。カタカナ",     // Japanese
    "안녕하세요 세계 한국어",          // Korean
    "😀 🎉 👍 🚀 🌍",                // emoji
};

// The complex scripts: box i at column i % 2, row i / 2 below the lines above.
constexpr float kBoxTop = 24 + 8 * 52, kBoxRow = 40, kBoxWidth = 420;
const char* const kBoxes[] = {
    "مرحبا بالعالم",                 // Arabic, joined, from the right
    "שלום עולם",                     // Hebrew, from the right
    "हिन्दी",                          // Devanagari with a conjunct
    "क्षत्रिय",                         // Devanagari with conjuncts
    "বাংলা কবিতা",                    // Bengali, a vowel sign drawn before its consonant
    "ภาษาไทย สวัสดี",                 // Thai
    "Meeting at 3 pm في المكتب",      // left to right with an Arabic run at its end
};

// `s` with every character but spaces replaced by `missing`.
std::string missingLike(const char* s, const std::string& missing) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
        int len = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : 4;
        out += *p == ' ' ? std::string(" ") : missing;
        p += len;
    }
    return out;
}

const QuelvarEngineServices* g_services = nullptr;

void draw(void*) {
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::Begin("##scripts", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    auto* font = static_cast<ImFont*>(g_services->font(g_services->engine, QUELVAR_FONT_REGULAR, kSize));
    const float scale = g_services->dpi_scale(g_services->engine);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    char missing[5];
    ImTextCharToUtf8(missing, font->FallbackChar ? unsigned(font->FallbackChar) : unsigned('?'));
    int row = 0;
    for (const char* line : kLines) {
        const float y = vp->Pos.y + (kTop + row * kRowHeight) * scale;
        g_services->draw_text(g_services->engine, dl, font, kSize * scale, vp->Pos.x + kLeft * scale, y,
                              IM_COL32(20, 22, 28, 255), line, nullptr, 0);
        dl->AddText(font, kSize * scale, ImVec2(vp->Pos.x + kRight * scale, y), IM_COL32(20, 22, 28, 255),
                    missingLike(line, missing).c_str());
        ++row;
    }
    int box = 0;
    for (const char* line : kBoxes) {
        const float x = vp->Pos.x + (box % 2 == 0 ? kLeft : kRight) * scale;
        const float y = vp->Pos.y + (kBoxTop + float(box / 2) * kBoxRow) * scale;
        g_services->draw_text(g_services->engine, dl, font, kSize * scale, x, y, IM_COL32(20, 22, 28, 255), line,
                              nullptr, kBoxWidth * scale);
        ++box;
    }
    ImGui::End();
}

void dispose(void*) {}

}  // namespace

extern "C" __declspec(dllexport) int quelvar_module_main(const QuelvarEngineServices* services) {
    if (!services || services->api_version != QUELVAR_MODULE_API_VERSION) return 1;
    g_services = services;
    services->set_clear_color(services->engine, 0xFFFFFFFF);
    static const QuelvarFontRequest fonts[] = {{QUELVAR_FONT_REGULAR, kSize}};
    QuelvarModuleApp app{};
    app.struct_size = sizeof(app);
    app.draw = draw;
    app.dispose = dispose;
    app.fonts = fonts;
    app.font_count = 1;
    services->set_app(services->engine, &app);
    return 0;
}
