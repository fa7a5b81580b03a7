// BMP pictures from the tests' own writer: every depth, header form, compression and
// padding, pixel for pixel; the loader's messages; rotation.
#include <gtest/gtest.h>

#include <random>

#include "gui/lcd_gui.h"
#include "tests/support/bmp_show.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/canvas.h"

namespace {

constexpr uint16_t Background = 0x5555;

constexpr uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<uint16_t>((((r & 0xFF) >> 3) << 11) | (((g & 0xFF) >> 2) << 5) | ((b & 0xFF) >> 3));
}

constexpr uint16_t Rgb565(const Bmp_rgb &c) { return Rgb565(c.r, c.g, c.b); }

// 16-bit 5-5-5 pixels: green's five bits go to the top of RGB565's six.
constexpr uint16_t From555(uint32_t v) {
    return static_cast<uint16_t>((((v >> 10) & 0x1F) << 11) | (((v >> 5) & 0x1F) << 6) | (v & 0x1F));
}

// A depth and compression with the colour a stored value must give.
struct Coding {
    const char *name;
    uint16_t bit_count;
    uint32_t compression;
    std::array<uint32_t, 4> masks;
    uint16_t (*colour)(uint32_t value);  // direct colour; null for palette pictures
};

const Coding Codings[] = {
    {"1-bit", 1, 0, {}, nullptr},
    {"4-bit", 4, 0, {}, nullptr},
    {"4-bit RLE4", 4, 2, {}, nullptr},
    {"8-bit", 8, 0, {}, nullptr},
    {"8-bit RLE8", 8, 1, {}, nullptr},
    {"16-bit 5-5-5", 16, 0, {}, From555},
    {"16-bit bitfields 565", 16, 3, {0xF800, 0x07E0, 0x001F, 0}, [](uint32_t v) { return static_cast<uint16_t>(v); }},
    {"16-bit bitfields 555", 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, From555},
    {"24-bit", 24, 0, {}, [](uint32_t v) { return Rgb565(v >> 16, v >> 8, v); }},
    {"32-bit", 32, 0, {}, [](uint32_t v) { return Rgb565(v >> 16, v >> 8, v); }},
    {"32-bit bitfields BGRA order", 32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
     [](uint32_t v) { return Rgb565(v, v >> 8, v >> 16); }},
    {"32-bit bitfields 10-10-10", 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0},
     [](uint32_t v) { return Rgb565(v >> 22, v >> 12, v >> 2); }},
};

// A picture of random pixels in `coding`, and the colours it must draw (top row first).
struct Fixture {
    Bmp_picture picture;
    std::vector<uint16_t> expected;
};

Fixture Random_picture(const Coding &coding, int32_t width, int32_t height, uint32_t header_size,
                       std::mt19937 &random) {
    Fixture f;
    Bmp_picture &p = f.picture;
    p.width = width;
    p.height = height;
    p.bit_count = coding.bit_count;
    p.compression = coding.compression;
    p.header_size = header_size;
    p.masks = coding.masks;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(std::abs(height));
    if (coding.colour == nullptr) {
        for (uint32_t i = 0; i < (1u << coding.bit_count); ++i) {
            p.palette.push_back({static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                 static_cast<uint8_t>(random())});
        }
        // Runs of one index, so that RLE streams hold encoded and absolute runs.
        uint32_t index = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (random() % 3 == 0) {
                index = random() % p.palette.size();
            }
            p.pixels.push_back(index);
            f.expected.push_back(Rgb565(p.palette[index]));
        }
    } else {
        const uint32_t mask = coding.bit_count == 16 ? 0xFFFF : coding.bit_count == 24 ? 0xFFFFFF : 0xFFFFFFFF;
        for (std::size_t i = 0; i < count; ++i) {
            const uint32_t v = static_cast<uint32_t>(random()) & mask;
            p.pixels.push_back(v);
            f.expected.push_back(coding.colour(v));
        }
    }
    return f;
}

void Expect_drawn(const Test_canvas &canvas, const Fixture &f, const std::string &what) {
    const int width = f.picture.width;
    const int rows = std::abs(f.picture.height);
    int wrong = 0;
    for (int y = 0; y < rows && wrong < 3; ++y) {
        for (int x = 0; x < width && wrong < 3; ++x) {
            const uint16_t want = f.expected[static_cast<std::size_t>(y) * width + x];
            if (canvas.at(x, y) != want) {
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << canvas.at(x, y)
                              << ", want " << want;
                ++wrong;
            }
        }
    }
    for (const auto &[x, y] : canvas.differing(Background)) {
        if (x >= width || y >= rows) {
            ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") outside the picture changed";
            break;
        }
    }
}

void Reset(Test_canvas &canvas) { canvas.frame.assign(canvas.frame.size(), Background); }

// Every depth and compression, at widths whose rows need 0 to 3 bytes of padding,
// in every header form, stored bottom row first and (uncompressed) top row first.
TEST(Bmp, EveryDepthWidthAndHeaderFormDrawsPixelForPixel) {
    std::mt19937 random(5);
    Test_canvas canvas(3, Background);
    for (const Coding &coding : Codings) {
        for (const uint32_t header_size : {12u, 40u, 52u, 56u, 108u, 124u}) {
            if (header_size == 12 && coding.compression != 0) {
                continue;  // the OS/2 header has no compression field
            }
            for (const int32_t width : {1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33}) {
                for (const int32_t height : {3, -3}) {
                    if (height < 0 && (coding.compression == 1 || coding.compression == 2 || header_size == 12)) {
                        continue;
                    }
                    const Fixture f = Random_picture(coding, width, height, header_size, random);
                    Reset(canvas);
                    const Bmp_shown shown = Show_bmp(Bmp_bytes(f.picture));
                    const std::string what = std::string(coding.name) + ", header " + std::to_string(header_size) +
                                             ", " + std::to_string(width) + " x " + std::to_string(height);
                    ASSERT_EQ(shown.result, 0) << what << "\n" << shown.output;
                    Expect_drawn(canvas, f, what);
                }
            }
        }
    }
}

TEST(Bmp, GoodFilesPrintTheOpenHeaderAndPaletteLines) {
    Test_canvas canvas(3, Background);
    Bmp_picture p = Bmp_make(8, 1, 1);
    p.palette = {{0, 0, 0}, {255, 255, 255}};
    p.pixels = {1, 0, 1};
    Bmp_shown shown = Show_bmp(Bmp_bytes(p));
    EXPECT_EQ(shown.result, 0);
    // The palette line gives the palette's bytes as the file holds them and the
    // bytes of pixel data the rows take with their padding.
    EXPECT_EQ(shown.output, Bmp_opening(shown.path, "bmp w*h: 8 x 1 bit_coun:1\r\n", "palette:8 buf_size:4 \r\n"));

    Bmp_picture os2 = Bmp_make(5, 3, 8, 12);
    os2.palette.resize(256);
    shown = Show_bmp(Bmp_bytes(os2));
    EXPECT_EQ(shown.output, Bmp_opening(shown.path, "bmp w*h: 5 x 3 bit_coun:8\r\n", "palette:768 buf_size:24 \r\n"));

    Bmp_picture rle = Bmp_make(4, 2, 8, 40, 1);
    rle.palette.resize(3);
    rle.pixels = {1, 1, 1, 1, 2, 2, 2, 2};  // each row one run and a row end, then the end mark
    shown = Show_bmp(Bmp_bytes(rle));
    EXPECT_EQ(shown.output, Bmp_opening(shown.path, "bmp w*h: 4 x 2 bit_coun:8\r\n", "palette:12 buf_size:10 \r\n"));

    const Bmp_picture direct = Bmp_make(10, -10, 24);
    shown = Show_bmp(Bmp_bytes(direct));
    EXPECT_EQ(shown.output, Bmp_opening(shown.path, "bmp w*h: 10 x -10 bit_coun:24\r\n"));
}

// A 320 x 240 picture covers the landscape canvas; the file's first row is the
// bottom row, or the top row when the height is negative.
TEST(Bmp, FullCanvasPictureCoversItBottomRowFirstOrTopRowFirst) {
    for (const int32_t height : {240, -240}) {
        Test_canvas canvas(3, Background);
        Bmp_picture p = Bmp_make(320, height, 8);
        for (int i = 0; i < 256; ++i) {
            p.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
        }
        // Stored row n holds index n: pixels are given top row first.
        for (int y = 0; y < 240; ++y) {
            p.pixels.insert(p.pixels.end(), 320, static_cast<uint32_t>(height > 0 ? 239 - y : y));
        }
        ASSERT_EQ(Show_bmp(Bmp_bytes(p)).result, 0);
        const int first_row = height > 0 ? 239 : 0;
        EXPECT_EQ(canvas.at(0, first_row), Rgb565(p.palette[0])) << height;
        EXPECT_EQ(canvas.at(319, first_row), Rgb565(p.palette[0])) << height;
        int wrong = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                wrong += canvas.at(x, y) != Rgb565(p.palette[p.pixels[y * 320 + x]]);
            }
        }
        EXPECT_EQ(wrong, 0) << height;
    }
}

// A small picture draws at logical (0, 0) and leaves the rest of the canvas as it was.
TEST(Bmp, SmallPictureLeavesTheRestOfTheCanvas) {
    Test_canvas canvas(3, Background);
    Bmp_picture p = Bmp_make(10, 10, 24);
    p.pixels.assign(100, 0xFF0000);
    ASSERT_EQ(Show_bmp(Bmp_bytes(p)).result, 0);
    const auto changed = canvas.differing(Background);
    ASSERT_EQ(changed.size(), 100u);
    EXPECT_EQ(changed.front(), std::make_pair(0, 0));
    EXPECT_EQ(changed.back(), std::make_pair(9, 9));
    EXPECT_EQ(canvas.at(5, 5), 0xF800);
}

// Bytes in the file and the colours they give.
TEST(Bmp, PixelBytesGiveTheirColours) {
    Test_canvas canvas(3, Background);
    struct Case { uint16_t bit_count; std::vector<uint8_t> row; std::vector<uint16_t> colours; };
    const Case cases[] = {
        {16, {0x1F, 0x7C, 0, 0}, {0xF81F}},   // 5-5-5: red and blue full
        {16, {0xE0, 0x03, 0, 0}, {0x07C0}},   // 5-5-5: green full lands in the top five bits
        {24, {0xFF, 0x80, 0x00, 0}, {0x041F}},  // blue, green, red
        {32, {0x00, 0x00, 0xFF, 0x00}, {0xF800}},  // the fourth byte is ignored
        {1, {0xA0, 0, 0, 0}, {0xFFFF, 0, 0xFFFF, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        Reset(canvas);
        Bmp_picture p = Bmp_make(static_cast<int32_t>(c.colours.size()), 1, c.bit_count);
        if (c.bit_count == 1) {
            p.palette = {{0, 0, 0}, {255, 255, 255}};
        }
        p.data = c.row;
        ASSERT_EQ(Show_bmp(Bmp_bytes(p)).result, 0) << c.bit_count;
        for (std::size_t x = 0; x < c.colours.size(); ++x) {
            EXPECT_EQ(canvas.at(static_cast<int>(x), 0), c.colours[x]) << c.bit_count << " bits, x " << x;
        }
    }
}

// Rows are padded to four bytes at every depth: a 1-bit picture 9 wide takes 4
// bytes a row, of which the last 2 are padding that must not be read as pixels.
TEST(Bmp, PaletteRowsArePaddedToFourBytes) {
    Test_canvas canvas(3, Background);
    Bmp_picture p = Bmp_make(9, 2, 1);
    p.palette = {{0, 0, 0}, {255, 255, 255}};
    p.data = std::vector<uint8_t>{0xFF, 0x80, 0x00, 0x00,    // bottom row: all white
                                  0x00, 0x7F, 0xFF, 0xFF};   // top row: all black
    ASSERT_EQ(Show_bmp(Bmp_bytes(p)).result, 0);
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(canvas.at(x, 0), 0x0000) << x;
        EXPECT_EQ(canvas.at(x, 1), 0xFFFF) << x;
    }
}

// biClrUsed from 1 to 2^bpp gives the palette's length; anything else a full one.
// Indices past the palette are black.
TEST(Bmp, PaletteLengthFollowsColoursUsedAndIndicesPastItAreBlack) {
    Test_canvas canvas(3, Background);
    const Bmp_rgb red{255, 0, 0};
    const Bmp_rgb green{0, 255, 0};
    struct Case { uint16_t bit_count; uint32_t entries; uint32_t colours_used; std::vector<uint32_t> indices;
                  std::vector<uint16_t> colours; };
    const Case cases[] = {
        {8, 2, 2, {0, 1, 2, 255}, {0xF800, 0x07E0, 0, 0}},
        {8, 256, 0, {0, 1, 2, 255}, {0xF800, 0x07E0, 0xF800, 0x07E0}},
        {8, 256, 300, {0, 1, 2, 255}, {0xF800, 0x07E0, 0xF800, 0x07E0}},
        {4, 3, 3, {0, 1, 2, 3, 15}, {0xF800, 0x07E0, 0xF800, 0, 0}},
        {1, 1, 1, {0, 1}, {0xF800, 0}},
    };
    for (const Case &c : cases) {
        Reset(canvas);
        Bmp_picture p = Bmp_make(static_cast<int32_t>(c.indices.size()), 1, c.bit_count);
        for (uint32_t i = 0; i < c.entries; ++i) {
            p.palette.push_back(i % 2 == 0 ? red : green);
        }
        p.colours_used = c.colours_used;
        p.pixels = c.indices;
        ASSERT_EQ(Show_bmp(Bmp_bytes(p)).result, 0) << c.bit_count << " bits, biClrUsed " << c.colours_used;
        for (std::size_t x = 0; x < c.colours.size(); ++x) {
            EXPECT_EQ(canvas.at(static_cast<int>(x), 0), c.colours[x])
                << c.bit_count << " bits, biClrUsed " << c.colours_used << ", x " << x;
        }
    }
}

// Pixel data starts at bfOffBits, wherever that is after the palette.
TEST(Bmp, PixelDataStartsAtTheFileHeadersOffset) {
    Test_canvas canvas(3, Background);
    Bmp_picture p = Bmp_make(2, 1, 24);
    p.pixels = {0x0000FF, 0x00FF00};
    p.data_offset = 54 + 30;
    ASSERT_EQ(Show_bmp(Bmp_bytes(p)).result, 0);
    EXPECT_EQ(canvas.at(0, 0), 0x001F);
    EXPECT_EQ(canvas.at(1, 0), 0x07E0);
}

// Masks count only when the compression says bitfields: a V5 header of an
// uncompressed 32-bit picture may carry any masks.
TEST(Bmp, MasksOfAnUncompressedPictureAreIgnored) {
    Test_canvas canvas(3, Background);
    Bmp_picture p = Bmp_make(1, 1, 32, 124);
    p.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0};
    p.pixels = {0x00FF0000};
    ASSERT_EQ(Show_bmp(Bmp_bytes(p)).result, 0);
    EXPECT_EQ(canvas.at(0, 0), 0xF800);
}

TEST(Bmp, ZeroWidthOrHeightDrawsNothing) {
    Test_canvas canvas(3, Background);
    for (const auto &[w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        const Bmp_picture p = Bmp_make(w, h, 24);
        const Bmp_shown shown = Show_bmp(Bmp_bytes(p));
        EXPECT_EQ(shown.result, 0) << w << " x " << h;
        EXPECT_EQ(shown.output, Bmp_opening(shown.path, "bmp w*h: " + std::to_string(w) + " x " +
                                                             std::to_string(h) + " bit_coun:24\r\n"));
        EXPECT_TRUE(canvas.differing(Background).empty());
    }
}

// Escapes of RLE8 and RLE4: runs, row ends, deltas, absolute runs with their
// padding; what a delta or an early end skips keeps the canvas; runs past the
// width or above the top row are dropped.
TEST(Bmp, RleStreamsDecodeTheirEscapes) {
    constexpr uint16_t R = 0xF800, G = 0x07E0, B = 0x001F, K = 0x0000, _ = Background;
    struct Case {
        const char *name;
        uint16_t bit_count;
        int32_t width;
        std::vector<uint8_t> stream;
        std::vector<uint16_t> canvas;  // 3 rows of `width`, top row first
    };
    const Case cases[] = {
        {"runs and row ends", 8, 4, {2, 1, 2, 2, 0, 0, 4, 3, 0, 0, 1, 0, 0, 1},
         {K, _, _, _,  B, B, B, B,  R, R, G, G}},
        {"delta skips", 8, 4, {2, 1, 0, 2, 1, 1, 1, 2, 0, 1},
         {_, _, _, _,  _, _, _, G,  R, R, _, _}},
        {"run past the width is dropped, not wrapped", 8, 4, {6, 1, 0, 0, 0, 3, 2, 3, 2, 0, 0, 1},
         {_, _, _, _,  G, B, G, _,  R, R, R, R}},
        {"rows above the top are dropped", 8, 4, {0, 2, 0, 2, 4, 1, 0, 0, 4, 2, 0, 1},
         {R, R, R, R,  _, _, _, _,  _, _, _, _}},
        {"end of picture stops early", 8, 4, {0, 1, 4, 1}, {_, _, _, _,  _, _, _, _,  _, _, _, _}},
        {"RLE4 runs alternate two indices", 4, 4, {4, 0x12, 0, 0, 3, 0x30, 0, 1},
         {_, _, _, _,  B, K, B, _,  R, G, R, G}},
        {"RLE4 absolute runs", 4, 5, {0, 5, 0x12, 0x31, 0x20, 0, 0, 1},
         {_, _, _, _, _,  _, _, _, _, _,  R, G, B, R, G}},
    };
    for (const Case &c : cases) {
        Test_canvas canvas(3, Background);
        Bmp_picture p = Bmp_make(c.width, 3, c.bit_count, 40, c.bit_count == 8 ? 1u : 2u);
        p.palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        p.data = c.stream;
        const Bmp_shown shown = Show_bmp(Bmp_bytes(p));
        ASSERT_EQ(shown.result, 0) << c.name << "\n" << shown.output;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < c.width; ++x) {
                EXPECT_EQ(canvas.at(x, y), c.canvas[y * c.width + x]) << c.name << " (" << x << ", " << y << ")";
            }
        }
    }
}

// Gui_set_pix carries the picture through the rotation; its size is checked
// against the rotated canvas.
TEST(Bmp, PictureFollowsTheRotation) {
    Bmp_picture p = Bmp_make(3, 2, 24);
    p.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFF00FF};
    const std::vector<uint16_t> colours = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0xF81F};
    for (const uint16_t rotate : {0, 1, 2, 3}) {
        Test_canvas canvas(rotate, Background);
        ASSERT_EQ(Show_bmp(Bmp_bytes(p)).result, 0);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(canvas.at(i % 3, i / 3), colours[i]) << "rotate " << rotate << ", pixel " << i;
        }
        EXPECT_EQ(canvas.differing(Background).size(), 6u);
    }
    const Bmp_picture portrait = Bmp_make(240, 320, 24);
    Test_canvas upright(0, Background);
    EXPECT_EQ(Show_bmp(Bmp_bytes(portrait)).result, 0);
    Test_canvas turned(3, Background);
    EXPECT_EQ(Show_bmp(Bmp_bytes(portrait)).result, -1);
    EXPECT_TRUE(turned.differing(Background).empty());
}

}  // namespace
