// libFuzzer target of the picture loader: any bytes, read as a BMP file from a
// file in memory, are checked and drawn on a landscape canvas. Beyond the sanitizers'
// checks, a refused file must leave the canvas exactly as it was.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "gui/bmp_format.h"
#include "gui/lcd_gui.h"

namespace {

constexpr uint16_t Background = 0x5A5A;
std::array<uint16_t, std::size_t{Panel_width} * Panel_height> Frame;
int Picture_file = -1;  // a file in memory, rewritten for every input

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The loader's messages would only slow the run down.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    Picture_file = memfd_create("fuzz-bmp", MFD_CLOEXEC);
    if (Picture_file < 0) {
        std::abort();
    }
    Image_Init(Frame.data(), Panel_width, Panel_height, 3);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    Frame.fill(Background);
    // Written over the last input, then cut to this one's length.
    if ((size > 0 && pwrite(Picture_file, data, size, 0) != static_cast<ssize_t>(size)) ||
        ftruncate(Picture_file, static_cast<off_t>(size)) != 0) {
        std::abort();
    }
    const int result = Bmp_show_file(Picture_file, size);
    if (result != 0 && std::any_of(Frame.begin(), Frame.end(), [](uint16_t p) { return p != Background; })) {
        std::fprintf(stderr, "a refused picture changed the canvas\n");
        std::abort();
    }
    return 0;
}
