// Cost of Gui_show_picture on the pictures bench/picture_files.py writes into the
// working folder: a 4000 x 3000 photo as JPEG fitted into the demo's 320 x 240
// canvas, beside libjpeg-turbo's own decode of it at 1/8 (the floor: its entropy
// decoding cannot be skipped) and TurboJPEG's (the file decoded from memory) with
// the module's box filter after it; the same photo as lossy WebP fitted, beside
// libwebp's own decode scaled to 320 x 240; and a 320 x 240 PNG drawn 1:1, beside
// libpng's bare decode of it. Pillow's figures for the same results come from
// bench/picture_compare.py.
#include <array>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#if defined(KV_BENCH_TURBOJPEG)
#include <turbojpeg.h>
#endif
#if defined(KV_PICTURE_HAVE_WEBP)
#include <webp/decode.h>
#endif

#include "bench/common.h"
#include "gui/lcd_gui.h"
#include "picture/picture.h"
#include "picture/scale.h"

namespace {

const std::string Photo_jpeg = "photo-4000x3000.jpg";
const std::string Photo_png = "photo-320x240.png";
const std::string Photo_webp = "photo-4000x3000.webp";

struct File_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, File_closer>;

// The whole file, or nothing.
std::vector<uint8_t> Read_file(const std::string &path) {
    const File file(std::fopen(path.c_str(), "rb"));
    std::vector<uint8_t> bytes;
    if (file) {
        std::array<uint8_t, 1 << 16> piece{};
        for (std::size_t got; (got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0;) {
            bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
        }
    }
    return bytes;
}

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

#if defined(KV_BENCH_TURBOJPEG)
// TurboJPEG: the file read into memory and decoded at 1/8 into a picture of RGB
// rows, then the module's box filter down to 320 x 240, as Gui_show_picture scales
// it (no dithering, no drawing).
void BM_turbojpeg_scaled_decode_and_box(benchmark::State &state) {
    tjhandle decoder = tjInitDecompress();
    std::vector<uint8_t> pixels;
    bench::Run(state, [&] {
        const std::vector<uint8_t> data = Read_file(Photo_jpeg);
        int width = 0, height = 0, subsampling = 0, colours = 0;
        if (data.empty() || tjDecompressHeader3(decoder, data.data(), data.size(), &width, &height, &subsampling, &colours) != 0) {
            state.SkipWithError("no picture (run bench/picture_files.py first)");
            return;
        }
        const int w = (width + 7) / 8;
        const int h = (height + 7) / 8;
        pixels.resize(std::size_t(w) * h * 3);
        if (tjDecompress2(decoder, data.data(), data.size(), pixels.data(), w, 0, h, TJPF_RGB, 0) != 0) {
            state.SkipWithError("TurboJPEG failed");
            return;
        }
        Picture_scaler scaler;
        if (!scaler.init({uint32_t(w), 320, 0, 320}, {uint32_t(h), 240, 0, 240}, 3)) {
            state.SkipWithError("no memory");
            return;
        }
        for (int y = 0; y < h; ++y) {
            scaler.row(pixels.data() + std::size_t(y) * w * 3);
        }
        benchmark::DoNotOptimize(scaler.sums());
    });
    tjDestroy(decoder);
}
BENCHMARK(BM_turbojpeg_scaled_decode_and_box)->Unit(benchmark::kMillisecond);
#endif

#if defined(KV_PICTURE_HAVE_WEBP)
void BM_picture_webp_fit(benchmark::State &state) {
    bench::Demo_canvas();
    bench::Run(state, [&] {
        if (Gui_show_picture(Photo_webp.c_str(), 0, 0, 320, 240, Picture_fit) != 0) {
            state.SkipWithError("the picture was refused (run bench/picture_files.py first)");
        }
    });
}

// libwebp alone: the file read into memory and decoded by its advanced API scaled
// to the 320 x 240 drawn, RGB.
void BM_libwebp_scaled_decode(benchmark::State &state) {
    std::vector<uint8_t> pixels(320 * 240 * 3);
    bench::Run(state, [&] {
        const std::vector<uint8_t> data = Read_file(Photo_webp);
        WebPDecoderConfig config;
        if (data.empty() || WebPInitDecoderConfig(&config) == 0) {
            state.SkipWithError("no picture (run bench/picture_files.py first)");
            return;
        }
        config.options.use_scaling = 1;
        config.options.scaled_width = 320;
        config.options.scaled_height = 240;
        config.output.colorspace = MODE_RGB;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = pixels.data();
        config.output.u.RGBA.stride = 320 * 3;
        config.output.u.RGBA.size = pixels.size();
        if (WebPDecode(data.data(), data.size(), &config) != VP8_STATUS_OK) {
            state.SkipWithError("libwebp failed");
        }
        WebPFreeDecBuffer(&config.output);
    });
}
BENCHMARK(BM_picture_webp_fit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libwebp_scaled_decode)->Unit(benchmark::kMillisecond);
#endif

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
    ratio("BM_picture_jpeg_fit", "BM_turbojpeg_scaled_decode_and_box",
          "4000 x 3000 JPEG fitted to 320 x 240 vs TurboJPEG's 1/8 decode and the same box filter", 1.05);
    ratio("BM_picture_webp_fit", "BM_libwebp_scaled_decode", "4000 x 3000 WebP fitted to 320 x 240 vs libwebp's scaled decode",
          1.15);
    ratio("BM_picture_png", "BM_libpng_decode", "320 x 240 PNG vs libpng's bare decode", 1.3);
    ratio("BM_picture_png_plain", "BM_libpng_decode", "320 x 240 PNG, dithering off, vs libpng's bare decode", 1.3);
    ratio("BM_picture_png_palette_fit", "BM_libpng_palette_decode",
          "4000 x 3000 palette PNG fitted to 320 x 240 vs libpng's bare decode", 1.3);
    ratio("BM_picture_png_palette_fit", "BM_libpng_palette_plain_read",
          "4000 x 3000 palette PNG fitted to 320 x 240 vs libpng's plain read (the indices)", 1.3);
}
