// Text: glyph painting, string wrapping at the canvas edges, the range message,
// background handling, codes without a glyph, and GB2312 lookup. Placement is
// checked by comparing the whole canvas with glyphs painted where they belong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/lcd_gui.h"
#include "tests/support/canvas.h"
#include "tests/support/capture.h"
#include "tests/support/glyph_picture.h"

namespace {

constexpr uint16_t Black = 0x0000;
constexpr uint16_t Red = 0xF800;
constexpr uint16_t Blue = 0x001F;
constexpr uint16_t None = 0xFFFF;
const std::string Range_message = "ERR:draw char point out of screen area!\r\n";

struct At {
    int x, y;
    char ch;
};

// Gui_draw_str on the demo's 320 x 240 canvas: where each character lands and
// what is printed.
TEST(Text, StringWrapsAtTheCanvasEdges) {
    struct Case {
        const char *name;
        uint16_t x, y;
        const char *text;
        std::vector<At> drawn;
        int messages;
    };
    const Case cases[] = {
        {"one line", 10, 30, "Hi!", {{10, 30, 'H'}, {27, 30, 'i'}, {44, 30, '!'}}, 0},
        {"column test wraps to the next line", 300, 0, "AB", {{300, 0, 'A'}, {300, 24, 'B'}}, 0},
        {"column test runs before the first character", 310, 0, "A", {{310, 24, 'A'}}, 0},
        {"row test moves one cell right", 10, 220, "A", {{27, 220, 'A'}}, 0},
        {"row test fires for every character", 10, 220, "ABC", {{27, 220, 'A'}, {61, 220, 'B'}, {95, 220, 'C'}}, 0},
        {"pen beyond the canvas prints and draws nothing", 310, 192, "AAA", {{310, 216, 'A'}, {310, 216, 'A'}}, 1},
        {"pen wraps past 65535", 65530, 230, "AB", {{11, 230, 'A'}, {45, 230, 'B'}}, 0},
        {"start beyond the canvas: a message per character", 400, 10, "AB", {}, 2},
        {"codes without a glyph advance the pen", 10, 30, "A\x01\x7f" "B", {{10, 30, 'A'}, {61, 30, 'B'}}, 0},
        {"empty string", 10, 30, "", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Test_canvas canvas(3);
        const std::string out = capture_stdout([&] { Gui_draw_str(c.x, c.y, c.text, &Font24, Black, None); });
        Glyph_picture expected;
        for (const At &at : c.drawn) {
            expected.ascii(at.x, at.y, at.ch, Black);
        }
        EXPECT_TRUE(mismatches(canvas, expected).empty()) << describe_mismatches(canvas, expected);
        std::string messages;
        for (int i = 0; i < c.messages; ++i) {
            messages += Range_message;
        }
        EXPECT_EQ(out, messages);
    }
}

TEST(Text, CharacterRangeTestAcceptsTheEdgeAndClipsTheCell) {
    Test_canvas canvas(3);
    std::string out = capture_stdout([] {
        Gui_draw_char(310, 230, 'W', &Font24, Black, Blue);  // partly outside: clipped
        Gui_draw_char(320, 240, 'W', &Font24, Black, Blue);  // on the edge: accepted, all clipped
    });
    EXPECT_EQ(out, "");
    Glyph_picture expected;
    expected.ascii(310, 230, 'W', Black, Blue);
    EXPECT_TRUE(mismatches(canvas, expected).empty()) << describe_mismatches(canvas, expected);

    out = capture_stdout([] {
        Gui_draw_char(321, 0, 'W', &Font24, Black, Blue);
        Gui_draw_char(0, 241, 'W', &Font24, Black, Blue);
        Gui_draw_char(65535, 0, 'W', &Font24, Black, Blue);
    });
    EXPECT_EQ(out, Range_message + Range_message + Range_message);
    EXPECT_TRUE(mismatches(canvas, expected).empty()) << describe_mismatches(canvas, expected);
}

// An opaque background paints the whole cell; 0xFFFF leaves clear pixels as the
// canvas had them (a red canvas shows the difference from painting white).
TEST(Text, BackgroundIsOpaqueUnlessItIsFFFF) {
    for (const uint16_t bg : {Blue, None}) {
        Test_canvas canvas(3, Red);
        capture_stdout([&] { Gui_draw_char(40, 50, 'A', &Font24, Black, bg); });
        Glyph_picture expected(Red);
        expected.ascii(40, 50, 'A', Black, bg);
        EXPECT_TRUE(mismatches(canvas, expected).empty()) << "bg " << bg << ": " << describe_mismatches(canvas, expected);
    }
    Test_canvas canvas(3, Red);
    capture_stdout([] { Gui_draw_char(40, 50, 'A', &Font24, Black, Blue); });
    EXPECT_EQ(canvas.differing(Red).size(), 17u * 24u);
}

TEST(Text, CodesWithoutAGlyphDrawNothing) {
    Test_canvas canvas(3);
    const std::string out = capture_stdout([] {
        for (const int code : {0, 1, 31, 127, 128, 200, 255}) {
            Gui_draw_char(40, 50, static_cast<uint8_t>(code), &Font24, Black, Blue);
        }
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(canvas.differing().empty());
}

// Glyph pixels go through the pixel writer, so text follows the rotation.
TEST(Text, TextFollowsTheRotation) {
    for (const uint16_t rotate : {0, 1, 2, 3}) {
        Test_canvas canvas(rotate);
        capture_stdout([] { Gui_draw_str(5, 7, "Kg", &Font24, Black, Blue); });
        Glyph_picture expected;
        expected.ascii(5, 7, 'K', Black, Blue);
        expected.ascii(22, 7, 'g', Black, Blue);
        EXPECT_TRUE(mismatches(canvas, expected).empty()) << "rotate " << rotate << ": "
                                                          << describe_mismatches(canvas, expected);
    }
}

// Entries 0 and 1 of the GB2312 table are the greeting.
const std::string Nin = "\xC4\xFA";
const std::string Hao = "\xBA\xC3";
const std::string Unknown = "\xB0\xA1";  // a GB2312 character not in the font

TEST(Text, ChineseStringLooksUpEachPair) {
    struct Case {
        const char *name;
        uint16_t x, y;
        std::string text;
        std::vector<std::pair<int, int>> drawn;  // (entry, x) pairs at y 10, or below
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"greeting", 10, 10, Nin + Hao, {{0, 10}, {1, 34}}, {10, 10}},
        {"pair not in the font leaves an empty cell", 10, 10, Unknown + Nin, {{0, 34}}, {10}},
        {"string cut after one byte", 10, 10, Nin + "\xC4", {{0, 10}}, {10}},
        {"lone first byte", 10, 10, "\xC4", {}, {}},
        {"empty string", 10, 10, "", {}, {}},
        {"found pairs wrap at the right edge", 300, 0, Nin + Hao, {{0, 300}, {1, 300}}, {24, 48}},
        {"a pair not found is not wrapped", 300, 0, Unknown + Nin, {{0, 300}}, {24}},
        {"banner name", 10, 160, "\xBF\xA8\xB7\xF2\xC8\xCA\xB6\xE0", {{2, 10}, {3, 34}, {4, 58}, {5, 82}},
         {160, 160, 160, 160}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Test_canvas canvas(3);
        const std::string out =
            capture_stdout([&] { Gui_draw_str_cn(c.x, c.y, c.text.c_str(), &CN_Font24, Black, None); });
        EXPECT_EQ(out, "draw chinese:" + c.text + "\r\n");
        Glyph_picture expected;
        for (std::size_t i = 0; i < c.drawn.size(); ++i) {
            expected.cn(c.drawn[i].second, c.rows[i], c.drawn[i].first, Black);
        }
        EXPECT_TRUE(mismatches(canvas, expected).empty()) << describe_mismatches(canvas, expected);
    }
}

TEST(Text, ChineseGlyphsClipWithoutAMessageAndPaintTheirBackground) {
    Test_canvas canvas(3, Red);
    const std::string out = capture_stdout([] {
        Gui_draw_str_cn(400, 10, Nin.c_str(), &CN_Font24, Black, Blue);     // wholly outside
        Gui_draw_str_cn(290, 220, Hao.c_str(), &CN_Font24, Black, Blue);    // row test: one cell right
        Gui_draw_str_cn(20, 30, Nin.c_str(), &CN_Font24, Black, Blue);
    });
    EXPECT_EQ(out, "draw chinese:" + Nin + "\r\ndraw chinese:" + Hao + "\r\ndraw chinese:" + Nin + "\r\n");
    Glyph_picture expected(Red);
    expected.cn(314, 220, 1, Black, Blue);
    expected.cn(20, 30, 0, Black, Blue);
    EXPECT_TRUE(mismatches(canvas, expected).empty()) << describe_mismatches(canvas, expected);
}

// The lookup walks entries 74 bytes apart in table order whatever the font's
// glyph size, and the first matching entry wins.
TEST(Text, ChineseLookupTakesTheFirstMatchAtTheEntryStride) {
    CN_Glyph table[3] = {};
    table[0] = {{0xA1, 0xA1}, {}};
    table[1] = {{0xB0, 0xA1}, {}};
    table[2] = {{0xB0, 0xA1}, {}};
    table[1].bitmap[0] = 0x80;  // 8 x 8 glyph: top-left pixel, and
    table[1].bitmap[7] = 0x01;  // bottom-right pixel
    table[2].bitmap[3] = 0xFF;
    const Gui_Font font = {reinterpret_cast<const uint8_t *>(table), 3, 8, 8};
    Test_canvas canvas(3);
    capture_stdout([&] { Gui_draw_str_cn(50, 60, Unknown.c_str(), &font, Black, None); });
    EXPECT_EQ(canvas.differing(), (std::vector<std::pair<int, int>>{{50, 60}, {57, 67}}));
}

// A null string or font is treated as drawing nothing rather than read through.
TEST(Text, NullStringOrFontDrawsNothing) {
    Test_canvas canvas(3);
    const std::string out = capture_stdout([] {
        Gui_draw_str(10, 10, nullptr, &Font24, Black, Blue);
        Gui_draw_str(10, 10, "A", nullptr, Black, Blue);
        Gui_draw_char(10, 10, 'A', nullptr, Black, Blue);
        Gui_draw_str_cn(10, 10, nullptr, &CN_Font24, Black, Blue);
        Gui_draw_str_cn(10, 10, Nin.c_str(), nullptr, Black, Blue);
    });
    EXPECT_EQ(out, "draw chinese:\r\ndraw chinese:" + Nin + "\r\n");
    EXPECT_TRUE(canvas.differing().empty());
}

}  // namespace
