// Writes the fuzz targets' seed corpora: into the first folder given, small valid
// pictures of every depth, header form and compression the BMP loader reads, made
// by the tests' BMP writer; into the second, if given, PNGs for the picture
// module's target made by the tests' PNG writer: headers that declare more than
// the limits over a token of pixel data, and small pictures behind many chunks
// the module skips.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/bmp_writer.h"
#include "tests/support/png_writer.h"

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

bool Write_png(const std::string &path, const Png_picture &picture) {
    std::ofstream out(path, std::ios::binary);
    out << Png_bytes(picture);
    return static_cast<bool>(out);
}

// The picture module's PNG seeds; their count, or -1 when one cannot be written.
int Write_png_seeds(const std::string &folder) {
    struct Header {
        uint32_t width, height;
        uint8_t depth, colour_type;
    };
    constexpr Header Headers[] = {
        {2147483647, 1, 16, 6},  // past the pixel limit, its rows 16 GB
        {64000000, 1, 8, 2},     // inside the pixel limit, a row past the memory limit
        {65536, 65536, 8, 2},    // 2^32 pixels: 0 in 32 bits
        {1, 2147483647, 8, 3},
    };
    int count = 0;
    for (const Header &h : Headers) {
        Png_picture p;
        p.width = h.width;
        p.height = h.height;
        p.depth = h.depth;
        p.colour_type = h.colour_type;
        p.rows = std::string(16, '\0');
        if (!Write_png(folder + "/header-" + std::to_string(count++) + ".png", p)) {
            return -1;
        }
    }
    // A small picture behind compressed and plain text, a profile and an unknown
    // chunk, and its eXIf orientation among them.
    Png_picture p;
    p.width = 4;
    p.height = 3;
    p.colour_type = 3;
    p.before_data = Png_chunk("PLTE", std::string("\0\0\0\xff\0\0\0\xff\0\0\0\xff", 12));
    for (int i = 0; i < 6; ++i) {
        p.before_data += Png_chunk("zTXt", "Comment" + std::string(2, '\0') + std::string(8000, static_cast<char>('a' + i)));
    }
    p.before_data += Png_chunk("iTXt", "Title" + std::string(1, '\0') + "\1" + std::string(3, '\0') + "x") +
                     Png_chunk("tEXt", "Author" + std::string(1, '\0') + std::string(4000, 't')) +
                     Png_chunk("iCCP", "icc" + std::string(2, '\0') + std::string(200, 'c')) +
                     Png_chunk("eXIf", std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26)) +
                     Png_chunk("quIt", std::string(100, 'q'));
    for (uint32_t y = 0; y < p.height; ++y) {
        p.rows += std::string(1, '\0') + std::string("\0\1\2\1", 4);
    }
    if (!Write_png(folder + "/chunks-" + std::to_string(count++) + ".png", p)) {
        return -1;
    }
    return count;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s folder [picture-folder]\n", argv[0]);
        return 2;
    }
    if (argc == 3) {
        const int written = Write_png_seeds(argv[2]);
        if (written < 0) {
            std::fprintf(stderr, "cannot write the PNG seeds into %s\n", argv[2]);
            return 1;
        }
        std::printf("%d PNG seeds written to %s\n", written, argv[2]);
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
