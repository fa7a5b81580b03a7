// The conversion behind the Python module's paste (python/src/paste.cpp) called
// from C++: a 320 x 240 picture of 8-bit RGB, as numpy or Pillow hands it over,
// and of RGB565 values, onto the demo's canvas (rotation 3). The Python benchmark
// (bench/bench_python.py) sets the module's paste of the same pixels beside it.
#include <cstdint>
#include <random>
#include <vector>

#include "bench/common.h"
#include "python/src/paste.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 240;

std::vector<uint8_t> Random_bytes(std::size_t count) {
    std::mt19937 random(29);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

void Paste(benchmark::State &state, Paste_kind kind, int bytes_a_pixel, bool dither) {
    bench::Demo_canvas();
    const std::vector<uint8_t> pixels = Random_bytes(std::size_t{Width} * Height * bytes_a_pixel);
    Paste_source source;
    source.data = pixels.data();
    source.rows = Height;
    source.columns = Width;
    source.pixel_step = bytes_a_pixel;
    source.row_step = std::ptrdiff_t{Width} * bytes_a_pixel;
    source.kind = kind;
    bench::Run(state, [&] { benchmark::DoNotOptimize(Paste_pixels(source, 0, 0, dither)); });
}

void BM_Paste_rgb(benchmark::State &state) { Paste(state, Paste_kind::Rgb8, 3, false); }
BENCHMARK(BM_Paste_rgb);
void BM_Paste_rgb_dithered(benchmark::State &state) { Paste(state, Paste_kind::Rgb8, 3, true); }
BENCHMARK(BM_Paste_rgb_dithered);
void BM_Paste_rgbx(benchmark::State &state) { Paste(state, Paste_kind::Rgb8, 4, false); }
BENCHMARK(BM_Paste_rgbx);
void BM_Paste_rgb565(benchmark::State &state) { Paste(state, Paste_kind::Rgb565, 2, false); }
BENCHMARK(BM_Paste_rgb565);

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    const auto rgb = results.find("BM_Paste_rgb");
    if (rgb != results.end()) {
        out << "paste of 320 x 240 RGB (C++): " << Milliseconds(rgb->second) << "\n";
    }
}
