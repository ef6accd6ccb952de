// The system's fonts the Windows way, for the font chain:
//   - DirectWrite's system fallback (IDWriteFactory2::GetSystemFontFallback,
//     MapCharacters), where it exists (Windows 8.1 and later) and names a font;
//   - GDI: the installed families (EnumFontFamiliesExW), their coverage
//     (GetFontUnicodeRanges, first 65,536 code points only) and their files
//     (GetFontData, read a piece at a time as FreeType asks; the whole
//     collection through the 'ttcf' table).
// DirectWrite is bound by name from dwrite.dll, so the engine loads where it
// is missing.
#include <windows.h>
#include <dwrite_2.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "engine_internal.h"
#include "wide_text.h"
#include "system_fonts.h"

namespace quelvar::engine {

namespace {

using platform::narrow;
using platform::widen;

// The text DirectWrite's fallback maps: one code point, no locale.
class OneCharacterSource final : public IDWriteTextAnalysisSource {
public:
    explicit OneCharacterSource(char32_t cp) {
        if (cp >= 0x10000) {
            _text[0] = wchar_t(0xD800 + ((cp - 0x10000) >> 10));
            _text[1] = wchar_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            _length = 2;
        } else {
            _text[0] = wchar_t(cp);
            _length = 1;
        }
    }
    UINT32 length() const { return _length; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDWriteTextAnalysisSource)) {
            *out = static_cast<IDWriteTextAnalysisSource*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }   // lives on the caller's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTextAtPosition(UINT32 pos, const WCHAR** text, UINT32* length) override {
        *text = pos < _length ? _text + pos : nullptr;
        *length = pos < _length ? _length - pos : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTextBeforePosition(UINT32 pos, const WCHAR** text, UINT32* length) override {
        *text = pos > 0 && pos <= _length ? _text : nullptr;
        *length = pos > 0 && pos <= _length ? pos : 0;
        return S_OK;
    }
    DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetParagraphReadingDirection() override {
        return DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32, UINT32* length, const WCHAR** locale) override {
        *locale = L"";
        *length = _length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumberSubstitution(UINT32, UINT32* length, IDWriteNumberSubstitution** s) override {
        *s = nullptr;
        *length = _length;
        return S_OK;
    }

private:
    wchar_t _text[2] = {};
    UINT32 _length = 0;
};

template <class T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

std::string familyName(IDWriteFont* font) {
    std::string name;
    IDWriteFontFamily* family = nullptr;
    IDWriteLocalizedStrings* names = nullptr;
    if (SUCCEEDED(font->GetFontFamily(&family)) && SUCCEEDED(family->GetFamilyNames(&names))) {
        UINT32 index = 0;
        BOOL exists = FALSE;
        if (FAILED(names->FindLocaleName(L"en-us", &index, &exists)) || !exists) index = 0;
        UINT32 length = 0;
        if (names->GetCount() > index && SUCCEEDED(names->GetStringLength(index, &length))) {
            std::wstring w(length + 1, L'\0');
            if (SUCCEEDED(names->GetString(index, w.data(), length + 1))) {
                w.resize(length);
                name = narrow(w);
            }
        }
    }
    release(names);
    release(family);
    return name;
}

// A family's font selected into a device context for as long as it lives.
struct FontInDc {
    HDC dc;
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    FontInDc(const FontInDc&) = delete;
    FontInDc& operator=(const FontInDc&) = delete;
    FontInDc(HDC d, const std::string& family) : dc(d) {
        LOGFONTW lf{};
        lf.lfHeight = -16;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
        std::wstring w = widen(family);
        wcsncpy(lf.lfFaceName, w.c_str(), LF_FACESIZE - 1);
        font = CreateFontIndirectW(&lf);
        if (font) old = SelectObject(dc, font);
    }
    ~FontInDc() {
        if (old) SelectObject(dc, old);
        if (font) DeleteObject(font);
    }
    // The selected font is the family asked for (GDI substitutes another otherwise).
    bool isFamily(const std::string& family) const {
        wchar_t face[LF_FACESIZE] = {};
        return font && GetTextFaceW(dc, LF_FACESIZE, face) > 0 && _wcsicmp(face, widen(family).c_str()) == 0;
    }
};

// A family's font file read through GDI a piece at a time (GetFontData with
// an offset), from a device context of its own that keeps the font selected:
// the whole collection through the 'ttcf' table, else the single font.
class GdiFontFile final : public FontFile {
public:
    explicit GdiFontFile(const std::string& family) : _dc(CreateCompatibleDC(nullptr)) {
        if (!_dc) return;
        _font.emplace(_dc, family);
        if (!_font->isFamily(family)) return;
        const DWORD ttcf = 0x66637474;  // 'ttcf' as GetFontData takes it (bytes in file order)
        for (DWORD table : {ttcf, DWORD(0)}) {
            const DWORD size = GetFontData(_dc, table, 0, nullptr, 0);
            if (size != GDI_ERROR && size > 0) {
                _table = table;
                _size = size;
                return;
            }
        }
    }
    ~GdiFontFile() override {
        _font.reset();
        if (_dc) DeleteDC(_dc);
    }
    std::size_t size() const override { return _size; }
    bool collection() const { return _table != 0; }
    bool read(std::size_t offset, unsigned char* out, std::size_t count) override {
        if (offset > _size || count > _size - offset) return false;
        return GetFontData(_dc, _table, DWORD(offset), out, DWORD(count)) == DWORD(count);
    }

private:
    HDC _dc;
    std::optional<FontInDc> _font;
    DWORD _table = 0;
    DWORD _size = 0;
};

class WindowsFontSystem final : public SystemFonts {
public:
    WindowsFontSystem() : _faces([this](const std::string& family) { return readFamily(family); }) {
        _dc = CreateCompatibleDC(nullptr);
    }
    ~WindowsFontSystem() override {
        _faces.clear();
        release(_fallback);
        release(_factory);
        if (_dc) DeleteDC(_dc);
    }

    const std::vector<std::string>& families() override {
        if (!_enumerated) enumerate();
        return _families;
    }

    std::string fallbackFamily(char32_t cp) override {
        if (!bindDirectWrite()) return {};
        OneCharacterSource source(cp);
        UINT32 mapped = 0;
        IDWriteFont* font = nullptr;
        FLOAT scale = 1.0f;
        std::string name;
        if (SUCCEEDED(_fallback->MapCharacters(&source, 0, source.length(), nullptr, L"Segoe UI",
                                               DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                               DWRITE_FONT_STRETCH_NORMAL, &mapped, &font, &scale)) &&
            font && mapped > 0)
            name = familyName(font);
        release(font);
        return name;
    }

    bool covers(const std::string& family, char32_t cp) override {
        if (cp > 0xFFFF) return false;  // beyond what GDI's coverage describes
        const auto& ranges = coverage(family);
        auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(cp, char32_t(0x10FFFF)));
        if (it == ranges.begin()) return false;
        --it;
        return cp >= it->first && cp <= it->second;
    }

    bool hasGlyph(const std::string& family, char32_t cp) override { return _faces.hasGlyph(family, cp); }

    FontFaces& faces() override { return _faces; }

    void reload() override {
        _faces.clear();
        _families.clear();
        _coverage.clear();
        _enumerated = false;
    }

private:

    // Every family but the vertical faces: fonts made only of colour bitmaps
    // (Noto Color Emoji) may be reported as raster fonts, yet GetFontData
    // reads them; a family whose bytes cannot be read is skipped later.
    static int CALLBACK onFamily(const LOGFONTW* lf, const TEXTMETRICW*, DWORD, LPARAM param) {
        auto* self = reinterpret_cast<WindowsFontSystem*>(param);
        if (lf->lfFaceName[0] == L'@') return 1;
        std::string name = narrow(lf->lfFaceName);
        if (self->_seen.insert(name).second) self->_families.push_back(name);
        return 1;
    }

    void enumerate() {
        _enumerated = true;
        _seen.clear();
        if (!_dc) return;
        LOGFONTW lf{};
        lf.lfCharSet = DEFAULT_CHARSET;
        EnumFontFamiliesExW(_dc, &lf, onFamily, reinterpret_cast<LPARAM>(this), 0);
    }

    const std::vector<std::pair<char32_t, char32_t>>& coverage(const std::string& family) {
        auto it = _coverage.find(family);
        if (it != _coverage.end()) return it->second;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        FontInDc sel(_dc, family);
        if (sel.isFamily(family)) {
            DWORD size = GetFontUnicodeRanges(_dc, nullptr);
            if (size > 0) {
                std::vector<unsigned char> buf(size);
                auto* set = reinterpret_cast<GLYPHSET*>(buf.data());
                if (GetFontUnicodeRanges(_dc, set) > 0) {
                    for (DWORD i = 0; i < set->cRanges; ++i) {
                        char32_t lo = set->ranges[i].wcLow;
                        ranges.emplace_back(lo, lo + set->ranges[i].cGlyphs - 1);
                    }
                }
            }
        }
        std::sort(ranges.begin(), ranges.end());
        return _coverage.emplace(family, std::move(ranges)).first->second;
    }

    FontSource readFamily(const std::string& family) {
        FontSource out;
        auto file = std::make_shared<GdiFontFile>(family);
        if (file->size() == 0) return out;
        out.faceIndex = file->collection() ? -1 : 0;
        engineLog("[Engine] font \"" + family + "\": " + std::to_string(file->size() / 1024) +
                  " KiB opened for the font chain");
        out.file = std::move(file);
        return out;
    }

    bool bindDirectWrite() {
        if (_dwriteTried) return _fallback != nullptr;
        _dwriteTried = true;
        HMODULE dwrite = LoadLibraryW(L"dwrite.dll");  // kept loaded for the process
        if (!dwrite) return false;
        using CreateFactory = HRESULT(WINAPI*)(DWRITE_FACTORY_TYPE, REFIID, IUnknown**);
        auto create = reinterpret_cast<CreateFactory>(reinterpret_cast<void*>(GetProcAddress(dwrite, "DWriteCreateFactory")));
        if (!create) return false;
        IUnknown* unknown = nullptr;
        if (FAILED(create(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory2), &unknown)) || !unknown) return false;
        _factory = static_cast<IDWriteFactory2*>(unknown);
        if (FAILED(_factory->GetSystemFontFallback(&_fallback))) _fallback = nullptr;
        return _fallback != nullptr;
    }

    HDC _dc = nullptr;
    bool _enumerated = false;
    std::vector<std::string> _families;
    std::set<std::string> _seen;
    std::map<std::string, std::vector<std::pair<char32_t, char32_t>>> _coverage;
    bool _dwriteTried = false;
    IDWriteFactory2* _factory = nullptr;
    IDWriteFontFallback* _fallback = nullptr;
    FontFaces _faces;
};

}  // namespace

std::unique_ptr<SystemFonts> makeSystemFonts() { return std::make_unique<WindowsFontSystem>(); }

}  // namespace quelvar::engine
