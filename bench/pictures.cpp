// The loader benchmarks' pictures, made from the demo's picture (see pictures.h).
#include "bench/pictures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/bmp_writer.h"

namespace bench {

// The iterators read the stream buffer directly and leave the stream's state bits alone, so the
// test below fires on the fail bit that a failed open sets. An empty file gives an empty vector.
std::vector<uint8_t> Read_whole(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.eof() && !file) {
        throw std::runtime_error("cannot read " + path);
    }
    return bytes;
}

std::string Picture_path(const Picture_kind &kind) { return std::string("bench-320x240-") + kind.name + ".bmp"; }

namespace {

// The caller must have checked that at + 3 is inside the vector. Each byte is widened before its
// shift, since a plain byte shifted by 24 could reach the sign bit of int.
uint32_t Le32(const std::vector<uint8_t> &b, std::size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The demo picture as palette and indices, top row first. It is an uncompressed
// 8-bit Windows 3 BMP stored bottom row first; anything else is a changed asset.
struct Source_picture {
    std::vector<Bmp_rgb> palette;
    std::vector<uint32_t> indices;
};

Source_picture Demo_picture_source() {
    const std::vector<uint8_t> b = Read_whole(std::string(KV_SOURCE_DIR) + "/assets/fruits8.bmp");
    // The size test comes first, so the field reads after it stay in bounds: the highest one used
    // here ends at byte 49. A negative height, meaning top row first, also fails the comparison.
    if (b.size() < 54 || Le32(b, 14) != 40 || Le32(b, 18) != Picture_width || Le32(b, 22) != Picture_height || b[28] != 8 ||
        Le32(b, 30) != 0) {
        throw std::runtime_error("assets/fruits8.bmp is no longer a 320 x 240 8-bit BMP");
    }
    Source_picture picture;
    // A colour count of zero in the header stands for the full 256 entries.
    const uint32_t entries = Le32(b, 46) != 0 ? Le32(b, 46) : 256;
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t at = 54 + 4 * i;
        // Palette entries are four bytes, stored blue, green, red and a spare one, so entry 1
        // starts at byte 58 and its red is byte 60.
        picture.palette.push_back({b[at + 2], b[at + 1], b[at]});
    }
    const uint32_t offset = Le32(b, 10);
    picture.indices.resize(std::size_t{Picture_width} * Picture_height);
    for (int32_t y = 0; y < Picture_height; ++y) {
        for (int32_t x = 0; x < Picture_width; ++x) {
            // Turns the rows over: y = 0 reads stored row 239, at offset + 76480. No padding is
            // skipped because 320 one-byte pixels already fill whole 4-byte words.
            picture.indices[std::size_t(y) * Picture_width + x] = b[offset + std::size_t(Picture_height - 1 - y) * Picture_width + x];
        }
    }
    return picture;
}

// Grey level 0 .. 255 of a colour, for the 1- and 4-bit forms.
uint32_t Grey(const Bmp_rgb &c) { return (299u * c.r + 587u * c.g + 114u * c.b) / 1000u; }

Bmp_picture Picture_of(const Picture_kind &kind, const Source_picture &source) {
    Bmp_picture p = Bmp_make(Picture_width, Picture_height, kind.bit_count, 40, kind.compression);
    p.pixels.reserve(source.indices.size());
    if (kind.bit_count == 8) {
        p.palette = source.palette;
        p.pixels = source.indices;
    } else if (kind.bit_count <= 4) {
        const uint32_t levels = 1u << kind.bit_count;
        for (uint32_t i = 0; i < levels; ++i) {
            // Spreads the levels evenly from black to white: steps of 17 for 4 bits, just 0 and
            // 255 for 1 bit.
            const auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
            p.palette.push_back({v, v, v});
        }
        for (const uint32_t index : source.indices) {
            // Dividing by 256 rather than 255 keeps the index inside the palette: white gives 255
            // * 16 / 256 = 15, the last of 16 entries.
            p.pixels.push_back(Grey(source.palette[index]) * levels / 256);
        }
    } else {
        for (const uint32_t index : source.indices) {
            const Bmp_rgb &c = source.palette[index];
            if (kind.bit_count == 16) {
                p.pixels.push_back(uint32_t{c.r} >> 3 << 10 | uint32_t{c.g} >> 3 << 5 | uint32_t{c.b} >> 3);
            } else {
                p.pixels.push_back(uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
            }
        }
    }
    return p;
}

}  // namespace

void Write_pictures() {
    // A static initialiser runs once however often this is called. If it throws, the variable
    // stays uninitialised and the next call tries again.
    static const bool written = [] {
        const Source_picture source = Demo_picture_source();
        for (const Picture_kind &kind : Picture_kinds) {
            if (!Bmp_write_file(Picture_path(kind), Bmp_bytes(Picture_of(kind, source)))) {
                throw std::runtime_error("cannot write " + Picture_path(kind));
            }
        }
        return true;
    }();
    (void)written;
}

}  // namespace bench
