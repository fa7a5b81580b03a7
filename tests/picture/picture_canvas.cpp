// Draws one picture with Gui_show_picture onto a canvas filled with a background
// colour and writes the canvas as the tests compare it: its logical pixels, row by
// row, each RGB565 as two bytes little-endian. Prints what the call printed and
// "result <n>".
//
// Usage: picture_canvas [--rotate R] [--background RGB565] [--no-dither]
//                       [--limit BYTES] OUT FILE X Y WIDTH HEIGHT FIT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/lcd_gui.h"
#include "picture/picture.h"

namespace {

// The stored colour of logical (x, y) as Gui_set_pix maps it (rotations 0 to 3).
uint16_t Logical(const std::vector<uint16_t> &frame, uint16_t x, uint16_t y) {
    uint32_t px = 0, py = 0;
    switch (Image.rotate) {
    case 0: px = x; py = y; break;
    case 1: px = 239u - y; py = x; break;
    case 2: px = 239u - x; py = 319u - y; break;
    default: px = y; py = 319u - x; break;
    }
    const uint16_t stored = frame[py * 240 + px];
    return static_cast<uint16_t>(stored >> 8 | stored << 8);
}

}  // namespace

int main(int argc, char **argv) {
    uint16_t rotate = 3;
    uint16_t background = 0x8410;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--no-dither") {
            Picture_set_dither(false);
        } else if (option == "--rotate" && i + 1 < argc) {
            rotate = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else if (option == "--background" && i + 1 < argc) {
            background = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 16));
        } else if (option == "--limit" && i + 1 < argc) {
            Picture_set_memory_limit(std::strtoull(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "picture_canvas: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (argc - i != 7) {
        std::fprintf(stderr, "usage: picture_canvas [options] OUT FILE X Y WIDTH HEIGHT FIT\n");
        return 2;
    }
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    Image_Init(frame.data(), Panel_width, Panel_height, rotate);
    Gui_Clear(background);
    const auto number = [&](int k) { return static_cast<uint16_t>(std::atoi(argv[i + k])); };
    const int result = Gui_show_picture(argv[i + 1], number(2), number(3), number(4), number(5),
                                        static_cast<int32_t>(std::atoi(argv[i + 6])));
    std::printf("result %d\n", result);
    std::FILE *out = std::fopen(argv[i], "wb");
    if (out == nullptr) {
        return 2;
    }
    for (uint16_t y = 0; y < Image.height; ++y) {
        for (uint16_t x = 0; x < Image.width; ++x) {
            const uint16_t c = Logical(frame, x, y);
            const unsigned char bytes[2] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)};
            std::fwrite(bytes, 1, 2, out);
        }
    }
    return std::fclose(out) == 0 ? 0 : 2;
}
