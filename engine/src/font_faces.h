#pragma once
// FreeType faces of the system's fonts, opened once per family and kept: the
// font chain asks them whether they have a character, and the fallback loader
// draws its glyphs with them. FreeType reads each font file through a stream,
// a piece at a time, so a face holds the tables it has read (its character
// map, metrics) and not the whole file.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font_chain.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
struct FT_StreamRec_;

namespace quelvar::engine {

class FontFaces {
public:
    // Finds a family's font file (empty when the family cannot be read).
    using Reader = std::function<FontSource(const std::string& family)>;

    explicit FontFaces(Reader reader);
    ~FontFaces();
    FontFaces(const FontFaces&) = delete;
    FontFaces& operator=(const FontFaces&) = delete;

    // The family's face (read and opened at the first call), or null.
    FT_Face face(const std::string& family);
    // Whether the family's character map has `cp`. The map is kept as ranges;
    // a face that has not had a character yet is closed again when it lacks
    // this one (it is opened again when it is needed to draw).
    bool hasGlyph(const std::string& family, char32_t cp);
    // Size of the font files of the open faces.
    std::size_t bytesOpened() const;
    // Close every face (after the installed fonts changed).
    void clear();

private:
    struct Entry {
        FontSource source;
        std::shared_ptr<FT_StreamRec_> stream;  // FreeType's reader of the file, while the face is open
        FT_Face face = nullptr;
        bool read = false;  // looked up once (a family that cannot be opened is not tried again)
        int hits = 0;       // characters it was found to have
        std::vector<std::pair<char32_t, char32_t>> cmap;  // the characters it has, as ranges
    };
    Entry& open(const std::string& family);
    void close(Entry& entry);
    Reader _reader;
    FT_Library _library = nullptr;
    std::map<std::string, Entry> _faces;
};

// The face in a collection whose family name is `family` (the first face
// when none matches or the file is a single font).
int faceIndexOf(FT_Library library, FontFile& file, const std::string& family);

}  // namespace quelvar::engine
