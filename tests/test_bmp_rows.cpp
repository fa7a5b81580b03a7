// The picture loader's row decoders against the per-pixel conversions, on rows of
// random bytes: every width up to 40 pixels (whole groups of eight, the tail after
// them, rows shorter than a group) from each starting pixel a caller may give,
// with every set of pixel kernels this machine runs (generic, vectors, and on the
// PC vectors with SSSE3's byte shuffle), whichever the processor would pick.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gui/bmp_rows.h"
#include "gui/canvas_order.h"
#include "gui/pixel_kernels.h"
#include "tests/support/kernel_sets.h"

namespace {

constexpr uint16_t Stored(uint32_t red, uint32_t green, uint32_t blue) {
    return To_canvas_order(static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3)));
}

std::vector<uint8_t> Random_bytes(std::size_t count, uint32_t seed) {
    std::mt19937 numbers(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &b : bytes) {
        b = static_cast<uint8_t>(numbers());
    }
    return bytes;
}

// The stored colour of pixel x of a row, one pixel at a time, as the file defines it.
using Pixel_of = uint16_t (*)(const uint8_t *row, uint32_t x, const std::array<uint16_t, 256> &colours);

uint32_t Le(const uint8_t *p, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < bytes; ++k) {
        v |= uint32_t{p[k]} << (8 * k);
    }
    return v;
}

struct Depth {
    const char *name;
    uint32_t bits;
    Pixel_of pixel;
    void (*decode)(const std::array<uint16_t, 256> &colours, const Pixel_kernels &kernels, const uint8_t *row,
                   uint32_t from, uint16_t count, uint16_t *out);
};

const Depth Depths[] = {
    {"1-bit", 1, [](const uint8_t *row, uint32_t x, const auto &c) { return c[(row[x / 8] >> (7 - x % 8)) & 1]; },
     [](const auto &c, const auto &, const uint8_t *row, uint32_t from, uint16_t n, uint16_t *out) { Bmp_row_1{c}(row, from, n, out); }},
    {"4-bit", 4, [](const uint8_t *row, uint32_t x, const auto &c) { return c[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15]; },
     [](const auto &c, const auto &, const uint8_t *row, uint32_t from, uint16_t n, uint16_t *out) { Bmp_row_4{c}(row, from, n, out); }},
    {"8-bit", 8, [](const uint8_t *row, uint32_t x, const auto &c) { return c[row[x]]; },
     [](const auto &c, const auto &k, const uint8_t *row, uint32_t from, uint16_t n, uint16_t *out) { Bmp_row_8{c, k}(row, from, n, out); }},
    {"16-bit 5-5-5", 16,
     [](const uint8_t *row, uint32_t x, const auto &) {
         const uint32_t v = Le(row + 2 * x, 2);
         return Stored((v >> 10 & 0x1F) << 3, (v >> 5 & 0x1F) << 3, (v & 0x1F) << 3);
     },
     [](const auto &, const auto &k, const uint8_t *row, uint32_t from, uint16_t n, uint16_t *out) {
         Bmp_row_direct<Bmp_555>({}, k)(row, from, n, out);
     }},
    {"16-bit 5-6-5", 16,
     [](const uint8_t *row, uint32_t x, const auto &) { return To_canvas_order(static_cast<uint16_t>(Le(row + 2 * x, 2))); },
     [](const auto &, const auto &k, const uint8_t *row, uint32_t from, uint16_t n, uint16_t *out) {
         Bmp_row_direct<Bmp_565>({}, k)(row, from, n, out);
     }},
    {"24-bit", 24,
     [](const uint8_t *row, uint32_t x, const auto &) { return Stored(row[3 * x + 2], row[3 * x + 1], row[3 * x]); },
     [](const auto &, const auto &k, const uint8_t *row, uint32_t from, uint16_t n, uint16_t *out) {
         Bmp_row_direct<Bmp_888_in_3>({}, k)(row, from, n, out);
     }},
    {"32-bit", 32,
     [](const uint8_t *row, uint32_t x, const auto &) { return Stored(row[4 * x + 2], row[4 * x + 1], row[4 * x]); },
     [](const auto &, const auto &k, const uint8_t *row, uint32_t from, uint16_t n, uint16_t *out) {
         Bmp_row_direct<Bmp_888_in_4>({}, k)(row, from, n, out);
     }},
    {"32-bit masks 10-10-10", 32,
     [](const uint8_t *row, uint32_t x, const auto &) {
         const uint32_t v = Le(row + 4 * x, 4);
         return Stored(v >> 22 & 0xFF, v >> 12 & 0xFF, v >> 2 & 0xFF);
     },
     [](const auto &, const auto &k, const uint8_t *row, uint32_t from, uint16_t n, uint16_t *out) {
         const Bmp_masks<4> masks{{Bmp_channel_of(0x3FF00000), Bmp_channel_of(0x000FFC00), Bmp_channel_of(0x000003FF)}};
         Bmp_row_direct<Bmp_masks<4>>{masks, k}(row, from, n, out);
     }},
};

// The row's bytes end where its last decoded pixel ends, in a buffer of their own,
// so that the address sanitizer sees any read past them.
std::vector<uint8_t> Row_ending_at_pixel(const std::vector<uint8_t> &bytes, uint32_t bits, uint32_t pixels) {
    const std::size_t size = (std::size_t{pixels} * bits + 7) / 8;
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// Every set of pixel kernels this build and processor run.
std::vector<const Pixel_kernels *> Kernel_sets() {
    std::vector<const Pixel_kernels *> sets;
    for (const Pixel_kernel_set set : Available_kernel_sets()) {
        sets.push_back(&Pixel_kernels_of(set));
    }
    return sets;
}

TEST(BmpRows, EveryDecoderGivesThePerPixelColoursAtEveryWidthAndStart) {
    const std::vector<uint8_t> palette_bytes = Random_bytes(512, 1);
    std::array<uint16_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = static_cast<uint16_t>(palette_bytes[2 * i] | palette_bytes[2 * i + 1] << 8);
    }
    for (const Pixel_kernels *kernels : Kernel_sets()) {
        for (const Depth &depth : Depths) {
            for (const uint32_t from : {0u, 8u, 16u}) {
                for (uint16_t count = 1; count <= 40; ++count) {
                    const std::vector<uint8_t> row = Row_ending_at_pixel(
                        Random_bytes(4 * 64, depth.bits * 1000 + from * 100 + count), depth.bits, from + count);
                    std::vector<uint16_t> out(count + 1, 0xDEAD);
                    depth.decode(colours, *kernels, row.data(), from, count, out.data());
                    for (uint16_t i = 0; i < count; ++i) {
                        ASSERT_EQ(out[i], depth.pixel(row.data(), from + i, colours))
                            << depth.name << " with the " << kernels->name << " kernels, pixels from " << from << ", "
                            << count << " of them: pixel " << i;
                    }
                    EXPECT_EQ(out[count], 0xDEAD) << depth.name << " with the " << kernels->name
                                                  << " kernels: written past the count";
                }
            }
        }
    }
}

TEST(BmpRows, Every24BitGroupFormGivesThePerPixelColours) {
    constexpr uint32_t Groups = 64;
    // A form may read the pixel after the last group.
    const std::vector<uint8_t> row = Random_bytes(24 * Groups + 3, 24);
    for (const Pixel_kernels *kernels : Kernel_sets()) {
        std::vector<uint16_t> out(8 * Groups);
        kernels->groups_888_in_3(row.data(), Groups, out.data());
        for (uint32_t x = 0; x < 8 * Groups; ++x) {
            ASSERT_EQ(out[x], Stored(row[3 * x + 2], row[3 * x + 1], row[3 * x])) << kernels->name << ": pixel " << x;
        }
    }
}

}  // namespace
