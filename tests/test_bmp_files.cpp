// BMP files from outside: the BMP Suite's good files drawn as its renderings show
// them, its bad files refused cleanly or drawn without fault, and the files Pillow,
// ImageMagick and GIMP write drawn as each tool reads them back.
#include <gtest/gtest.h>

#include "gui/lcd_gui.h"
#include "sim/sim.h"
#include "tests/support/bmp_show.h"
#include "tests/support/canvas.h"

namespace {

constexpr uint16_t Background = 0x5555;

// Colour bits compared: a 5-5-5 picture has no lowest green bit, and its
// rendering widens green with bit replication where the loader does not.
constexpr uint16_t All_bits = 0xFFFF;
constexpr uint16_t Five_bit_green = 0xFFDF;

struct Reference {
    const char *picture;
    const char *rendering;
    uint16_t bits;
};

void Expect_like_rendering(const Reference &r) {
    std::vector<uint16_t> want;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(sim::read_png(Bmp_test_data(r.rendering), want, width, height)) << r.rendering;
    Test_canvas canvas(3, Background);
    const Bmp_shown shown = Show_bmp_file(Bmp_test_data(r.picture));
    ASSERT_EQ(shown.result, 0) << r.picture << "\n" << shown.output;
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint16_t got = canvas.at(x, y);
            const uint16_t expected = want[static_cast<std::size_t>(y) * width + x];
            if ((got & r.bits) != (expected & r.bits) && ++wrong <= 3) {
                ADD_FAILURE() << r.picture << ": pixel (" << x << ", " << y << ") is " << std::hex << got
                              << ", its rendering " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << r.picture;
    for (const auto &[x, y] : canvas.differing(Background)) {
        if (x >= width || y >= height) {
            ADD_FAILURE() << r.picture << ": pixel (" << x << ", " << y << ") outside the picture changed";
            break;
        }
    }
}

TEST(BmpFiles, EveryGoodSuiteFileDrawsAsItsRendering) {
    const Reference references[] = {
        {"suite/g/pal1.bmp", "suite/html/pal1.png", All_bits},
        {"suite/g/pal1wb.bmp", "suite/html/pal1.png", All_bits},
        {"suite/g/pal1bg.bmp", "suite/html/pal1bg.png", All_bits},
        {"suite/g/pal4.bmp", "suite/html/pal4.png", All_bits},
        {"suite/g/pal4rle.bmp", "suite/html/pal4.png", All_bits},
        {"suite/g/pal8.bmp", "suite/html/pal8.png", All_bits},
        {"suite/g/pal8-0.bmp", "suite/html/pal8.png", All_bits},
        {"suite/g/pal8os2.bmp", "suite/html/pal8.png", All_bits},
        {"suite/g/pal8rle.bmp", "suite/html/pal8.png", All_bits},
        {"suite/g/pal8topdown.bmp", "suite/html/pal8.png", All_bits},
        {"suite/g/pal8v4.bmp", "suite/html/pal8.png", All_bits},
        {"suite/g/pal8v5.bmp", "suite/html/pal8.png", All_bits},
        {"suite/g/pal8nonsquare.bmp", "suite/html/pal8nonsquare-e.png", All_bits},
        {"suite/g/pal8w124.bmp", "suite/html/pal8w124.png", All_bits},
        {"suite/g/pal8w125.bmp", "suite/html/pal8w125.png", All_bits},
        {"suite/g/pal8w126.bmp", "suite/html/pal8w126.png", All_bits},
        {"suite/g/rgb16.bmp", "suite/html/rgb16.png", Five_bit_green},
        {"suite/g/rgb16-565.bmp", "suite/html/rgb16-565.png", All_bits},
        {"suite/g/rgb16-565pal.bmp", "suite/html/rgb16-565.png", All_bits},
        {"suite/g/rgb24.bmp", "suite/html/rgb24.png", All_bits},
        {"suite/g/rgb24pal.bmp", "suite/html/rgb24.png", All_bits},
        {"suite/g/rgb32.bmp", "suite/html/rgb24.png", All_bits},
        {"suite/g/rgb32bf.bmp", "suite/html/rgb24.png", All_bits},
    };
    for (const Reference &r : references) {
        Expect_like_rendering(r);
    }
}

// Fields the loader does not use (planes, densities, biSizeImage, bfSize) leave a
// file drawable; the rest is refused with the canvas unchanged.
TEST(BmpFiles, EveryBadSuiteFileIsRefusedOrDrawnWithoutFault) {
    struct Case { const char *file; int result; const char *message; };
    const Case cases[] = {
        {"badbitcount.bmp", -1, "bmp bit count 30000 not supported\r\n"},
        {"badbitssize.bmp", 0, ""},
        {"baddens1.bmp", 0, ""},
        {"baddens2.bmp", 0, ""},
        {"badfilesize.bmp", 0, ""},
        {"badheadersize.bmp", -1, "bmp info header size 66 not supported\r\n"},
        {"badpalettesize.bmp", -1, "bmp pixel data offset 1062 not valid\r\n"},
        {"badplanes.bmp", 0, ""},
        {"badrle.bmp", 0, ""},  // runs past the row and the picture: dropped
        {"badwidth.bmp", -1, "bmp width -127 not valid\r\n"},
        {"pal8badindex.bmp", 0, ""},
        {"reallybig.bmp", -1, "bmp file size larger than the size of screen!\r\n"},
        {"rletopdown.bmp", -1, "bmp compressed picture stored top row first not supported\r\n"},
        {"shortfile.bmp", -1, "bmp file too short or unreadable\r\n"},
    };
    for (const Case &c : cases) {
        Test_canvas canvas(3, Background);
        const std::vector<uint16_t> before = canvas.frame;
        const Bmp_shown shown = Show_bmp_file(Bmp_test_data(std::string("suite/b/") + c.file));
        EXPECT_EQ(shown.result, c.result) << c.file << "\n" << shown.output;
        const std::string message = c.message;
        EXPECT_EQ(shown.output.substr(shown.output.size() - std::min(message.size(), shown.output.size())), message)
            << c.file;
        if (c.result != 0) {
            EXPECT_TRUE(canvas.frame == before) << c.file;
        }
    }
}

// Palette indices past the 101 entries of pal8badindex.bmp are black.
TEST(BmpFiles, IndicesPastTheSuitesShortPaletteAreBlack) {
    Test_canvas canvas(3, Background);
    ASSERT_EQ(Show_bmp_file(Bmp_test_data("suite/b/pal8badindex.bmp")).result, 0);
    std::vector<uint16_t> like;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(sim::read_png(Bmp_test_data("suite/html/pal8.png"), like, width, height));
    int black = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            black += canvas.at(x, y) == 0 && like[static_cast<std::size_t>(y) * width + x] != 0;
        }
    }
    EXPECT_GT(black, 0);
}

TEST(BmpFiles, FilesOfPillowImageMagickAndGimpDrawAsTheToolsReadThem) {
    const Reference references[] = {
        {"tools/pil-1.bmp", "tools/pil-1.png", All_bits},
        {"tools/pil-8.bmp", "tools/pil-8.png", All_bits},
        {"tools/pil-8-grey.bmp", "tools/pil-8-grey.png", All_bits},
        {"tools/pil-24.bmp", "tools/pil-24.png", All_bits},
        {"tools/pil-32.bmp", "tools/pil-32.png", All_bits},
        {"tools/im-1-bmp3.bmp", "tools/im-1-bmp3.png", All_bits},
        {"tools/im-4-bmp3.bmp", "tools/im-4-bmp3.png", All_bits},
        {"tools/im-8-bmp3.bmp", "tools/im-8-bmp3.png", All_bits},
        {"tools/im-8-bmp3-rle.bmp", "tools/im-8-bmp3-rle.png", All_bits},
        {"tools/im-8-v5-rle.bmp", "tools/im-8-v5-rle.png", All_bits},
        {"tools/im-8-os2.bmp", "tools/im-8-os2.png", All_bits},
        {"tools/im-16-565.bmp", "tools/im-16-565.png", All_bits},
        {"tools/im-16-555.bmp", "tools/im-16-555.png", Five_bit_green},
        {"tools/im-24-bmp3.bmp", "tools/im-24-bmp3.png", All_bits},
        {"tools/im-24-v4.bmp", "tools/im-24-v4.png", All_bits},
        {"tools/im-24-v5.bmp", "tools/im-24-v5.png", All_bits},
        {"tools/im-32-v5.bmp", "tools/im-32-v5.png", All_bits},
        {"tools/gimp-1.bmp", "tools/gimp-1.png", All_bits},
        {"tools/gimp-4.bmp", "tools/gimp-4.png", All_bits},
        {"tools/gimp-4-rle.bmp", "tools/gimp-4-rle.png", All_bits},
        {"tools/gimp-8.bmp", "tools/gimp-8.png", All_bits},
        {"tools/gimp-8-rle.bmp", "tools/gimp-8-rle.png", All_bits},
        {"tools/gimp-16-565.bmp", "tools/gimp-16-565.png", All_bits},
        {"tools/gimp-16-555.bmp", "tools/gimp-16-555.png", Five_bit_green},
        {"tools/gimp-24.bmp", "tools/gimp-24.png", All_bits},
        {"tools/gimp-32.bmp", "tools/gimp-32.png", All_bits},
    };
    for (const Reference &r : references) {
        Expect_like_rendering(r);
    }
}

}  // namespace
