#pragma once
// The loader benchmarks' pictures: the demo's picture (assets/fruits8.bmp) written
// again at every depth and compression the loader reads, 320 x 240, into the
// working directory as bench-320x240-KIND.bmp (1- and 4-bit as grey levels), so
// the C++ and Python benchmarks time the same files.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Picture_kind {
    const char *name;  // in file and benchmark names
    uint16_t bit_count;
    uint32_t compression;
};

inline constexpr std::array<Picture_kind, 8> Picture_kinds = {{
    {"1", 1, 0},
    {"4", 4, 0},
    {"8", 8, 0},
    {"16", 16, 0},
    {"24", 24, 0},
    {"32", 32, 0},
    {"rle8", 8, 1},
    {"rle4", 4, 2},
}};

inline constexpr int32_t Picture_width = 320;
inline constexpr int32_t Picture_height = 240;

std::string Picture_path(const Picture_kind &kind);

// Writes every picture once per run of the program; throws when it cannot.
void Write_pictures();

// A whole file's bytes; throws when it cannot be read.
std::vector<uint8_t> Read_whole(const std::string &path);

}  // namespace bench
