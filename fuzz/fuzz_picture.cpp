// libFuzzer targets of the picture module, one per decoder (built with
// KV_FUZZ_PICTURE set to 1 PNG, 2 JPEG, 3 BMP, 4 WebP; 5 the EXIF reader alone).
// Any bytes of the target's format are drawn by Gui_show_picture from a file in
// memory into a rectangle (empty ones too) and with a fit the input's length
// chooses. Beyond the sanitizers' checks (leaks included: every error path of the C
// libraries must give back what it took), a refused picture and an empty rectangle
// must leave the canvas exactly as it was.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/lcd_gui.h"
#include "picture/decoder.h"
#include "picture/picture.h"

namespace {

constexpr uint16_t Background = 0x5A5A;
using Frame_buffer = std::array<uint16_t, std::size_t{Panel_width} * Panel_height>;
Frame_buffer Frame;
int Memory_file = -1;
std::string Picture_path;

bool Of_this_format(const uint8_t *data, std::size_t size) {
    switch (KV_FUZZ_PICTURE) {
    case 1: return size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
    case 2: return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    case 3: return size >= 2 && data[0] == 'B' && data[1] == 'M';
    default: return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
    }
}

struct Box {
    uint16_t x, y, width, height;
    int32_t fit;
};
// Empty rectangles among them: they draw nothing and return 0.
constexpr std::array<Box, 8> Boxes = {{
    {0, 0, 320, 240, Picture_fit}, {10, 20, 100, 50, Picture_fill}, {5, 5, 320, 240, Picture_none},
    {300, 200, 64, 64, Picture_fit}, {0, 0, 7, 300, Picture_fill}, {10, 10, 0, 100, Picture_fit},
    {0, 0, 0, 0, Picture_fill}, {20, 5, 100, 0, Picture_fit},
}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    Memory_file = memfd_create("fuzz-picture", MFD_CLOEXEC);
    if (Memory_file < 0) {
        std::abort();
    }
    Picture_path = "/proc/self/fd/" + std::to_string(Memory_file);
    // Small enough to keep each input quick and, with the fuzzer's and the
    // sanitizers' own memory, within the run's 64 MB; large enough for the seeds.
    Picture_set_memory_limit(std::size_t{8} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (KV_FUZZ_PICTURE == 5) {
        const uint8_t orientation = Exif_orientation(data, size);
        if (orientation < 1 || orientation > 8) {
            std::abort();
        }
        return 0;
    }
    if (!Of_this_format(data, size)) {
        return -1;  // not added to the corpus
    }
    if ((size > 0 && pwrite(Memory_file, data, size, 0) != static_cast<ssize_t>(size)) ||
        ftruncate(Memory_file, static_cast<off_t>(size)) != 0) {
        std::abort();
    }
    const Box &box = Boxes[size % Boxes.size()];
    Frame.fill(Background);
    Image_Init(Frame.data(), Panel_width, Panel_height, static_cast<uint16_t>(size / Boxes.size() % 4));
    Picture_set_dither(size / Boxes.size() / 4 % 2 == 0);
    const int result = Gui_show_picture(Picture_path.c_str(), box.x, box.y, box.width, box.height, box.fit);
    if (result != 0 || box.width == 0 || box.height == 0) {
        for (const uint16_t pixel : Frame) {
            if (pixel != Background) {
                std::abort();  // a refused picture, or an empty rectangle, changed the canvas
            }
        }
    }
    return 0;
}
