// Text layout and drawing: measuring a wrapped paragraph, drawing it into a
// cel, and drawing a short label, with a font shaped like the game's (glyphs
// 4 to 7 pixels wide, 10 rows, strokes and shadows).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "FONTFACE.HPP"

namespace {

// Only codes 32 to 126 get pixels; the 32 entries below them keep the default glyph.
std::vector<uint8> BenchFont() {
    std::vector<FontGlyph> glyphs(127);
    for (int c = 32; c < 127; ++c) {
        FontGlyph& g = glyphs[c];
        // The remainder keeps widths within 4 to 7: 'A' is 65, 65 % 4 is 1, so it is 5 wide.
        g.width = uint16(c == ' ' ? 4 : 4 + c % 4);
        g.pixels.resize(size_t(g.width) * 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < g.width; ++x) {
                // Strokes stay out of the last column and of rows 8 and 9, and the factor c gives
                // different characters different patterns.
                const bool stroke = ((x * 3 + y * c) % 5) < 2 && x < g.width - 1 && y < 8;
                // Strokes are 1 in rows 0 to 4 and 3 in rows 5 to 7; the last column is 2 in all
                // ten rows, the rest 0.
                g.pixels[size_t(y) * g.width + x] = stroke ? uint8(1 + 2 * (y / 5)) : (x == g.width - 1 ? 2 : 0);
            }
    }
    return BuildFontData(1, 10, glyphs);
}

const char* kParagraph =
    "The fog hides the road, not the walker. ^Mana^ spent in haste is mana lent to the enemy; "
    "every acolyte dreams of the tower, few remember the mud.\\nA wall is only as strong as the "
    "hands that keep it - and the hands tire before the stones do. Your stronghold is under "
    "attack! This creature cannot go there.";

struct Fixture {
    std::vector<uint8> font = BenchFont();
    FontView view;
    uint8 normal[256];
    uint8 highlight[256];
    int32 previous = 0;
    std::vector<uint8> cel;
    TextCel target;
    Fixture(int w, int h) {
        FontView::Parse(font.data(), font.size(), &view);
        for (int i = 0; i < 256; ++i) normal[i] = highlight[i] = uint8(i);
        // Index 0 is the one entry that doesn't map to itself.
        normal[0] = highlight[0] = 254;
        // 18 header bytes come before the pixels. Width and height go in low byte first, and must
        // be there before TextCelFrom gets the buffer.
        cel.assign(18 + size_t(w) * h, 0);
        cel[8] = uint8(w);
        cel[9] = uint8(w >> 8);
        cel[10] = uint8(h);
        cel[11] = uint8(h >> 8);
        TextCelFrom(cel.data(), cel.size(), &target);
    }
};

void BM_MeasureParagraph(benchmark::State& state) {
    // Measure is given no cel, so the smallest one will do.
    Fixture f(1, 1);
    TextLayout layout(f.view, f.normal, f.highlight, &f.previous);
    for (auto _ : state) {
        TextSize s = layout.Measure(kParagraph, 200, 3, 0);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::string(kParagraph).size()));
}
BENCHMARK(BM_MeasureParagraph);

void BM_DrawParagraph(benchmark::State& state) {
    Fixture f(210, 120);
    TextLayout layout(f.view, f.normal, f.highlight, &f.previous);
    for (auto _ : state) {
        // The cel isn't cleared between passes, so each draws over the last. From x 3, a width of
        // 206 ends at 209, inside the 210 columns.
        layout.Draw(3, 3, kParagraph, f.target, 206, 3, uint8(state.range(0)), 0, -1);
        benchmark::DoNotOptimize(f.cel.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::string(kParagraph).size()));
}
BENCHMARK(BM_DrawParagraph)->Arg(0)->Arg(1);

void BM_DrawLabel(benchmark::State& state) {
    Fixture f(80, 14);
    TextLayout layout(f.view, f.normal, f.highlight, &f.previous);
    for (auto _ : state) {
        // The eight glyph widths add up to 42, well under 80, and ten rows from y 2 end at row 11
        // of 14.
        layout.Draw(0, 2, "MANA:300", f.target, 80, 0, 0, 0, -1);
        benchmark::DoNotOptimize(f.cel.data());
    }
}
BENCHMARK(BM_DrawLabel);

}  // namespace
