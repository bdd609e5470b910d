// Fuzzes the font reader and the text layout with arbitrary font resources
// and texts: a font is either refused or every width, glyph and line the
// layout takes from it stays inside its bytes, and drawing never writes
// outside the cel, wherever the text is placed and however wide it is.
//
// Input: u16 font length n, n font bytes, 8 bytes of layout values (x, y,
// max width, margin, alignment, line window, cel width and height), then the
// text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FONTFACE.HPP"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t n = std::min<size_t>(size - 2, size_t(data[0] | (data[1] << 8)));
    // The font in a buffer of exactly its bytes, so a read past it is seen.
    std::vector<uint8> font(data + 2, data + 2 + n);
    FontView view;
    if (FontView::Parse(font.data(), font.size(), &view) != FontCheck::Ok) {
        if (view.Valid() || view.Width('a') != 0) abort();
        return 0;
    }
    for (uint32 code = 0; code < 300; ++code) {
        const int32 w = view.Width(code);
        const uint8* g = view.Glyph(code);
        if (!g) continue;
        const size_t bytes = size_t(w) * size_t(view.LineHeight());
        if (g < font.data() || g + bytes > font.data() + font.size()) abort();
    }

    size_t p = 2 + n;
    uint8 v[8] = {};
    for (int i = 0; i < 8 && p < size; ++i) v[i] = data[p++];
    const std::string text(reinterpret_cast<const char*>(data + p), size - p);

    uint8 normal[256], highlight[256];
    for (int i = 0; i < 256; ++i) {
        normal[i] = uint8(i * 7);
        highlight[i] = uint8(255 - i);
    }
    normal[0] = 254;
    int32 previous = 0;
    TextLayout layout(view, normal, highlight, &previous);

    const int32 maxWidth = int32(v[2]) * 2 - 40;
    const int32 margin = int32(v[3] % 16) - 2;
    const TextSize s = layout.Measure(text.c_str(), maxWidth, margin, v[5] % 4);
    if (s.lines < 1) abort();

    // A cel of exactly its pixels, with the header in front.
    const int32 cw = v[6] % 64, ch = v[7] % 32;
    std::vector<uint8> cel(18 + size_t(cw) * size_t(ch), 9);
    cel[8] = uint8(cw);
    cel[9] = 0;
    cel[10] = uint8(ch);
    cel[11] = 0;
    TextCel target;
    if (!TextCelFrom(cel.data(), cel.size(), &target)) abort();
    const int32 x = int32(int8(v[0])), y = int32(int8(v[1]));
    const int32 first = v[5] >> 4, last = (v[5] & 8) ? -1 : first + (v[5] & 7);
    layout.Draw(x, y, text.c_str(), target, maxWidth, margin, v[4] % 5, first, last);
    return 0;
}
