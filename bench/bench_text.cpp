// Outline text against its targets: a 10-character string at 32 px drawn from the
// glyph cache beside the same string in the 17 x 24 bitmap font (target: within 2
// x); the first draw of each glyph beside FreeType's own FT_Load_Char with
// FT_LOAD_RENDER of the same characters (target: within 1.5 x); and the heap the
// cache holds after thousands of CJK glyphs against its limit (target: bounded).
#include <ft2build.h>
#include FT_FREETYPE_H
#include <malloc.h>
#include <unistd.h>

#include <iomanip>
#include <string>

#include "bench/common.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"
#include "text/gui_text.h"

namespace {

constexpr const char *Digits = "0123456789";
constexpr int Size = 32;
constexpr double Cached_target = 2.0;
constexpr double First_draw_target = 1.5;
constexpr std::size_t Memory_limit = std::size_t{256} << 10;
constexpr int Memory_glyphs = 3000;
// The cache's heap as BM_cache_memory last found it, for the summary.
double Cache_heap = -1;

bool Fonts_present(benchmark::State &state) {
    if (!Gui_outline_fonts_built() || access(Gui_font_dejavu_sans, R_OK) != 0 ||
        access(Gui_font_noto_sans_cjk, R_OK) != 0) {
        state.SkipWithError("outline text without FreeType, or no fonts-dejavu-core and fonts-noto-cjk");
        return false;
    }
    return true;
}

void BM_bitmap_font_string(benchmark::State &state) {
    bench::Demo_canvas();
    Gui_Clear(Colour::White);
    bench::Run(state, [] { Gui_draw_str(10, 80, Digits, &Font24, Colour::Black, No_background); });
}
BENCHMARK(BM_bitmap_font_string);

void BM_outline_string_cached(benchmark::State &state) {
    if (!Fonts_present(state)) {
        return;
    }
    bench::Demo_canvas();
    Gui_Clear(Colour::White);
    Gui_font *font = Gui_font_open(Gui_font_dejavu_sans, Size);
    Gui_draw_text(10, 80, Digits, font, Colour::Black);
    bench::Run(state, [&] { Gui_draw_text(10, 80, Digits, font, Colour::Black); });
    Gui_font_close(font);
}
BENCHMARK(BM_outline_string_cached);

// Every iteration empties the cache (its limit set to 0 and back) and draws the
// ten glyphs again: found in the font, rendered, kept and blended.
void BM_outline_string_first_draw(benchmark::State &state) {
    if (!Fonts_present(state)) {
        return;
    }
    bench::Demo_canvas();
    Gui_Clear(Colour::White);
    Gui_font *font = Gui_font_open(Gui_font_dejavu_sans, Size);
    bench::Run(state, [&] {
        Gui_text_cache_limit(0);
        Gui_text_cache_limit(std::size_t{1} << 20);
        Gui_draw_text(10, 80, Digits, font, Colour::Black);
    });
    Gui_font_close(font);
}
BENCHMARK(BM_outline_string_first_draw);

// FreeType alone: each of the ten characters loaded and rendered into its slot.
void BM_freetype_load_render(benchmark::State &state) {
    if (!Fonts_present(state)) {
        return;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Init_FreeType(&library);
    FT_New_Face(library, Gui_font_dejavu_sans, 0, &face);
    FT_Set_Pixel_Sizes(face, 0, Size);
    bench::Run(state, [&] {
        for (const char *c = Digits; *c != '\0'; ++c) {
            FT_Load_Char(face, static_cast<FT_ULong>(*c), FT_LOAD_RENDER);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    });
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_freetype_load_render);

std::string Utf8(char32_t c) {
    std::string out;
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

// Thousands of distinct CJK glyphs through a cache of 256 KiB: the bytes it says
// it holds; the heap it really holds (glibc's count of bytes in use, full less
// emptied); and the peak of the heap over the run, which also holds FreeType's
// working memory for the glyph being rendered (its glyph slot's bitmap).
void BM_cache_memory(benchmark::State &state) {
    if (!Fonts_present(state)) {
        return;
    }
    bench::Demo_canvas();
    Gui_font *font = Gui_font_open_face(Gui_font_noto_sans_cjk, 2, Size);
    std::string line;
    for (char32_t c = 0x4E00; c < 0x4E00 + 10; ++c) {
        line += Utf8(c);
    }
    Gui_text_cache_limit(0);
    Gui_draw_text(0, 0, line.c_str(), font, Colour::Black);  // FreeType's own memory for this face, made now
    const std::size_t heap_before = mallinfo2().uordblks;
    Gui_text_cache_limit(Memory_limit);
    std::size_t peak = 0;
    for (auto _ : state) {
        for (char32_t c = 0x4E00; c < 0x4E00 + Memory_glyphs; c += 10) {
            std::string text;
            for (char32_t k = c; k < c + 10; ++k) {
                text += Utf8(k);
            }
            Gui_draw_text(0, 100, text.c_str(), font, Colour::Black);
            const std::size_t heap = mallinfo2().uordblks;
            peak = std::max(peak, heap > heap_before ? heap - heap_before : 0);
        }
    }
    state.counters["cache_bytes"] = static_cast<double>(Gui_text_cache_bytes());
    const std::size_t full = mallinfo2().uordblks;
    Gui_text_cache_limit(0);
    Cache_heap = static_cast<double>(full - mallinfo2().uordblks);
    state.counters["cache_heap"] = Cache_heap;
    state.counters["heap_peak"] = static_cast<double>(peak);
    state.counters["limit"] = static_cast<double>(Memory_limit);
    Gui_font_close(font);
    Gui_text_cache_limit(std::size_t{1} << 20);
}
BENCHMARK(BM_cache_memory)->Iterations(1);

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    const auto bitmap = results.find("BM_bitmap_font_string");
    const auto cached = results.find("BM_outline_string_cached");
    const auto first = results.find("BM_outline_string_first_draw");
    const auto freetype = results.find("BM_freetype_load_render");
    if (bitmap != results.end() && cached != results.end() && cached->second.median > 0) {
        const double ratio = cached->second.median / bitmap->second.median;
        out << "outline text, \"" << Digits << "\" at " << Size << " px from the cache: " << Milliseconds(cached->second)
            << ", " << std::setprecision(3) << ratio << " x the bitmap font's " << Milliseconds(bitmap->second)
            << " (target at most " << Cached_target << "): " << (ratio <= Cached_target ? "met" : "MISSED") << "\n";
    }
    if (first != results.end() && freetype != results.end() && freetype->second.median > 0) {
        const double ratio = first->second.median / freetype->second.median;
        out << "outline text, first draw of its ten glyphs: " << Milliseconds(first->second) << ", " << std::setprecision(3)
            << ratio << " x FreeType's FT_Load_Char(FT_LOAD_RENDER) of them, " << Milliseconds(freetype->second)
            << " (target at most " << First_draw_target << "): " << (ratio <= First_draw_target ? "met" : "MISSED")
            << "\n";
    }
    if (Cache_heap >= 0) {
        const double held = Cache_heap;
        out << "glyph cache after " << Memory_glyphs << " CJK glyphs at " << Size << " px: " << std::setprecision(6)
            << held << " bytes of heap, limit " << Memory_limit << " (target bounded by it): "
            << (held <= static_cast<double>(Memory_limit) ? "met" : "MISSED") << "\n";
    }
}
