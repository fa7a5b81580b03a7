// Files the picture loader refuses: each with its message, result -1 and the canvas
// exactly as it was.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "gui/lcd_gui.h"
#include "tests/support/bmp_show.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/canvas.h"
#include "tests/support/capture.h"

namespace {

constexpr uint16_t Background = 0x5555;

bool Ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

Bmp_picture Picture(int32_t width, int32_t height, uint16_t bit_count, uint32_t header_size = 40,
                    uint32_t compression = 0) {
    Bmp_picture p = Bmp_make(width, height, bit_count, header_size, compression);
    if (bit_count <= 8) {
        p.palette.assign(std::size_t{1} << bit_count, Bmp_rgb{255, 0, 0});
    }
    // Every pixel red.
    uint32_t red = 1;
    if (bit_count == 16) {
        red = compression == 3 ? 0xF800 : 0x7C00;
        p.masks = {0xF800, 0x07E0, 0x001F, 0};
    } else if (bit_count > 16) {
        red = 0xFF0000;
        p.masks = {0xFF0000, 0xFF00, 0xFF, 0};
    }
    const auto count = static_cast<std::size_t>(std::abs(int64_t{width}) * std::abs(int64_t{height}));
    if (count > 1000000) {
        p.data = std::vector<uint8_t>(64, 0);  // a picture never drawn: its size is refused
    } else {
        p.pixels.assign(count, red);
    }
    return p;
}

struct Refusal {
    const char *name;
    std::function<std::vector<uint8_t>()> bytes;
    const char *message;   // the last line printed
};

TEST(BmpRefusals, EachRefusalPrintsItsMessageAndLeavesTheCanvas) {
    const auto with = [](Bmp_picture p, const std::function<void(std::vector<uint8_t> &)> &edit) {
        std::vector<uint8_t> b = Bmp_bytes(p);
        edit(b);
        return b;
    };
    const Refusal refusals[] = {
        {"PNG signature", [] { Bmp_picture p = Picture(2, 2, 24); p.signature = {'P', 'N'}; return Bmp_bytes(p); },
         "bmp file has no BM signature\r\n"},
        {"OS/2 2.x header of 64 bytes", [] { return Bmp_bytes(Picture(2, 2, 24, 64)); },
         "bmp info header size 64 not supported\r\n"},
        {"header of 66 bytes", [] { return Bmp_bytes(Picture(2, 2, 24, 66)); },
         "bmp info header size 66 not supported\r\n"},
        {"bit count 0", [] { return Bmp_bytes(Picture(2, 2, 0)); }, "bmp bit count 0 not supported\r\n"},
        {"bit count 2", [] { return Bmp_bytes(Picture(2, 2, 2)); }, "bmp bit count 2 not supported\r\n"},
        {"bit count 7", [] { return Bmp_bytes(Picture(2, 2, 7)); }, "bmp bit count 7 not supported\r\n"},
        {"bit count 15", [] { return Bmp_bytes(Picture(2, 2, 15)); }, "bmp bit count 15 not supported\r\n"},
        {"bit count 40", [] { return Bmp_bytes(Picture(2, 2, 40)); }, "bmp bit count 40 not supported\r\n"},
        {"bit count 64", [] { return Bmp_bytes(Picture(2, 2, 64)); }, "bmp bit count 64 not supported\r\n"},
        {"JPEG", [] { return Bmp_bytes(Picture(2, 2, 24, 40, 4)); }, "bmp compression 4 not supported at 24 bits\r\n"},
        {"PNG", [] { return Bmp_bytes(Picture(2, 2, 0, 40, 5)); }, "bmp compression 5 not supported at 0 bits\r\n"},
        {"alpha bitfields", [] { return Bmp_bytes(Picture(2, 2, 32, 40, 6)); },
         "bmp compression 6 not supported at 32 bits\r\n"},
        {"RLE8 at 4 bits", [] { return Bmp_bytes(Picture(2, 2, 4, 40, 1)); },
         "bmp compression 1 not supported at 4 bits\r\n"},
        {"RLE4 at 8 bits", [] { return Bmp_bytes(Picture(2, 2, 8, 40, 2)); },
         "bmp compression 2 not supported at 8 bits\r\n"},
        {"bitfields at 24 bits", [] { return Bmp_bytes(Picture(2, 2, 24, 40, 3)); },
         "bmp compression 3 not supported at 24 bits\r\n"},
        {"bitfields at 8 bits", [] { return Bmp_bytes(Picture(2, 2, 8, 40, 3)); },
         "bmp compression 3 not supported at 8 bits\r\n"},
        {"negative width", [] { return Bmp_bytes(Picture(-5, 2, 24)); }, "bmp width -5 not valid\r\n"},
        {"321 wide", [] { return Bmp_bytes(Picture(321, 1, 24)); },
         "bmp file size larger than the size of screen!\r\n"},
        {"241 high", [] { return Bmp_bytes(Picture(1, 241, 24)); },
         "bmp file size larger than the size of screen!\r\n"},
        {"241 high, top row first", [] { return Bmp_bytes(Picture(1, -241, 24)); },
         "bmp file size larger than the size of screen!\r\n"},
        {"65,546 wide is not 10", [] { return Bmp_bytes(Picture(65546, 1, 24)); },
         "bmp w*h: 65546 x 1 bit_coun:24\r\nbmp file size larger than the size of screen!\r\n"},
        {"height of INT32_MIN", [] { return Bmp_bytes(Picture(1, INT32_MIN, 24)); },
         "bmp file size larger than the size of screen!\r\n"},
        {"RLE stored top row first", [] { return Bmp_bytes(Picture(4, -2, 8, 40, 1)); },
         "bmp compressed picture stored top row first not supported\r\n"},
        {"offset inside the headers",
         [&] { Bmp_picture p = Picture(2, 2, 24); p.data_offset = 40; return Bmp_bytes(p); },
         "bmp pixel data offset 40 not valid\r\n"},
        {"offset inside the palette",
         [&] { Bmp_picture p = Picture(2, 2, 8); p.data_offset = 54 + 512; return Bmp_bytes(p); },
         "bmp pixel data offset 566 not valid\r\n"},
        {"offset inside the masks",
         [&] { Bmp_picture p = Picture(2, 2, 16, 40, 3); p.data_offset = 60; return Bmp_bytes(p); },
         "bmp pixel data offset 60 not valid\r\n"},
        {"offset past the end",
         [&] { return with(Picture(2, 2, 24), [](std::vector<uint8_t> &b) { b[10] = 0xFF; b[11] = 0x7F; }); },
         "bmp pixel data offset 32767 not valid\r\n"},
        {"offset at the end", [&] { return with(Picture(2, 2, 24), [](std::vector<uint8_t> &b) { b[10] = 70; }); },
         "bmp file too short or unreadable\r\n"},
        {"palette past the end",
         [&] { return with(Picture(2, 2, 8), [](std::vector<uint8_t> &b) { b.resize(54 + 100); }); },
         "bmp file too short or unreadable\r\n"},
        {"empty file", [] { return std::vector<uint8_t>{}; }, "bmp file too short or unreadable\r\n"},
        {"RLE without its end mark",
         [] { Bmp_picture p = Picture(4, 2, 8, 40, 1); p.data = {{4, 1, 0, 0, 4, 1, 0, 0}}; return Bmp_bytes(p); },
         "bmp compressed data ends before its end mark\r\n"},
        {"RLE absolute run cut short",
         [] { Bmp_picture p = Picture(4, 2, 8, 40, 1); p.data = {{0, 5, 1, 1}}; return Bmp_bytes(p); },
         "bmp compressed data ends before its end mark\r\n"},
        {"RLE absolute run without its pad byte",
         [] { Bmp_picture p = Picture(4, 2, 8, 40, 1); p.data = {{0, 3, 1, 1, 1}}; return Bmp_bytes(p); },
         "bmp compressed data ends before its end mark\r\n"},
        {"RLE delta cut short",
         [] { Bmp_picture p = Picture(4, 2, 4, 40, 2); p.data = {{0, 2, 1}}; return Bmp_bytes(p); },
         "bmp compressed data ends before its end mark\r\n"},
        {"RLE without a stream", [] { Bmp_picture p = Picture(4, 2, 8, 40, 1); p.data = std::vector<uint8_t>{}; return Bmp_bytes(p); },
         "bmp compressed data ends before its end mark\r\n"},
    };
    for (const Refusal &r : refusals) {
        Test_canvas canvas(3, Background);
        const std::vector<uint16_t> before = canvas.frame;
        const Bmp_shown shown = Show_bmp(r.bytes());
        EXPECT_EQ(shown.result, -1) << r.name;
        EXPECT_TRUE(Ends_with(shown.output, r.message)) << r.name << ":\n" << shown.output;
        EXPECT_EQ(shown.output.rfind("open file " + shown.path + " sucess\r\n", 0), 0u) << r.name;
        EXPECT_TRUE(canvas.frame == before) << r.name;
    }
}

TEST(BmpRefusals, MissingFileOrNoPathFailsToOpen) {
    Test_canvas canvas(3, Background);
    EXPECT_EQ(Show_bmp_file("/nonexistent/picture.bmp").output, "open bmp file failed\r\n");
    int result = 0;
    EXPECT_EQ(capture_stdout([&] { result = Gui_show_bmp(nullptr); }), "open bmp file failed\r\n");
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(canvas.differing(Background).empty());
}

// Every cut of a good file is refused with the canvas unchanged, except cuts in the
// last row's padding, which some writers leave out.
TEST(BmpRefusals, EveryShortenedFileIsRefusedButTheLastRowsPadding) {
    struct Case { const char *name; Bmp_picture picture; std::size_t padding; };
    const Bmp_picture v5 = Picture(3, 2, 32, 124, 3);
    const Case cases[] = {
        {"24-bit 5 x 3", Picture(5, 3, 24), 1},
        {"16-bit bitfields 3 x 2", Picture(3, 2, 16, 40, 3), 2},
        {"8-bit 5 x 3", Picture(5, 3, 8), 3},
        {"1-bit OS/2 9 x 2", Picture(9, 2, 1, 12), 2},
        {"32-bit V5 bitfields 3 x 2", v5, 0},
        {"RLE8 5 x 3", Picture(5, 3, 8, 40, 1), 0},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> full = Bmp_bytes(c.picture);
        for (std::size_t size = 0; size < full.size(); ++size) {
            Test_canvas canvas(3, Background);
            const std::vector<uint16_t> before = canvas.frame;
            const Bmp_shown shown = Show_bmp({full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size)});
            const bool padding_only = size >= full.size() - c.padding;
            EXPECT_EQ(shown.result, padding_only ? 0 : -1) << c.name << " cut to " << size << "\n" << shown.output;
            if (!padding_only) {
                EXPECT_TRUE(canvas.frame == before) << c.name << " cut to " << size;
            } else {
                EXPECT_EQ(canvas.at(0, 0), 0xF800) << c.name << " cut to " << size;
            }
        }
    }
}

}  // namespace
