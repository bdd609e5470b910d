// Fonts and the text layout rules, apart from the font manager object: the
// font resource's form, checked once against the bytes it has, and the
// measuring, wrapping and drawing of text into plain cels.
//
// FONT RESOURCE (type 7), little-endian:
//   0   u16  header word (kept, not used for drawing)
//   2   u16  line height: the height of every glyph and the line distance
//   10  u16  first character code
//   12  u16  last character code
//   16  6 bytes per code, last - first + 1 of them, indexed by the raw
//       character code from 0: u16 width, u32 glyph offset
//   16 + 6 x (last - first + 1): the glyph pixels; a glyph is width x line
//       height bytes, row after row, at this base + its glyph offset.
// A glyph pixel value v is drawn as colour table[v]; a mapped colour of 254
// is transparent (the cel pixel is left alone).
//
// FontView::Parse refuses a font whose header, character table or any glyph
// lies outside its bytes. A code without an entry in the table has width 0
// and draws nothing.
//
// TEXT (the same rules in measuring and drawing)
//   "\n"                   line break
//   "\\n", "\\N"           line break (measuring knows only the lower-case form)
//   "\\" + newline         line break
//   "\\" + other character that character, drawn literally
//   "^" not before "^"     switches between the normal and highlight colours;
//                          takes no room
//   "^^"                   the first is drawn as a character; the second then
//                          acts by the rules above
//   " "                    word separator; the width of code 32
//   "-"                    ends a word after itself
//
// Drawing clips to the cel: no glyph pixel is ever written outside it.
#pragma once

#include <cstddef>
#include <vector>

#include "TYPES.HPP"

constexpr size_t FONT_HEADER_BYTES = 16;
constexpr size_t FONT_ENTRY_BYTES = 6;
constexpr uint8 FONT_TRANSPARENT = 254;

enum class FontCheck {
    Ok,
    ShortHeader,  // fewer than 16 bytes
    BadRange,     // last code below first
    ShortTable,   // the character table runs past the end
    BadGlyph,     // a glyph's pixels lie outside the data
};
const char* FontCheckText(FontCheck c);

class FontView {
public:
    FontView() = default;
    // Checks the font in data (size bytes) and describes it in *out.
    static FontCheck Parse(const uint8* data, size_t size, FontView* out);

    bool Valid() const { return data_ != nullptr; }
    int32 LineHeight() const { return lineHeight_; }
    int32 HeaderWord() const { return headerWord_; }
    uint32 Entries() const { return entries_; }
    // Width and glyph offset of a character; 0 for a code without an entry.
    int32 Width(uint32 code) const;
    uint32 GlyphOffset(uint32 code) const;
    // The glyph's width x line height pixels; null for width 0.
    const uint8* Glyph(uint32 code) const;

private:
    const uint8* data_ = nullptr;
    size_t size_ = 0;
    int32 lineHeight_ = 0;
    int32 headerWord_ = 0;
    uint32 entries_ = 0;
};

// Writes a font resource's data: glyph k is the character of code k (first
// code 0, last code glyphs - 1), its pixels width x line height bytes. Glyphs
// of width 0 take no pixels. The data builder and the tests make fonts with it.
struct FontGlyph {
    uint16 width = 0;
    std::vector<uint8> pixels;  // width x line height, row after row
};
std::vector<uint8> BuildFontData(uint16 headerWord, uint16 lineHeight,
                                 const std::vector<FontGlyph>& glyphs);

// A standalone cel's pixels as a bounded drawing target.
struct TextCel {
    uint8* pixels = nullptr;
    int32 width = 0;
    int32 height = 0;
};
// A standalone cel is an 18-byte cel header (width at 8, height at 10)
// followed by width x height pixels. False when the bytes do not hold them.
bool TextCelFrom(uint8* cel, size_t bytes, TextCel* out);

// The measured size of a text: the rectangle 0, 0, x2, y2 (inclusive).
struct TextSize {
    int32 x2 = 0;
    int32 y2 = 0;
    int32 lastLineWidth = 0;
    int32 lines = 0;
};

// The layout rules on one font and two colour tables. The previous line
// start (used by alignments other than 0, 1 and 2) belongs to the caller,
// which keeps it between texts.
class TextLayout {
public:
    TextLayout(const FontView& font, const uint8* normal, const uint8* highlight,
               int32* previousLineStart)
        : font_(font), normal_(normal), highlight_(highlight), previousStart_(previousLineStart) {}

    // Width of the word at p (a lone space, or characters up to a space, a
    // line break or the end, or up to and with a "-"); *length its bytes.
    int32 MeasureWord(const char* text, size_t p, bool upperBreak, size_t* length) const;
    // The same, stopping before the first character that would pass width.
    int32 FitChars(const char* text, size_t p, int32 width, bool upperBreak, size_t* length) const;
    // Width of the line that starts at p within width w; *next where the
    // following line starts.
    int32 LineWidth(const char* text, size_t p, int32 w, size_t* next) const;
    // x of the line that starts at p, by alignment (0 left, 1 centred,
    // 2 right, else x + the previous line start), within max width less two
    // margins.
    int32 LineStart(uint8 alignment, int32 x, const char* text, size_t p, int32 maxWidth,
                    int32 margin);

    // Measures text within max width (0 means 300), with margins, at most
    // maxLines lines when maxLines > 0.
    TextSize Measure(const char* text, int32 maxWidth, int32 margin, int32 maxLines) const;

    // Lays text out from (x, y) within max width and draws lines first to
    // last (last -1: no limit) into the cel.
    void Draw(int32 x, int32 y, const char* text, const TextCel& cel, int32 maxWidth,
              int32 margin, uint8 alignment, int32 firstLine, int32 lastLine);

    // How many words in the last Draw were wider than the box and split.
    int overflows() const { return overflows_; }

private:
    void DrawChar(uint32 code, int64_t x, int64_t y, const TextCel& cel) const;

    const FontView& font_;
    const uint8* normal_;
    const uint8* highlight_;
    int32* previousStart_;
    bool highlighted_ = false;
    int overflows_ = 0;
};
