// Gui_show_picture under hostile headers and boxes: empty rectangles draw nothing
// in every format, headers that declare more than the limits are refused from the
// header alone (in 64-bit arithmetic), and chunks the module does not use are
// skipped without changing what is drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "gui/lcd_gui.h"
#include "picture/decoder.h"
#include "picture/picture.h"
#include "tests/support/capture.h"
#include "tests/support/file_text.h"
#include "tests/support/png_writer.h"
#include "tests/support/temporary_folder.h"

namespace {

const std::string Data = std::string(KV_SOURCE_DIR) + "/tests/data/picture/";

bool Has(const char *format) { return std::string(Picture_formats()).find(format) != std::string::npos; }

class Picture_limits : public testing::Test {
protected:
    void SetUp() override {
        Image_Init(frame_.data(), Panel_width, Panel_height, 3);
        Gui_Clear(0x1234);
    }

    // The call's result and what it printed.
    std::pair<int, std::string> show(const std::string &path, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                                     int32_t fit) {
        int result = 0;
        const std::string printed = capture_stdout([&] { result = Gui_show_picture(path.c_str(), x, y, w, h, fit); });
        return {result, printed};
    }

    std::string write(const std::string &name, const std::string &bytes) {
        const std::string path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::vector<uint16_t> frame_ = std::vector<uint16_t>(std::size_t{Panel_width} * Panel_height);
    Temporary_folder folder_;
};

TEST_F(Picture_limits, AnEmptyRectangleDrawsNothingInEveryFormat) {
    std::vector<std::string> files = {"rgb.png", "palette.png", "interlaced.png", "rgba.png", "rgb24.bmp", "rle8.bmp"};
    if (Has("JPEG")) {
        files.insert(files.end(), {"photo.jpg", "turned.jpg"});
    }
    if (Has("WebP")) {
        files.insert(files.end(), {"lossy.webp", "alpha.webp"});
    }
    struct Box {
        uint16_t x, y, width, height;
        int32_t fit;
    };
    const Box boxes[] = {{10, 10, 0, 100, Picture_fit}, {10, 10, 100, 0, Picture_fit}, {10, 10, 0, 0, Picture_fit},
                         {10, 10, 0, 0, Picture_fill},  {0, 0, 0, 50, Picture_fill},   {10, 10, 50, 0, Picture_fill},
                         {10, 10, 0, 0, Picture_none},  {400, 10, 0, 0, Picture_fit}};
    const std::vector<uint16_t> before = frame_;
    for (const std::string &name : files) {
        for (const Box &box : boxes) {
            SCOPED_TRACE(name + " in " + std::to_string(box.width) + " x " + std::to_string(box.height) + " fit " +
                         std::to_string(box.fit));
            EXPECT_EQ(show(Data + name, box.x, box.y, box.width, box.height, box.fit), std::make_pair(0, std::string()));
            ASSERT_EQ(frame_, before);
        }
    }
}

// Figures as a header would give them, straight to the check every decoder calls.
TEST_F(Picture_limits, TheCheckTakesItsProductsIn64Bits) {
    struct Case {
        uint32_t width, height, pixel_bytes;
        uint64_t decoder_bytes;
        Picture_refusal why;
        uint64_t needed;
    };
    const Case cases[] = {
        {65536, 65536, 3, 0, Picture_refusal::Too_large, 0},          // 2^32 pixels: 0 in 32 bits
        {2147483647, 1, 8, 0, Picture_refusal::Too_large, 0},
        {8000, 8000, 4, 1 << 20, Picture_refusal::None, 0},           // 64 megapixels exactly
        {64000000, 1, 4, 0, Picture_refusal::Over_limit, 256000000},  // a row past the limit
        {1u << 29, 0, 8, 0, Picture_refusal::Over_limit, uint64_t{1} << 32},  // a row of 2^32 bytes: 0 in 32 bits
        {100, 100, 4, uint64_t{1} << 32, Picture_refusal::Over_limit, uint64_t{1} << 32},
        {100, 100, 4, Picture_default_memory_limit, Picture_refusal::None, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Picture_status status = Picture_check_limits(c.width, c.height, c.pixel_bytes, c.decoder_bytes);
        EXPECT_EQ(status.why, c.why);
        EXPECT_EQ(status.needed, c.needed);
    }
    EXPECT_EQ(Picture_check_limits(65536, 65536, 3, 0).detail, "65536 x 65536");
}

// A few dozen bytes declaring a vast picture (its IHDR and a token IDAT) are
// refused from the header, before libpng allocates its rows for the width.
TEST_F(Picture_limits, PngHeadersPastTheLimitsAreRefusedFromTheHeader) {
    const auto token = [](uint32_t width, uint32_t height, uint8_t depth, uint8_t colour_type) {
        Png_picture p;
        p.width = width;
        p.height = height;
        p.depth = depth;
        p.colour_type = colour_type;
        p.rows = std::string(16, '\0');
        return Png_bytes(p);
    };
    const std::string too_large = " pixels, more than 64 megapixels\r\n";
    const std::string rgba16 = write("rgba16.png", token(2147483647, 1, 16, 6));
    const std::string square = write("square.png", token(65536, 65536, 8, 2));
    const std::string wide = write("wide.png", token(64000000, 1, 8, 2));
    EXPECT_LT(File_text(rgba16).size(), 100u);
    const std::vector<uint16_t> before = frame_;
    EXPECT_EQ(show(rgba16, 0, 0, 320, 240, Picture_fit),
              std::make_pair(-1, "picture " + rgba16 + ": too large: 2147483647 x 1" + too_large));
    EXPECT_EQ(show(square, 0, 0, 320, 240, Picture_fill),
              std::make_pair(-1, "picture " + square + ": too large: 65536 x 65536" + too_large));
    // Inside the pixel limit, but libpng's row alone is past the memory limit.
    const auto [result, printed] = show(wide, 0, 0, 320, 240, Picture_fit);
    EXPECT_EQ(result, -1);
    const std::string prefix = "picture " + wide + ": needs ";
    const std::string suffix = " KiB of memory, more than the limit of 65536 KiB\r\n";
    ASSERT_EQ(printed.compare(0, prefix.size(), prefix), 0) << printed;
    ASSERT_GT(printed.size(), prefix.size() + suffix.size());
    EXPECT_EQ(printed.substr(printed.size() - suffix.size()), suffix);
    EXPECT_GE(std::stoull(printed.substr(prefix.size())), 64000000ull * 4 / 1024);
    EXPECT_EQ(frame_, before);
}

// Text (compressed or not), a colour profile and chunks libpng does not know, in
// quantity before the pixel data: skipped, with the orientation still taken from
// the eXIf chunk among them and the picture drawn as without them.
TEST_F(Picture_limits, ChunksTheModuleDoesNotUseAreSkipped) {
    Png_picture p;
    p.width = 3;
    p.height = 2;
    for (uint32_t y = 0; y < p.height; ++y) {
        p.rows += '\0';
        for (uint32_t x = 0; x < p.width * 3; ++x) {
            p.rows += static_cast<char>(40 * x + 100 * y);
        }
    }
    // Orientation 6 (turned 90 degrees clockwise), big-endian TIFF.
    const std::string exif("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    p.before_data = Png_chunk("eXIf", exif);
    const std::string plain = write("plain.png", Png_bytes(p));

    // zTXt and iTXt whose compressed text is no deflate stream: inflating it would
    // be an error libpng only warns about, so it shows in time alone (measured in
    // bench/), never in the result.
    std::string junk;
    for (int i = 0; i < 200; ++i) {
        junk += Png_chunk("zTXt", "Comment" + std::string(2, '\0') + std::string(8000, 'z'));
    }
    junk += Png_chunk("iTXt", "Comment" + std::string(1, '\0') + "\x01" + std::string(3, '\0') + std::string(8000, 'i'));
    junk += Png_chunk("iCCP", "profile" + std::string(2, '\0') + std::string(1000, 'c'));
    junk += Png_chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(5 << 20, 't'));
    junk += Png_chunk("abCd", std::string(100000, 'u'));
    p.before_data = junk + Png_chunk("eXIf", exif) + junk;
    const std::string noisy = write("noisy.png", Png_bytes(p));

    const uint16_t background = frame_[0];
    ASSERT_EQ(show(plain, 0, 0, 320, 240, Picture_fit), std::make_pair(0, std::string()));
    const std::vector<uint16_t> drawn = frame_;
    Gui_Clear(0x1234);
    ASSERT_EQ(show(noisy, 0, 0, 320, 240, Picture_fit), std::make_pair(0, std::string()));
    EXPECT_EQ(frame_, drawn);
    // Turned: 2 x 3 upright, so a fit to 320 x 240 leaves the sides as they were.
    EXPECT_EQ(frame_[0], background);
    EXPECT_NE(frame_, std::vector<uint16_t>(frame_.size(), background));
}

}  // namespace
