#include "font_faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>

namespace quelvar::engine {

namespace {

bool sameName(const char* a, const std::string& b) {
    if (!a) return false;
    std::string s(a);
    return s.size() == b.size() && std::equal(s.begin(), s.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

int faceIndexOf(FT_Library library, const std::vector<unsigned char>& data, const std::string& family) {
    FT_Face probe = nullptr;
    if (FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), -1, &probe) != 0) return 0;
    const long count = probe->num_faces;
    FT_Done_Face(probe);
    for (long i = 0; i < count && count > 1; ++i) {
        FT_Face f = nullptr;
        if (FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), i, &f) != 0) continue;
        const bool match = sameName(f->family_name, family);
        FT_Done_Face(f);
        if (match) return int(i);
    }
    return 0;
}

FontFaces::FontFaces(Reader reader) : _reader(std::move(reader)) { FT_Init_FreeType(&_library); }

FontFaces::~FontFaces() {
    clear();
    if (_library) FT_Done_FreeType(_library);
}

void FontFaces::clear() {
    for (auto& [name, entry] : _faces)
        if (entry.face) FT_Done_Face(entry.face);
    _faces.clear();
}

FT_Face FontFaces::face(const std::string& family) {
    if (!_library) return nullptr;
    auto it = _faces.find(family);
    if (it != _faces.end()) return it->second.face;
    Entry entry;
    entry.bytes = _reader(family);
    if (!entry.bytes.empty()) {
        const auto& data = *entry.bytes.data;
        if (entry.bytes.faceIndex < 0) entry.bytes.faceIndex = faceIndexOf(_library, data, family);
        if (FT_New_Memory_Face(_library, data.data(), FT_Long(data.size()), entry.bytes.faceIndex, &entry.face) != 0)
            entry.face = nullptr;
        if (entry.face && FT_Select_Charmap(entry.face, FT_ENCODING_UNICODE) != 0) {
            FT_Done_Face(entry.face);
            entry.face = nullptr;
        }
    }
    if (!entry.face) entry.bytes = {};  // nothing to keep for a font that cannot be used
    return _faces.emplace(family, std::move(entry)).first->second.face;
}

bool FontFaces::hasGlyph(const std::string& family, char32_t cp) {
    FT_Face f = face(family);
    return f && FT_Get_Char_Index(f, FT_ULong(cp)) != 0;
}

std::size_t FontFaces::bytesHeld() const {
    std::size_t n = 0;
    for (const auto& [name, entry] : _faces)
        if (!entry.bytes.empty()) n += entry.bytes.data->size();
    return n;
}

}  // namespace quelvar::engine
