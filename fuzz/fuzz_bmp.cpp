// libFuzzer target of the picture loader: any bytes, read as a BMP file from a
// file in memory, are checked and drawn on a canvas of one of several forms (the
// input's length chooses). Beyond the sanitizers' checks, a refused file must leave
// the canvas exactly as it was, and the result and canvas must be those of the
// loader's per-pixel reference (tests/support/bmp_reference).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "gui/bmp_format.h"
#include "gui/lcd_gui.h"
#include "tests/support/bmp_reference.h"

namespace {

constexpr uint16_t Background = 0x5A5A;
using Frame_buffer = std::array<uint16_t, std::size_t{Panel_width} * Panel_height>;
Frame_buffer Frame;
Frame_buffer Reference_frame;
int Picture_file = -1;  // a file in memory, rewritten for every input

// Canvases as Image_Init takes them: the demo's, the other rotations, an unknown
// rotation and one larger than the panel (pixels beyond it are reported, not stored).
struct Canvas_form {
    uint16_t width, height, rotate;
};
constexpr std::array<Canvas_form, 7> Canvases = {{
    {240, 320, 3}, {240, 320, 0}, {240, 320, 1}, {240, 320, 2}, {240, 320, 6}, {250, 330, 1}, {250, 330, 2},
}};

int Show_on(Frame_buffer &frame, const Canvas_form &canvas, std::size_t size, int (*show)(int, uint64_t)) {
    frame.fill(Background);
    Image_Init(frame.data(), canvas.width, canvas.height, canvas.rotate);
    return show(Picture_file, size);
}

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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    // Written over the last input, then cut to this one's length.
    if ((size > 0 && pwrite(Picture_file, data, size, 0) != static_cast<ssize_t>(size)) ||
        ftruncate(Picture_file, static_cast<off_t>(size)) != 0) {
        std::abort();
    }
    const Canvas_form &canvas = Canvases[size % Canvases.size()];
    const int result = Show_on(Frame, canvas, size, Bmp_show_file);
    if (result != 0 && std::any_of(Frame.begin(), Frame.end(), [](uint16_t p) { return p != Background; })) {
        std::fprintf(stderr, "a refused picture changed the canvas\n");
        std::abort();
    }
    const int reference = Show_on(Reference_frame, canvas, size, Bmp_reference_show_file);
    if (result != reference || Frame != Reference_frame) {
        std::fprintf(stderr, "the loader and its per-pixel reference differ on a canvas %ux%u in rotation %u\n",
                     canvas.width, canvas.height, canvas.rotate);
        std::abort();
    }
    return 0;
}
