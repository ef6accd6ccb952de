#pragma once
// FreeType faces of the system's fonts, opened from their bytes once per
// family and kept: the font chain asks them whether they have a character,
// and the fallback loader draws its glyphs with them.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "font_chain.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace quelvar::engine {

class FontFaces {
public:
    // Reads a family's bytes (empty when the family cannot be read).
    using Reader = std::function<FontBytes(const std::string& family)>;

    explicit FontFaces(Reader reader);
    ~FontFaces();
    FontFaces(const FontFaces&) = delete;
    FontFaces& operator=(const FontFaces&) = delete;

    // The family's face (read and opened at the first call), or null.
    FT_Face face(const std::string& family);
    // Whether the family's character map has `cp`. The map is kept as ranges;
    // a face that has not had a character yet is closed again when it lacks
    // this one (its bytes are read again when it is needed to draw).
    bool hasGlyph(const std::string& family, char32_t cp);
    // Bytes held by the opened faces.
    std::size_t bytesHeld() const;
    // Close every face (after the installed fonts changed).
    void clear();

private:
    struct Entry {
        FontBytes bytes;
        FT_Face face = nullptr;
        bool read = false;  // bytes were read once (an unreadable family stays unread)
        int hits = 0;       // characters it was found to have
        std::vector<std::pair<char32_t, char32_t>> cmap;  // the characters it has, as ranges
    };
    Entry& open(const std::string& family);
    Reader _reader;
    FT_Library _library = nullptr;
    std::map<std::string, Entry> _faces;
};

// The face in a collection whose family name is `family` (the first face
// when none matches or the data is a single font).
int faceIndexOf(FT_Library library, const std::vector<unsigned char>& data, const std::string& family);

}  // namespace quelvar::engine
