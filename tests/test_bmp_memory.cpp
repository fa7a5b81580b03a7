// The picture loader when its working buffers cannot be obtained: this program
// links its own Bmp_allocate in place of the loader's, and it fails on request.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/bmp_format.h"
#include "gui/lcd_gui.h"
#include "tests/support/bmp_show.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/canvas.h"

namespace {
int Allocations_before_failure = -1;  // -1: none fails
}  // namespace

void *Bmp_allocate(std::size_t bytes) {
    if (Allocations_before_failure >= 0 && Allocations_before_failure-- == 0) {
        return nullptr;
    }
    return std::malloc(bytes);
}

namespace {

// The pixel buffer of a 10 x 5 picture (4 bytes a pixel), and for RLE the
// compressed stream after it.
TEST(BmpMemory, NoWorkingBufferIsRefusedWithTheCanvasUnchanged) {
    Bmp_picture direct = Bmp_make(10, 5, 24);
    direct.pixels.assign(50, 0xFF0000);
    Bmp_picture rle = Bmp_make(10, 5, 8, 40, 1);
    rle.palette = {Bmp_rgb{255, 0, 0}};
    rle.pixels.assign(50, 0);
    const std::string rle_size = std::to_string(Bmp_rle_stream(rle).size());
    const std::string rle_header = "bmp w*h: 10 x 5 bit_coun:8\r\npalette:4 buf_size:" + rle_size + " \r\n";
    struct Case {
        const char *name;
        Bmp_picture picture;
        int failing;          // which allocation fails, from 0
        std::string message;  // what follows the open line
    };
    // 10 x 5 x 4 bytes of pixels, then for RLE the compressed stream.
    const Case cases[] = {
        {"24-bit pixels", direct, 0, "bmp w*h: 10 x 5 bit_coun:24\r\nbmp working buffer of 200 bytes not obtained\r\n"},
        {"RLE8 pixels", rle, 0, rle_header + "bmp working buffer of 200 bytes not obtained\r\n"},
        {"RLE8 stream", rle, 1, rle_header + "bmp working buffer of " + rle_size + " bytes not obtained\r\n"},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> bytes = Bmp_bytes(c.picture);
        Test_canvas canvas(3, 0x5555);
        Allocations_before_failure = c.failing;
        const Bmp_shown shown = Show_bmp(bytes);
        Allocations_before_failure = -1;
        EXPECT_EQ(shown.result, -1) << c.name;
        EXPECT_EQ(shown.output, Bmp_opening(shown.path, c.message)) << c.name;
        EXPECT_TRUE(canvas.differing(0x5555).empty()) << c.name;

        // The same file draws once memory is there again.
        EXPECT_EQ(Show_bmp(bytes).result, 0) << c.name;
        EXPECT_EQ(canvas.at(9, 4), 0xF800) << c.name;
    }
}

}  // namespace
