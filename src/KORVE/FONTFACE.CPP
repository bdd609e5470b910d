// Font resources and the text layout rules (see FONTFACE.HPP).
#include "FONTFACE.HPP"

#include <algorithm>

#include "BYTES.HPP"
#include "MONO.HPP"

namespace {

uint16 Le16(const uint8* p) { return uint16(p[0] | (p[1] << 8)); }
uint32 Le32(const uint8* p) {
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

// One unit of text.
enum class Tok { End, Break, Switch, Space, Char };
struct Token {
    Tok kind = Tok::End;
    uint8 code = 0;
    size_t length = 0;
};

// The token at p. upperBreak: a backslash before "N" breaks the line too
// (drawing), else it is an escaped "N" (measuring). A backslash that ends the
// text ends it.
Token Next(const char* text, size_t p, bool upperBreak) {
    const uint8 c = uint8(text[p]);
    if (c == 0) return {};
    if (c == '\n') return {Tok::Break, 0, 1};
    if (c == '\\') {
        const uint8 d = uint8(text[p + 1]);
        if (d == 0) return {};
        if (d == 'n' || d == '\n' || (upperBreak && d == 'N')) return {Tok::Break, 0, 2};
        return {Tok::Char, d, 2};
    }
    if (c == '^') {
        if (text[p + 1] == '^') return {Tok::Char, '^', 1};
        return {Tok::Switch, 0, 1};
    }
    if (c == ' ') return {Tok::Space, ' ', 1};
    return {Tok::Char, c, 1};
}

// Sums of pixel positions are kept in 64 bits and stored clamped.
int32 Clamp32(int64_t v) {
    return int32(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

const char* FontCheckText(FontCheck c) {
    switch (c) {
    case FontCheck::Ok: return "ok";
    case FontCheck::ShortHeader: return "header cut short";
    case FontCheck::BadRange: return "last code below the first";
    case FontCheck::ShortTable: return "character table cut short";
    case FontCheck::BadGlyph: return "glyph outside the data";
    }
    return "?";
}

FontCheck FontView::Parse(const uint8* data, size_t size, FontView* out) {
    *out = FontView();
    ByteReader in(data, size);
    const uint16 headerWord = in.u16();
    const uint16 lineHeight = in.u16();
    in.skip(6);
    const uint16 first = in.u16();
    const uint16 last = in.u16();
    in.skip(2);
    if (!in.ok()) return FontCheck::ShortHeader;
    if (last < first) return FontCheck::BadRange;
    const uint32 entries = uint32(last - first) + 1;
    const uint8* table = in.view(size_t(entries) * FONT_ENTRY_BYTES);
    if (!table) return FontCheck::ShortTable;
    const size_t base = in.pos();
    const size_t glyphBytes = size - base;
    for (uint32 i = 0; i < entries; ++i) {
        const uint8* e = table + size_t(i) * FONT_ENTRY_BYTES;
        const uint64_t need = uint64_t(Le16(e)) * lineHeight;
        if (need == 0) continue;
        const uint64_t offset = Le32(e + 2);
        if (offset > glyphBytes || need > glyphBytes - offset) return FontCheck::BadGlyph;
    }
    out->data_ = data;
    out->size_ = size;
    out->lineHeight_ = lineHeight;
    out->headerWord_ = headerWord;
    out->entries_ = entries;
    return FontCheck::Ok;
}

int32 FontView::Width(uint32 code) const {
    if (!data_ || code >= entries_) return 0;
    return Le16(data_ + FONT_HEADER_BYTES + size_t(code) * FONT_ENTRY_BYTES);
}

uint32 FontView::GlyphOffset(uint32 code) const {
    if (!data_ || code >= entries_) return 0;
    return Le32(data_ + FONT_HEADER_BYTES + size_t(code) * FONT_ENTRY_BYTES + 2);
}

const uint8* FontView::Glyph(uint32 code) const {
    if (Width(code) == 0 || lineHeight_ == 0) return nullptr;
    return data_ + FONT_HEADER_BYTES + size_t(entries_) * FONT_ENTRY_BYTES + GlyphOffset(code);
}

std::vector<uint8> BuildFontData(uint16 headerWord, uint16 lineHeight,
                                 const std::vector<FontGlyph>& glyphs) {
    ByteWriter out;
    const uint16 last = uint16(glyphs.empty() ? 0 : glyphs.size() - 1);
    out.u16(headerWord);
    out.u16(lineHeight);
    out.zeros(6);
    out.u16(0);
    out.u16(last);
    out.zeros(2);
    uint32 offset = 0;
    for (size_t i = 0; i <= last; ++i) {
        const uint16 w = i < glyphs.size() ? glyphs[i].width : 0;
        out.u16(w);
        out.u32(w ? offset : 0);
        offset += uint32(w) * lineHeight;
    }
    for (const FontGlyph& g : glyphs) {
        const size_t n = size_t(g.width) * lineHeight;
        std::vector<uint8> px = g.pixels;
        px.resize(n, 0);
        out.bytes(px.data(), n);
    }
    return out.data();
}

bool TextCelFrom(uint8* cel, size_t bytes, TextCel* out) {
    *out = TextCel();
    if (!cel || bytes < 18) return false;
    const int32 w = Le16(cel + 8);
    const int32 h = Le16(cel + 10);
    if (uint64_t(w) * uint64_t(h) > bytes - 18) return false;
    out->pixels = cel + 18;
    out->width = w;
    out->height = h;
    return true;
}

// ---------------------------------------------------------------------------

int32 TextLayout::MeasureWord(const char* text, size_t p, bool upperBreak, size_t* length) const {
    Token t = Next(text, p, upperBreak);
    if (t.kind == Tok::Space) {
        *length = 1;
        return font_.Width(' ');
    }
    int64_t w = 0;
    size_t q = p;
    for (;;) {
        t = Next(text, q, upperBreak);
        if (t.kind == Tok::End || t.kind == Tok::Break || t.kind == Tok::Space) break;
        q += t.length;
        if (t.kind == Tok::Switch) continue;
        w += font_.Width(t.code);
        if (t.code == '-') break;
    }
    *length = q - p;
    return Clamp32(w);
}

int32 TextLayout::FitChars(const char* text, size_t p, int32 width, bool upperBreak,
                           size_t* length) const {
    Token t = Next(text, p, upperBreak);
    if (t.kind == Tok::Space) {
        const int32 sw = font_.Width(' ');
        *length = sw <= width ? 1 : 0;
        return sw <= width ? sw : 0;
    }
    int64_t w = 0;
    size_t q = p;
    for (;;) {
        t = Next(text, q, upperBreak);
        if (t.kind == Tok::End || t.kind == Tok::Break || t.kind == Tok::Space) break;
        if (t.kind == Tok::Switch) {
            q += t.length;
            continue;
        }
        const int32 cw = font_.Width(t.code);
        if (w + cw > width) break;
        w += cw;
        q += t.length;
        if (t.code == '-') break;
    }
    *length = q - p;
    return Clamp32(w);
}

int32 TextLayout::LineWidth(const char* text, size_t p, int32 w, size_t* next) const {
    int64_t sum = 0;
    size_t q = p;
    size_t lastEnd = p;  // end of the last word that was not a space
    int64_t lastSum = 0;
    for (;;) {
        const Token t = Next(text, q, false);
        if (t.kind == Tok::End) {
            *next = q;
            return Clamp32(sum);
        }
        if (t.kind == Tok::Break) {
            *next = q + t.length;
            return Clamp32(sum);
        }
        size_t len = 0;
        const int32 ww = MeasureWord(text, q, false, &len);
        if (q == p) {
            if (ww > w) {
                // A word wider than the line alone: the characters that fit,
                // and always at least one, so every line moves on.
                int32 fit = FitChars(text, q, w, false, &len);
                if (len == 0) {
                    len = t.length;
                    fit = t.kind == Tok::Switch ? 0 : font_.Width(t.code);
                }
                *next = q + len;
                return fit;
            }
        } else if (sum + ww >= w) {
            if (lastEnd == p) {
                *next = q;
                return Clamp32(sum);
            }
            *next = lastEnd;
            return Clamp32(lastSum);
        }
        sum += ww;
        q += len;
        if (t.kind != Tok::Space) {
            lastEnd = q;
            lastSum = sum;
        }
    }
}

int32 TextLayout::LineStart(uint8 alignment, int32 x, const char* text, size_t p, int32 maxWidth,
                            int32 margin) {
    const int64_t w = int64_t(maxWidth) - 2 * int64_t(margin);
    const int32 wc = Clamp32(w);
    size_t next = 0;
    const int64_t lw = LineWidth(text, p, wc, &next);
    const bool fits = (lw != 0 && lw <= w) || text[0] == 0;
    int64_t start = x;
    switch (alignment) {
    case 0: break;
    case 1:
        if (fits) start += (w - lw) / 2;
        break;
    case 2:
        if (fits) start += w - lw;
        break;
    default: start += *previousStart_; break;
    }
    *previousStart_ = Clamp32(start);
    return *previousStart_;
}

TextSize TextLayout::Measure(const char* text, int32 maxWidth, int32 margin, int32 maxLines) const {
    if (maxWidth == 0) maxWidth = 300;
    const int32 w = Clamp32(int64_t(maxWidth) - 2 * int64_t(margin));
    const int64_t h = font_.LineHeight();
    int64_t height = h;
    int64_t widest = 0;
    int64_t lastWidth = 0;
    int32 lines = 0;
    size_t p = 0;
    for (;;) {
        size_t next = 0;
        lastWidth = LineWidth(text, p, w, &next);
        widest = std::max<int64_t>(widest, 2 * int64_t(margin) + lastWidth);
        ++lines;
        p = next;
        if (text[p] == 0 || Next(text, p, false).kind == Tok::End) break;
        height += h;
    }
    if (maxLines > 0) height = std::min<int64_t>(height, int64_t(maxLines) * h);
    TextSize s;
    s.x2 = Clamp32(widest);
    s.y2 = Clamp32(2 * int64_t(margin) + height);
    s.lastLineWidth = Clamp32(lastWidth);
    s.lines = lines;
    return s;
}

void TextLayout::DrawChar(uint32 code, int64_t x, int64_t y, const TextCel& cel) const {
    const int32 w = font_.Width(code);
    const uint8* g = font_.Glyph(code);
    if (!g || !cel.pixels) return;
    const uint8* table = highlighted_ ? highlight_ : normal_;
    const int32 h = font_.LineHeight();
    for (int32 r = 0; r < h; ++r) {
        const int64_t ty = y + r;
        if (ty < 0 || ty >= cel.height) continue;
        uint8* row = cel.pixels + size_t(ty) * size_t(cel.width);
        const uint8* src = g + size_t(r) * size_t(w);
        for (int32 c = 0; c < w; ++c) {
            const int64_t tx = x + c;
            if (tx < 0 || tx >= cel.width) continue;
            const uint8 v = table[src[c]];
            if (v != FONT_TRANSPARENT) row[tx] = v;
        }
    }
}

void TextLayout::Draw(int32 x, int32 y, const char* text, const TextCel& cel, int32 maxWidth,
                      int32 margin, uint8 alignment, int32 firstLine, int32 lastLine) {
    overflows_ = 0;
    highlighted_ = false;
    const int64_t h = font_.LineHeight();
    int64_t line = 0;
    int64_t lineY = y + (line - firstLine) * h;
    int64_t cursor = LineStart(alignment, x, text, 0, maxWidth, margin);
    const int64_t limit = int64_t(x) + maxWidth - margin;
    bool wrapStart = false;  // at the start of a line begun by wrapping
    size_t p = 0;

    auto newLine = [&](size_t at, bool wrapped) {
        ++line;
        if (lastLine != -1 && line > lastLine) return false;
        lineY = y + (line - firstLine) * h;
        cursor = LineStart(alignment, x, text, at, maxWidth, margin);
        wrapStart = wrapped;
        return true;
    };
    // Draws the len bytes of one word from p on the current line.
    auto drawRun = [&](size_t from, size_t len) {
        for (size_t q = from; q < from + len;) {
            const Token t = Next(text, q, true);
            if (t.kind == Tok::End || t.kind == Tok::Break) break;
            q += t.length;
            if (t.kind == Tok::Switch) {
                highlighted_ = !highlighted_;
                continue;
            }
            if (line >= firstLine) DrawChar(t.code, cursor, lineY, cel);
            cursor += font_.Width(t.code);
        }
    };

    for (;;) {
        const Token t = Next(text, p, true);
        if (t.kind == Tok::End) break;
        if (t.kind == Tok::Break) {
            p += t.length;
            if (!newLine(p, false)) break;
            continue;
        }
        if (wrapStart) {
            if (t.kind == Tok::Space) {
                ++p;
                continue;
            }
            // The line starts again from its first character that is not a space.
            cursor = LineStart(alignment, x, text, p, maxWidth, margin);
            wrapStart = false;
        }
        size_t len = 0;
        const int32 w = MeasureWord(text, p, true, &len);
        if (cursor + w <= limit) {
            drawRun(p, len);
            p += len;
        } else if (w <= maxWidth) {
            if (!newLine(p, true)) break;
            if (t.kind == Tok::Space) {
                ++p;
                continue;
            }
            wrapStart = false;
            drawRun(p, len);
            p += len;
        } else {
            ++overflows_;
            if (gMono) gMono->Out("FontMgr::SetString(%s) - err, maxWidth overflow!\n", text);
            size_t fit = 0;
            FitChars(text, p, maxWidth, true, &fit);
            if (fit == 0) fit = t.length;
            drawRun(p, fit);
            p += fit;
            if (!newLine(p, true)) break;
        }
    }
}
