// The engine's fonts: Segoe UI when the system has it, else Inter from the
// module's assets, else ImGui's built-in font; the icon font merged into each,
// then the system's fonts for every other character (fallback_fonts.h).
// One ImFont per weight: ImGui loads glyphs on demand at whatever size a
// frame draws, so sizes need no fonts of their own.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine_internal.h"
#include "fallback_fonts.h"
#include "shaped_text.h"
#include "imgui.h"

namespace quelvar::engine {

namespace {

// Icon fonts put their glyphs in the private use area.
const ImWchar kIconRanges[] = {0xE000, 0xF8FF, 0};

bool looksLikeFont(const std::vector<unsigned char>& d) {
    // The length test also keeps the four-byte comparisons inside the data.
    if (d.size() < 12) return false;
    static const unsigned char kTags[][4] = {{0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}, {'t', 't', 'c', 'f'}};
    for (const auto& tag : kTags)
        if (std::memcmp(d.data(), tag, 4) == 0) return true;
    return false;
}

// Reads a font file in one piece. A file that cannot be opened leaves `out` untouched, while a
// later failure empties it; FontSet takes empty data to mean that the face is absent.
bool readWholeFile(const std::wstring& path, std::vector<unsigned char>& out) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // The size must be below 64 MiB (67,108,864 bytes), which also lets it fit the DWORD here and
    // the int that build() passes to ImGui.
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20);
    if (ok) {
        out.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &read, nullptr) && read == out.size();
    }
    CloseHandle(f);
    if (!ok || !looksLikeFont(out)) {
        out.clear();
        return false;
    }
    return true;
}

std::wstring windowsFontsFolder() {
    wchar_t dir[MAX_PATH];
    UINT n = GetWindowsDirectoryW(dir, MAX_PATH);
    // A result of MAX_PATH or more is the length needed, not the length written, so `dir` holds no
    // usable path then.
    if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\Fonts\\";
    return std::wstring(dir, n) + L"\\Fonts\\";
}

}  // namespace

// `_text` is made from `*_fallback`, so `_fallback` must stay declared before it; it is then also
// destroyed after it.
FontSet::FontSet(std::wstring assetsPath)
    : _assetsPath(std::move(assetsPath)),
      _fallback(std::make_unique<FallbackFonts>(makeSystemFonts())),
      _text(std::make_unique<ShapedText>(*_fallback)) {}

// Defined here because the header only forward-declares FallbackFonts and ShapedText, and
// unique_ptr needs the complete types to delete them.
FontSet::~FontSet() = default;

void FontSet::reloadFiles() {
    // Marks the files as stale without touching the loaded data, which the atlas still points to;
    // the next build() reads them again.
    _located = false;
    _text->reset();
    _fallback->reload();
}

std::size_t FontSet::fallbackBytes() const { return _fallback->bytesOpened(); }

void FontSet::locateFiles() {
    // Set before the search, so fonts that are missing are not looked for again at each build,
    // until reloadFiles().
    _located = true;
    _regular = {}, _medium = {}, _semibold = {}, _bold = {}, _icons = {};
    auto load = [](Face& face, const std::wstring& path) {
        if (readWholeFile(path, face.data)) face.path = path;
        return !face.data.empty();
    };
    const std::wstring sys = windowsFontsFolder();
    // The regular face alone decides the family, so Segoe UI and Inter are not mixed. No medium
    // face is loaded in this branch; faceFor() then gives the semibold one, if present, for a
    // medium request.
    if (load(_regular, sys + L"segoeui.ttf")) {
        load(_semibold, sys + L"seguisb.ttf");
        load(_bold, sys + L"segoeuib.ttf");
    } else {
        const std::wstring own = _assetsPath + L"\\fonts\\";
        // load() reports whether the face has data, so the .ttf is tried when the .otf could not
        // be used.
        load(_regular, own + L"Inter-Regular.otf") || load(_regular, own + L"Inter-Regular.ttf");
        load(_medium, own + L"Inter-Medium.otf") || load(_medium, own + L"Inter-Medium.ttf");
        load(_semibold, own + L"Inter-SemiBold.otf") || load(_semibold, own + L"Inter-SemiBold.ttf");
        load(_bold, own + L"Inter-Bold.otf") || load(_bold, own + L"Inter-Bold.ttf");
    }
    load(_icons, _assetsPath + L"\\fonts\\MaterialIcons-Regular.ttf");
    _regularSource = _regular.path.empty() ? L"(built-in)" : _regular.path;
}

// Lists the four faces from best to worst substitute for the weight and returns the first that was
// loaded. The pointer is to a member of this FontSet. Null means no text face was found, and
// build() then takes ImGui's built-in font.
const FontSet::Face* FontSet::faceFor(int weight) {
    const Face* order[4];
    if (weight >= QUELVAR_FONT_BOLD) order[0] = &_bold, order[1] = &_semibold, order[2] = &_medium, order[3] = &_regular;
    else if (weight >= QUELVAR_FONT_SEMIBOLD) order[0] = &_semibold, order[1] = &_bold, order[2] = &_medium, order[3] = &_regular;
    else if (weight >= QUELVAR_FONT_MEDIUM) order[0] = &_medium, order[1] = &_semibold, order[2] = &_regular, order[3] = &_bold;
    else order[0] = &_regular, order[1] = &_medium, order[2] = &_semibold, order[3] = &_bold;
    for (const Face* f : order)
        if (!f->data.empty()) return f;
    return nullptr;
}

void FontSet::build(const std::vector<QuelvarFontRequest>& requests) {
    if (!_located) locateFiles();
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // Clearing destroys the atlas's fonts, so `_built` is emptied too, and an ImFont pointer got
    // from nearest() before a build must not be used after it.
    atlas->Clear();
    _text->reset();
    _built.clear();

    std::vector<int> weights;
    // Keeps one entry per weight in the order of first request: bold, regular, bold, medium become
    // bold, regular, medium, and the sort below then makes that regular, bold, medium.
    for (const auto& req : requests)
        if (std::find(weights.begin(), weights.end(), req.weight) == weights.end()) weights.push_back(req.weight);
    if (weights.empty()) weights.push_back(QUELVAR_FONT_REGULAR);
    // The regular weight first: it is ImGui's default font.
    std::stable_sort(weights.begin(), weights.end(), [](int a, int b) {
        return (a == QUELVAR_FONT_REGULAR) > (b == QUELVAR_FONT_REGULAR);
    });

    for (int weight : weights) {
        ImFont* font = nullptr;
        if (const Face* face = faceFor(weight)) {
            ImFontConfig cfg;
            // The bytes stay owned by the Face. Two weights can share one Face when a file is
            // missing, so the atlas must not free them.
            cfg.FontDataOwnedByAtlas = false;
            cfg.SizePixels = kDefaultSize;
            // Text fonts may carry glyphs of their own in the private use
            // area (Inter does); the icons there come from the icon font.
            if (!_icons.data.empty()) cfg.GlyphExcludeRanges = kIconRanges;
            font = atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(face->data.data()),
                                               static_cast<int>(face->data.size()), kDefaultSize, &cfg);
        } else {
            ImFontConfig cfg;
            cfg.SizePixels = kDefaultSize;
            font = atlas->AddFontDefault(&cfg);
        }
        // MergeMode adds a source to the font added last, so the icons and the system fonts must
        // follow their text font directly, before the loop adds the next weight.
        if (font && !_icons.data.empty()) {
            ImFontConfig cfg;
            cfg.FontDataOwnedByAtlas = false;
            cfg.MergeMode = true;
            cfg.SizePixels = kDefaultSize;
            // Moves the icons down by round(15 * 0.2) = 3 pixels at the default size.
            cfg.GlyphOffset = ImVec2(0, std::round(kDefaultSize * 0.2f));
            cfg.GlyphRanges = kIconRanges;
            atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(_icons.data.data()),
                                        static_cast<int>(_icons.data.size()), kDefaultSize, &cfg);
        }
        if (font) {
            ImFontConfig cfg;
            cfg.MergeMode = true;
            cfg.SizePixels = kDefaultSize;
            // This source has no font data of its own; its glyphs come from the loader's
            // callbacks. It is added last so that the text and icon fonts are asked first.
            cfg.FontLoader = _fallback->loader();
            std::snprintf(cfg.Name, sizeof(cfg.Name), "system fonts");
            atlas->AddFont(&cfg);
            _built.push_back({weight, font});
        }
    }

    // Ensures that `_built` has at least one entry, which the front() below relies on.
    if (_built.empty()) {
        engineLog("[Engine] no font could be added; using the built-in font");
        atlas->Clear();
        ImFontConfig cfg;
        cfg.SizePixels = kDefaultSize;
        _built.push_back({QUELVAR_FONT_REGULAR, atlas->AddFontDefault(&cfg)});
    }
    ImGui::GetIO().FontDefault = _built.front().font;
}

// The strict comparison lets the font built first win a tie: with 400 and 600 built in that order,
// a request for 500 gets 400. As build() puts the regular weight first, it wins its ties.
ImFont* FontSet::nearest(int weight) const {
    const Built* best = nullptr;
    for (const auto& b : _built)
        if (!best || std::abs(b.weight - weight) < std::abs(best->weight - weight)) best = &b;
    return best ? best->font : nullptr;
}

}  // namespace quelvar::engine
