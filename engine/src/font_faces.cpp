/*
 * Opens the system's fonts with FreeType through a stream over FontFile and answers which
 * characters they have. An entry passes through open(), which finds the file, opens the face and
 * records its character ranges, and close(), which frees the face, stream and file but keeps the
 * ranges. hasGlyph() can thus answer from the ranges while the face is closed, and face() opens it
 * again for drawing. clear() drops the entries with everything they remember.
 */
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

// FreeType's read function for a FontFile (a count of 0 asks only whether
// the offset can be reached).
unsigned long readFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    auto* file = static_cast<FontFile*>(stream->descriptor.pointer);
    if (count == 0) return offset <= stream->size ? 0 : 1;
    if (offset >= stream->size) return 0;
    // Shortens a read that runs past the end: size 1000, offset 900 and count 200 read 100 bytes.
    // The test above keeps the subtraction from wrapping.
    count = std::min(count, stream->size - offset);
    return file->read(offset, buffer, count) ? count : 0;
}

// Opens face `index` of `file` with `stream` as its reader; the stream must
// outlive the face.
FT_Face openFace(FT_Library library, FT_StreamRec& stream, FontFile& file, long index) {
    stream = FT_StreamRec{};
    stream.size = static_cast<unsigned long>(file.size());
    // FreeType gets a raw pointer, so the file must outlive the face as well.
    stream.descriptor.pointer = &file;
    stream.read = readFile;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream;
    FT_Face face = nullptr;
    return FT_Open_Face(library, &args, index, &face) == 0 ? face : nullptr;
}

}  // namespace

int faceIndexOf(FT_Library library, FontFile& file, const std::string& family) {
    FT_StreamRec stream;
    // Index -1 opens no particular face; it serves to learn how many the file holds.
    FT_Face probe = openFace(library, stream, file, -1);
    if (!probe) return 0;
    const long count = probe->num_faces;
    FT_Done_Face(probe);
    for (long i = 0; i < count && count > 1; ++i) {
        // `stream` is overwritten by each openFace(), so the face before must be closed by now.
        FT_Face f = openFace(library, stream, file, i);
        if (!f) continue;
        const bool match = sameName(f->family_name, family);
        FT_Done_Face(f);
        if (match) return int(i);
    }
    return 0;
}

FontFaces::FontFaces(Reader reader) : _reader(std::move(reader)) { FT_Init_FreeType(&_library); }

FontFaces::~FontFaces() {
    // The faces belong to the library, so they must be closed before it is shut down.
    clear();
    if (_library) FT_Done_FreeType(_library);
}

void FontFaces::clear() {
    for (auto& [name, entry] : _faces) close(entry);
    _faces.clear();
}

FontFaces::Entry& FontFaces::open(const std::string& family) {
    Entry& entry = _faces[family];
    if (entry.face || !_library) return entry;
    // An empty `cmap` after a lookup marks a failed font; a filled one without a face marks a font
    // closed by hasGlyph(), which is opened again below.
    if (entry.read && entry.cmap.empty()) return entry;  // looked up before and unusable
    entry.read = true;
    entry.source = _reader(family);
    if (!entry.source.empty()) {
        FontFile& file = *entry.source.file;
        if (entry.source.faceIndex < 0) entry.source.faceIndex = faceIndexOf(_library, file, family);
        entry.stream = std::make_shared<FT_StreamRec>();
        entry.face = openFace(_library, *entry.stream, file, entry.source.faceIndex);
        // Lookups are made by Unicode code point, so a font without a Unicode character map is
        // treated as unusable.
        if (entry.face && FT_Select_Charmap(entry.face, FT_ENCODING_UNICODE) != 0) {
            FT_Done_Face(entry.face);
            entry.face = nullptr;
        }
    }
    if (!entry.face) {
        close(entry);  // nothing to keep for a font that cannot be used
        return entry;
    }
    if (entry.cmap.empty()) {
        FT_UInt index = 0;
        for (FT_ULong c = FT_Get_First_Char(entry.face, &index); index != 0;
             c = FT_Get_Next_Char(entry.face, c, &index)) {
            // Characters come in ascending order, so neighbours join the last range: 65, 66, 67,
            // 97 become (65, 67) and (97, 97).
            if (!entry.cmap.empty() && entry.cmap.back().second + 1 == char32_t(c)) entry.cmap.back().second = char32_t(c);
            else entry.cmap.emplace_back(char32_t(c), char32_t(c));
        }
    }
    return entry;
}

void FontFaces::close(Entry& entry) {
    // The order matters: the face reads through the stream, and the stream points to the file in
    // `source`.
    if (entry.face) FT_Done_Face(entry.face);
    entry.face = nullptr;
    entry.stream.reset();
    entry.source = {};
}

FT_Face FontFaces::face(const std::string& family) { return open(family).face; }

bool FontFaces::hasGlyph(const std::string& family, char32_t cp) {
    Entry* entry = &_faces[family];
    if (!entry->read) entry = &open(family);
    const auto& ranges = entry->cmap;
    // Finds the first range that starts after `cp`; the one before it is the sole candidate. With
    // (65, 67) and (97, 97), 66 lies inside the first, while 80 reaches the same range and exceeds
    // its end. The large second value makes a range starting exactly at `cp` count as before.
    auto it = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(cp, char32_t(0x10FFFF)));
    const bool has = it != ranges.begin() && cp >= std::prev(it)->first && cp <= std::prev(it)->second;
    if (has) {
        ++entry->hits;
    } else if (entry->hits == 0 && entry->face) {
        // This ends the life of a pointer that face() returned earlier, so do not hold one across
        // a call that may miss while `hits` is 0.
        close(*entry);  // opened only to be asked, and no character served yet: not kept
    }
    return has;
}

std::size_t FontFaces::bytesOpened() const {
    std::size_t n = 0;
    for (const auto& [name, entry] : _faces)
        if (entry.face) n += entry.source.file->size();
    return n;
}

}  // namespace quelvar::engine
