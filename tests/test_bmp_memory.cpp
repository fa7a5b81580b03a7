// The picture loader when its working buffer cannot be obtained: this program
// replaces the array allocation functions, and the nothrow one fails on request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "gui/lcd_gui.h"
#include "tests/support/bmp_show.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/canvas.h"

namespace {
bool Fail_nothrow_arrays = false;
}  // namespace

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    if (Fail_nothrow_arrays) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void *operator new[](std::size_t size) {
    if (void *p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete[](void *p) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

TEST(BmpMemory, NoWorkingBufferIsRefusedWithTheCanvasUnchanged) {
    Bmp_picture p = Bmp_make(10, 5, 24);
    p.pixels.assign(50, 0xFF0000);
    const std::vector<uint8_t> bytes = Bmp_bytes(p);
    Test_canvas canvas(3, 0x5555);
    Fail_nothrow_arrays = true;
    const Bmp_shown shown = Show_bmp(bytes);
    Fail_nothrow_arrays = false;
    EXPECT_EQ(shown.result, -1);
    EXPECT_EQ(shown.output, Bmp_opening(shown.path, "bmp w*h: 10 x 5 bit_coun:24\r\n") +
                                "bmp working buffer of 200 bytes not obtained\r\n");
    EXPECT_TRUE(canvas.differing(0x5555).empty());

    // The same file draws once memory is there again.
    EXPECT_EQ(Show_bmp(bytes).result, 0);
    EXPECT_EQ(canvas.at(9, 4), 0xF800);
}

}  // namespace
