#pragma once
// Which font draws a character that the screen's own fonts (Segoe UI or the
// bundled Inter, and the icon font) do not have, found the way Windows finds
// one. The answers of the system come through FontSystem, so the rules below
// are the same code on Windows (DirectWrite and GDI, system_fonts_win.cpp) and
// in the native tests (a table, or Debian's fonts read with FreeType).
//
// The chain, for one code point:
//   0. the screen's own fonts (in the engine ImGui tries them first, so the
//      chain is asked only for what they lack);
//   1. emoji: "Segoe UI Emoji", then "Noto Color Emoji", by name;
//   2. the system's own fallback (DirectWrite's MapCharacters), when it names
//      a font that has the character;
//   3. the preferred families, in order, that have it: Microsoft YaHei UI,
//      Yu Gothic UI, Malgun Gothic, Nirmala UI, Leelawadee UI, Segoe UI,
//      Segoe UI Symbol;
//   4. any installed family that has it, in the system's order.
// A family counts as having a character when the system's coverage says so
// (GDI's reaches only the first 65,536 code points) and the font's own
// character map confirms it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quelvar::engine {

// A font file (a collection too) that FreeType reads a piece at a time: from
// the system on Windows (GDI's GetFontData), so that a large font costs only
// the tables and glyphs that are read, or from memory.
class FontFile {
public:
    virtual ~FontFile() = default;
    virtual std::size_t size() const = 0;
    // Copies `count` bytes at `offset` into `out`; false when they cannot be read.
    virtual bool read(std::size_t offset, unsigned char* out, std::size_t count) = 0;
};

// A font file held in memory.
class MemoryFontFile final : public FontFile {
public:
    explicit MemoryFontFile(std::vector<unsigned char> data) : _data(std::move(data)) {}
    std::size_t size() const override { return _data.size(); }
    bool read(std::size_t offset, unsigned char* out, std::size_t count) override;

private:
    std::vector<unsigned char> _data;
};

// A family's font file and the face inside it (-1: the face whose family
// name is the one asked for).
struct FontSource {
    std::shared_ptr<FontFile> file;
    int faceIndex = 0;
    bool empty() const { return !file || file->size() == 0; }
};

class FontSystem {
public:
    virtual ~FontSystem() = default;
    // The installed families, in the system's order (UTF-8 names).
    virtual const std::vector<std::string>& families() = 0;
    // The family the system's own fallback names for `cp`, or "".
    virtual std::string fallbackFamily(char32_t cp) = 0;
    // Whether the system reports `family` as covering `cp`. May answer true
    // where it cannot know (beyond its coverage data); `hasGlyph` decides.
    virtual bool covers(const std::string& family, char32_t cp) = 0;
    // Whether the family's font has a glyph for `cp` in its character map.
    virtual bool hasGlyph(const std::string& family, char32_t cp) = 0;
};

// Emoji that draw as pictures (the Emoji_Presentation blocks, the regional
// indicators and the common symbols with a picture form).
bool isEmoji(char32_t cp);

class FontChain {
public:
    explicit FontChain(FontSystem& system, std::vector<std::string> screenFamilies = {})
        : _system(system), _screenFamilies(std::move(screenFamilies)) {}

    // The family that serves `cp` (answers are kept), or "" when none has it.
    const std::string& familyFor(char32_t cp);

    // Forget every answer (after the installed fonts changed).
    void reset() { _answers.clear(); }

    static const std::vector<std::string>& preferredFamilies();
    static const std::vector<std::string>& emojiFamilies();

private:
    bool installed(const std::string& family);
    bool serves(const std::string& family, char32_t cp);
    std::string choose(char32_t cp);

    FontSystem& _system;
    std::vector<std::string> _screenFamilies;
    std::map<char32_t, std::string> _answers;
};

}  // namespace quelvar::engine
