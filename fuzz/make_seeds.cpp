// Writes the fuzz target's seed corpus into the folder given: small valid pictures
// of every depth, header form and compression the loader reads, made by the tests'
// BMP writer.
#include <cstdio>
#include <string>

#include "tests/support/bmp_writer.h"

namespace {

struct Coding {
    uint16_t bit_count;
    uint32_t compression;
    std::array<uint32_t, 4> masks;
};

constexpr Coding Codings[] = {
    {1, 0, {}}, {4, 0, {}}, {4, 2, {}}, {8, 0, {}}, {8, 1, {}},
    {16, 0, {}}, {16, 3, {0xF800, 0x07E0, 0x001F, 0}}, {16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}},
    {24, 0, {}}, {32, 0, {}}, {32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    int count = 0;
    uint32_t noise = 12345;
    for (const Coding &c : Codings) {
        for (const uint32_t header_size : {12u, 40u, 56u, 124u}) {
            if (header_size == 12 && c.compression != 0) {
                continue;
            }
            for (const int32_t height : {3, -3}) {
                if (height < 0 && (c.compression == 1 || c.compression == 2)) {
                    continue;
                }
                Bmp_picture p = Bmp_make(5, height, c.bit_count, header_size, c.compression);
                p.masks = c.masks;
                if (c.bit_count <= 8) {
                    for (uint32_t i = 0; i < (1u << c.bit_count); ++i) {
                        p.palette.push_back({static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11),
                                             static_cast<uint8_t>(255 - i)});
                    }
                }
                for (int i = 0; i < 15; ++i) {
                    noise = noise * 1103515245u + 12345u;
                    // Repeats as well as changes, so that RLE streams hold both kinds of run.
                    const uint32_t value = (i % 3 == 0 ? noise >> 8 : p.pixels.empty() ? 0 : p.pixels.back());
                    p.pixels.push_back(c.bit_count <= 8 ? value % (1u << c.bit_count) : value);
                }
                const std::string name = folder + "/writer-" + std::to_string(count++) + ".bmp";
                if (!Bmp_write_file(name, Bmp_bytes(p))) {
                    std::fprintf(stderr, "cannot write %s\n", name.c_str());
                    return 1;
                }
            }
        }
    }
    // RLE streams with every escape: row ends, a delta, absolute runs, an early end.
    Bmp_picture rle = Bmp_make(6, 4, 8, 40, 1);
    rle.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    rle.data = std::vector<uint8_t>{3, 1, 0, 0, 0, 2, 2, 1, 0, 3, 1, 2, 3, 0, 8, 3, 0, 1};
    Bmp_picture rle4 = Bmp_make(6, 4, 4, 40, 2);
    rle4.palette = rle.palette;
    rle4.data = std::vector<uint8_t>{5, 0x12, 0, 0, 0, 5, 0x12, 0x31, 0x20, 0, 0, 2, 1, 1, 2, 0x33, 0, 1};
    for (const Bmp_picture &p : {rle, rle4}) {
        const std::string name = folder + "/writer-" + std::to_string(count++) + ".bmp";
        if (!Bmp_write_file(name, Bmp_bytes(p))) {
            return 1;
        }
    }
    std::printf("%d seeds written to %s\n", count, folder.c_str());
    return 0;
}
