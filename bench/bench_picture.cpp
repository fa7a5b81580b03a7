// Cost of Gui_show_picture on the pictures bench/picture_files.py writes into the
// working folder: a 4000 x 3000 photo as JPEG fitted into the demo's 320 x 240
// canvas, beside libjpeg-turbo's own decode of it at 1/8 (the floor: its entropy
// decoding cannot be skipped); and a 320 x 240 PNG drawn 1:1, beside libpng's bare
// decode of it. Pillow's figures for the same results come from
// bench/picture_compare.py.
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "bench/common.h"
#include "gui/lcd_gui.h"
#include "picture/picture.h"

namespace {

const std::string Photo_jpeg = "photo-4000x3000.jpg";
const std::string Photo_png = "photo-320x240.png";

struct File_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, File_closer>;

void BM_picture_jpeg_fit(benchmark::State &state) {
    bench::Demo_canvas();
    bench::Run(state, [&] {
        if (Gui_show_picture(Photo_jpeg.c_str(), 0, 0, 320, 240, Picture_fit) != 0) {
            state.SkipWithError("the picture was refused (run bench/picture_files.py first)");
        }
    });
}

// libjpeg-turbo alone: the same file decoded at 1/8 to RGB rows, the rows dropped.
void BM_libjpeg_scaled_decode(benchmark::State &state) {
    std::vector<uint8_t> row(4000 * 3);
    bench::Run(state, [&] {
        const File file(std::fopen(Photo_jpeg.c_str(), "rb"));
        if (!file) {
            state.SkipWithError("no picture (run bench/picture_files.py first)");
            return;
        }
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file.get());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB;
        cinfo.scale_num = 1;
        cinfo.scale_denom = 8;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW p = row.data();
            jpeg_read_scanlines(&cinfo, &p, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    });
}

void BM_picture_png(benchmark::State &state) {
    bench::Demo_canvas();
    bench::Run(state, [&] {
        if (Gui_show_picture(Photo_png.c_str(), 0, 0, 320, 240, Picture_fit) != 0) {
            state.SkipWithError("the picture was refused (run bench/picture_files.py first)");
        }
    });
}

// The same with dithering off: each colour's top bits.
void BM_picture_png_plain(benchmark::State &state) {
    bench::Demo_canvas();
    Picture_set_dither(false);
    bench::Run(state, [&] {
        if (Gui_show_picture(Photo_png.c_str(), 0, 0, 320, 240, Picture_fit) != 0) {
            state.SkipWithError("the picture was refused (run bench/picture_files.py first)");
        }
    });
    Picture_set_dither(true);
}

// libpng alone: the file decoded to 8-bit rows (palettes expanded, unless `stored`:
// then the rows as the file stores them, a palette picture's indices), the rows
// dropped.
void Libpng_decode(benchmark::State &state, const std::string &path, bool stored = false) {
    std::vector<uint8_t> row;
    bench::Run(state, [&] {
        const File file(std::fopen(path.c_str(), "rb"));
        if (!file) {
            state.SkipWithError("no picture (run bench/picture_files.py first)");
            return;
        }
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png)) != 0) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            return;
        }
        png_init_io(png, file.get());
        png_read_info(png, info);
        if (!stored) {
            png_set_expand(png);
        }
        png_read_update_info(png, info);
        row.resize(png_get_rowbytes(png, info));
        const uint32_t rows = png_get_image_height(png, info);
        for (uint32_t y = 0; y < rows; ++y) {
            png_read_row(png, row.data(), nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
    });
}

void BM_libpng_decode(benchmark::State &state) { Libpng_decode(state, Photo_png); }

// The photo as a PNG of 256 palette colours, fitted likewise, beside libpng's plain
// read of it (the indices as stored) and its expanding decode.
const std::string Palette_png = "palette-4000x3000.png";

void BM_picture_png_palette_fit(benchmark::State &state) {
    bench::Demo_canvas();
    bench::Run(state, [&] {
        if (Gui_show_picture(Palette_png.c_str(), 0, 0, 320, 240, Picture_fit) != 0) {
            state.SkipWithError("the picture was refused (run bench/picture_files.py first)");
        }
    });
}

void BM_libpng_palette_decode(benchmark::State &state) { Libpng_decode(state, Palette_png); }
void BM_libpng_palette_plain_read(benchmark::State &state) { Libpng_decode(state, Palette_png, true); }

BENCHMARK(BM_picture_jpeg_fit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libjpeg_scaled_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_picture_png)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_picture_png_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libpng_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_picture_png_palette_fit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libpng_palette_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libpng_palette_plain_read)->Unit(benchmark::kMillisecond);

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    const auto ratio = [&](const char *ours, const char *floor, const char *what, double target) {
        const auto a = results.find(ours);
        const auto b = results.find(floor);
        if (a == results.end() || b == results.end() || b->second.median <= 0) {
            return;
        }
        const double r = a->second.median / b->second.median;
        out << what << ": " << Milliseconds(a->second) << " against " << Milliseconds(b->second) << ", "
            << r << "x; target within " << target << "x: " << (r <= target ? "met" : "MISSED") << "\n";
    };
    ratio("BM_picture_jpeg_fit", "BM_libjpeg_scaled_decode", "4000 x 3000 JPEG fitted to 320 x 240 vs libjpeg-turbo's 1/8 decode", 1.15);
    ratio("BM_picture_png", "BM_libpng_decode", "320 x 240 PNG vs libpng's bare decode", 1.3);
    ratio("BM_picture_png_plain", "BM_libpng_decode", "320 x 240 PNG, dithering off, vs libpng's bare decode", 1.3);
    ratio("BM_picture_png_palette_fit", "BM_libpng_palette_decode",
          "4000 x 3000 palette PNG fitted to 320 x 240 vs libpng's bare decode", 1.3);
    ratio("BM_picture_png_palette_fit", "BM_libpng_palette_plain_read",
          "4000 x 3000 palette PNG fitted to 320 x 240 vs libpng's plain read (the indices)", 1.3);
}
