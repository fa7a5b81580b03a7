// The pixel kernels: every set this build and processor run against the kernels'
// meaning written out pixel by pixel (the loader's row decoders are checked with
// every set in test_bmp_rows.cpp, the whole loader in test_bmp_differential.cpp),
// and the one choice among the sets.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gui/pixel_kernels.h"
#include "tests/support/kernel_sets.h"

namespace {

constexpr Pixel_kernel_set All_sets[] = {Pixel_kernel_set::Generic, Pixel_kernel_set::Vectors,
                                         Pixel_kernel_set::Vectors_ssse3};

// Every set of pixel kernels this build and processor run.
std::vector<const Pixel_kernels *> Kernel_sets() {
    std::vector<const Pixel_kernels *> sets;
    for (const Pixel_kernel_set set : Available_kernel_sets()) {
        sets.push_back(&Pixel_kernels_of(set));
    }
    return sets;
}

std::vector<uint16_t> Random_pixels(std::size_t count, uint32_t seed) {
    std::mt19937 numbers(seed);
    std::vector<uint16_t> pixels(count);
    for (uint16_t &p : pixels) {
        p = static_cast<uint16_t>(numbers());
    }
    return pixels;
}

TEST(PixelKernels, TheLookUpGivesEachIndexsColourAndNothingPastTheCount) {
    const std::vector<uint16_t> colours = Random_pixels(256, 1);
    std::vector<uint8_t> indices(64);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    for (const Pixel_kernels *kernels : Kernel_sets()) {
        for (uint32_t count = 0; count <= 40; ++count) {
            std::vector<uint16_t> out(count + 1, 0xDEAD);
            kernels->look_up(colours.data(), indices.data(), count, out.data());
            for (uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(out[i], colours[indices[i]]) << kernels->name << ", " << count << " pixels: pixel " << i;
            }
            EXPECT_EQ(out[count], 0xDEAD) << kernels->name << ": written past " << count << " pixels";
        }
    }
}

TEST(PixelKernels, TheReversalStoresALineBackwardsEndingAtItsFirstPixel) {
    const std::vector<uint16_t> line = Random_pixels(40, 2);
    for (const Pixel_kernels *kernels : Kernel_sets()) {
        for (uint32_t count = 0; count <= 40; ++count) {
            // One guard element on each side of the count stored pixels.
            std::vector<uint16_t> out(count + 2, 0xDEAD);
            kernels->reverse(line.data(), count, out.data() + count);
            for (uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(out[count - i], line[i]) << kernels->name << ", " << count << " pixels: pixel " << i;
            }
            EXPECT_EQ(out[0], 0xDEAD) << kernels->name << ": written before the line, " << count << " pixels";
            EXPECT_EQ(out[count + 1], 0xDEAD) << kernels->name << ": written after the line, " << count << " pixels";
        }
    }
}

// Bands of every height up to eight and widths around the blocks of eight, stored
// as rotations 1 and 3 store them (across a whole buffer row either way, down one
// element either way), into a buffer that holds the band with room around it.
TEST(PixelKernels, TheTurnStoresEveryPixelOfABandWhereItsStepsPutItAndNothingElse) {
    constexpr std::size_t Line_step = 48;
    constexpr std::ptrdiff_t Row = 16;  // buffer elements from one band column to the next
    const std::vector<uint16_t> lines = Random_pixels(8 * Line_step, 3);
    for (const Pixel_kernels *kernels : Kernel_sets()) {
        for (const auto &[across, down] : {std::pair<std::ptrdiff_t, std::ptrdiff_t>{Row, -1}, {-Row, 1}, {Row, 1},
                                            {-Row, -1}}) {
            for (uint32_t rows = 1; rows <= 8; ++rows) {
                for (const uint32_t width : {1u, 7u, 8u, 9u, 16u, 23u, 40u}) {
                    std::vector<uint16_t> buffer(Row * (width + 2), 0xDEAD);
                    // The band's first pixel, so that every pixel lands inside.
                    const std::ptrdiff_t first = (across > 0 ? Row : Row * width) + (down > 0 ? 4 : 11);
                    kernels->turn(lines.data(), Line_step, rows, width, buffer.data() + first, across, down);
                    std::vector<uint16_t> want(buffer.size(), 0xDEAD);
                    for (std::ptrdiff_t k = 0; k < std::ptrdiff_t(rows); ++k) {
                        for (std::ptrdiff_t i = 0; i < std::ptrdiff_t(width); ++i) {
                            want[static_cast<std::size_t>(first + i * across + k * down)] =
                                lines[static_cast<std::size_t>(k) * Line_step + static_cast<std::size_t>(i)];
                        }
                    }
                    ASSERT_EQ(buffer, want) << kernels->name << ": " << rows << " lines of " << width
                                            << " pixels, across " << across << ", down " << down;
                }
            }
        }
    }
}

TEST(PixelKernels, TheChoiceIsTheFastestSetUntilATestChoosesAnother) {
    const Pixel_kernels &fastest = Pixel_kernels_active();
    EXPECT_EQ(&fastest, Kernel_sets().back()) << fastest.name;
    EXPECT_TRUE(Pixel_kernels_available(Pixel_kernel_set::Generic));
    for (const Pixel_kernel_set set : All_sets) {
        const bool available = Pixel_kernels_available(set);
        const Pixel_kernels &before = Pixel_kernels_active();
        EXPECT_EQ(Pixel_kernels_use(set), available);
        EXPECT_EQ(&Pixel_kernels_active(), available ? &Pixel_kernels_of(set) : &before);
    }
    ASSERT_TRUE(Pixel_kernels_use(Pixel_kernel_set::Generic));
    EXPECT_STREQ(Pixel_kernels_active().name, "generic");
    // Back to what the processor would pick, for the tests that follow.
    Pixel_kernels_reset();
    EXPECT_EQ(&Pixel_kernels_active(), &fastest);
}

}  // namespace
