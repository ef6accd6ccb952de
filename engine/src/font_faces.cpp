#include "font_faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <iterator>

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

FontFaces::Entry& FontFaces::open(const std::string& family) {
    Entry& entry = _faces[family];
    if (entry.face || !_library) return entry;
    if (entry.read && entry.cmap.empty()) return entry;  // read before and unusable
    entry.read = true;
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
    if (!entry.face) {
        entry.bytes = {};  // nothing to keep for a font that cannot be used
        return entry;
    }
    if (entry.cmap.empty()) {
        FT_UInt index = 0;
        for (FT_ULong c = FT_Get_First_Char(entry.face, &index); index != 0;
             c = FT_Get_Next_Char(entry.face, c, &index)) {
            if (!entry.cmap.empty() && entry.cmap.back().second + 1 == char32_t(c)) entry.cmap.back().second = char32_t(c);
            else entry.cmap.emplace_back(char32_t(c), char32_t(c));
        }
    }
    return entry;
}

FT_Face FontFaces::face(const std::string& family) { return open(family).face; }

bool FontFaces::hasGlyph(const std::string& family, char32_t cp) {
    Entry* entry = &_faces[family];
    if (!entry->read) entry = &open(family);
    const auto& ranges = entry->cmap;
    auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(cp, char32_t(0x10FFFF)));
    const bool has = it != ranges.begin() && cp >= std::prev(it)->first && cp <= std::prev(it)->second;
    if (has) {
        ++entry->hits;
    } else if (entry->hits == 0 && entry->face) {
        // Opened only to be asked, and no character served yet: not kept.
        FT_Done_Face(entry->face);
        entry->face = nullptr;
        entry->bytes = {};
    }
    return has;
}

std::size_t FontFaces::bytesHeld() const {
    std::size_t n = 0;
    for (const auto& [name, entry] : _faces)
        if (!entry.bytes.empty()) n += entry.bytes.data->size();
    return n;
}

}  // namespace quelvar::engine
