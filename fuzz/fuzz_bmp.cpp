// libFuzzer target of the picture loader: any bytes, read as a BMP file from
// memory, are checked and drawn on a landscape canvas. Beyond the sanitizers'
// checks, a refused file must leave the canvas exactly as it was.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "gui/bmp_format.h"
#include "gui/lcd_gui.h"

namespace {

constexpr uint16_t Background = 0x5A5A;
std::array<uint16_t, std::size_t{Panel_width} * Panel_height> Frame;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The loader's messages would only slow the run down.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    Image_Init(Frame.data(), Panel_width, Panel_height, 3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;  // fmemopen takes no empty buffer; the tests cover empty files
    }
    Frame.fill(Background);
    std::FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (file == nullptr) {
        std::abort();
    }
    const int result = Bmp_show_stream(file);
    std::fclose(file);
    if (result != 0 && std::any_of(Frame.begin(), Frame.end(), [](uint16_t p) { return p != Background; })) {
        std::fprintf(stderr, "a refused picture changed the canvas\n");
        std::abort();
    }
    return 0;
}
