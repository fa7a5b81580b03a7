// Outline text (text/): the UTF-8 walker's table of invalid input, each refusal of
// Gui_font_open, the null font said once, and what Gui_draw_text does besides the
// pixels themselves (those are compared with Pillow in tests/text): lines,
// alignment in a box, fallback faces, the cache's limit and the digits a redraw
// changes. Where the library is built without FreeType, its calls say so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "gui/lcd_gui.h"
#include "tests/support/canvas.h"
#include "tests/support/capture.h"
#include "tests/support/temporary_folder.h"
#include "text/gui_text.h"
#include "text/utf8.h"

namespace {

constexpr uint16_t Black = 0x0000;
constexpr uint16_t White = 0xFFFF;

std::vector<char32_t> Walk(const std::vector<uint8_t> &bytes) {
    // An exact-size copy on the heap, so that a read past the end is a fault.
    std::vector<uint8_t> exact(bytes);
    exact.shrink_to_fit();
    std::vector<char32_t> codes;
    for (std::size_t at = 0; at < exact.size();) {
        const Utf8_step step = Utf8_next(exact.data() + at, exact.size() - at);
        EXPECT_GE(step.length, 1);
        EXPECT_LE(at + step.length, exact.size());
        codes.push_back(step.code);
        at += step.length;
    }
    return codes;
}

// U+FFFD for each maximal invalid part, as Python's bytes.decode("utf-8", "replace").
TEST(Utf8, InvalidPartsBecomeReplacementCharacters) {
    constexpr char32_t R = 0xFFFD;
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        std::vector<char32_t> codes;
    };
    const Case cases[] = {
        {"ASCII", {'A', 'b'}, {'A', 'b'}},
        {"two, three and four bytes", {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, {0xE9, 0x20AC, 0x1F600}},
        {"the highest scalar value", {0xF4, 0x8F, 0xBF, 0xBF}, {0x10FFFF}},
        {"truncated at the end", {'A', 0xE2, 0x82}, {'A', R}},
        {"truncated four-byte sequence", {0xF0, 0x9F, 0x98}, {R}},
        {"truncated before another character", {0xE2, 0x82, 'A'}, {R, 'A'}},
        {"overlong two-byte form", {0xC0, 0xAF}, {R, R}},
        {"overlong three-byte form", {0xE0, 0x80, 0xAF}, {R, R, R}},
        {"overlong four-byte form", {0xF0, 0x80, 0x80, 0xAF}, {R, R, R, R}},
        {"surrogate", {0xED, 0xA0, 0x80}, {R, R, R}},
        {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {R, R, R, R}},
        {"0xFF", {'A', 0xFF, 'B'}, {'A', R, 'B'}},
        {"a lone continuation byte", {0x80, 'x'}, {R, 'x'}},
        {"a lead byte before a lead byte", {0xC3, 0xC3, 0xA9}, {R, 0xE9}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Walk(c.bytes), c.codes) << c.name;
    }
}

bool Have_fonts() {
    return Gui_outline_fonts_built() && access(Gui_font_dejavu_sans, R_OK) == 0 &&
           access(Gui_font_noto_sans_cjk, R_OK) == 0;
}

// A null font (an open that failed) draws and measures nothing, and says so once.
TEST(Outline_font, NullFontIsSaidOnce) {
    Test_canvas canvas(3, White);
    const std::string said = capture_stdout([] {
        Gui_draw_text(10, 10, "text", nullptr, Black);
        Gui_draw_text_in(0, 0, 100, 50, "text", nullptr, Black, Text_centre);
        EXPECT_EQ(Gui_text_width("text", nullptr), 0);
        EXPECT_EQ(Gui_font_ascent(nullptr), 0);
        EXPECT_EQ(Gui_font_descent(nullptr), 0);
        EXPECT_EQ(Gui_font_line_height(nullptr), 0);
        EXPECT_EQ(Gui_font_add_fallback(nullptr, Gui_font_dejavu_sans), -1);
        Gui_draw_text(10, 10, "again", nullptr, Black);
    });
    EXPECT_EQ(said, "Gui_draw_text: no font given: outline text is not drawn (said once)\r\n");
    EXPECT_TRUE(canvas.differing(White).empty());
}

TEST(Outline_font, WithoutFreeTypeTheCallsSaySo) {
    if (Gui_outline_fonts_built()) {
        GTEST_SKIP() << "built with FreeType";
    }
    Gui_font *font = reinterpret_cast<Gui_font *>(1);
    EXPECT_EQ(capture_stdout([&] { font = Gui_font_open(Gui_font_dejavu_sans, 20); }),
              "Gui_font_open: outline fonts are not built in (no FreeType, libfreetype-dev, at build time)\r\n");
    EXPECT_EQ(font, nullptr);
}

// The canvas as drawn by `draw` on a fresh white canvas (rotation 3).
template <class Draw>
std::vector<uint16_t> Drawn(Draw &&draw) {
    Test_canvas canvas(3, White);
    draw();
    return canvas.frame;
}

struct Outline_text : testing::Test {
    void SetUp() override {
        if (!Have_fonts()) {
            GTEST_SKIP() << "outline text without FreeType, or no fonts-dejavu-core and fonts-noto-cjk";
        }
        latin = Gui_font_open(Gui_font_dejavu_sans, 32);
        cjk = Gui_font_open_face(Gui_font_noto_sans_cjk, 2, 32);
        ASSERT_NE(latin, nullptr);
        ASSERT_NE(cjk, nullptr);
    }
    void TearDown() override {
        Gui_font_close(latin);
        Gui_font_close(cjk);
        Gui_text_cache_limit(std::size_t{1} << 20);
    }
    Gui_font *latin = nullptr;
    Gui_font *cjk = nullptr;
};

// Every refusal is one line naming what is wrong, and gives no font.
TEST_F(Outline_text, EachErrorIsOneMessageAndNoFont) {
    Temporary_folder folder;
    const std::string text = folder / "notes.txt";
    std::ofstream(text) << "not a font at all\n";
    const std::string empty = folder / "empty.ttf";
    std::ofstream{empty};
    const std::string fifo = folder / "fifo.ttf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dejavu = Gui_font_dejavu_sans;
    struct Case {
        const char *path;
        int face, size;
        std::string message;
    };
    const Case cases[] = {
        {nullptr, 0, 20, "Gui_font_open: no path given\r\n"},
        {"/nonexistent/font.ttf", 0, 20, "Gui_font_open: cannot open /nonexistent/font.ttf: No such file or directory\r\n"},
        {"/", 0, 20, "Gui_font_open: / is not a regular file\r\n"},
        {fifo.c_str(), 0, 20, "Gui_font_open: " + fifo + " is not a regular file\r\n"},
        {text.c_str(), 0, 20, "Gui_font_open: " + text + " is not a font FreeType reads\r\n"},
        {empty.c_str(), 0, 20, "Gui_font_open: " + empty + " is not a font FreeType reads\r\n"},
        {dejavu.c_str(), 0, 0, "Gui_font_open: pixel size 0 is outside 1 to 512\r\n"},
        {dejavu.c_str(), 0, -5, "Gui_font_open: pixel size -5 is outside 1 to 512\r\n"},
        {dejavu.c_str(), 0, 513, "Gui_font_open: pixel size 513 is outside 1 to 512\r\n"},
        {dejavu.c_str(), 1, 20, "Gui_font_open: " + dejavu + " has no face 1 (its faces: 0 to 0)\r\n"},
        {dejavu.c_str(), -1, 20, "Gui_font_open: " + dejavu + " has no face -1\r\n"},
        {Gui_font_noto_sans_cjk, 99, 20,
         std::string("Gui_font_open: ") + Gui_font_noto_sans_cjk + " has no face 99 (its faces: 0 to 9)\r\n"},
        {"bad\x1b[2Jname\n", 0, 20, "Gui_font_open: cannot open bad\\x1B[2Jname\\x0A: No such file or directory\r\n"},
    };
    for (const Case &c : cases) {
        Gui_font *font = reinterpret_cast<Gui_font *>(1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(capture_stdout([&] { font = Gui_font_open_face(c.path, c.face, c.size); }), c.message);
        EXPECT_EQ(font, nullptr) << c.message;
        // A FIFO with no writer is refused, not waited on.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    Gui_font *font = Gui_font_open(Gui_font_dejavu_sans, 20);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(capture_stdout([&] { EXPECT_EQ(Gui_font_add_fallback(font, text.c_str()), -1); }),
              "Gui_font_add_fallback: " + text + " is not a font FreeType reads\r\n");
    EXPECT_EQ(Gui_font_add_fallback_face(font, Gui_font_noto_sans_cjk, 2), 0);
    Gui_font_close(font);
    Gui_font_close(nullptr);
}

// Invalid UTF-8 is drawn as U+FFFD, and a string cut inside a sequence ends there.
TEST_F(Outline_text, InvalidUtf8IsDrawnAsTheReplacementCharacter) {
    const auto replaced = Drawn([&] { Gui_draw_text(10, 10, "A\xEF\xBF\xBD" "B\xEF\xBF\xBD", latin, Black); });
    EXPECT_EQ(Drawn([&] { Gui_draw_text(10, 10, "A\xFF" "B\xE2\x82", latin, Black); }), replaced);
    EXPECT_EQ(Gui_text_width("A\xFF" "B\xE2\x82", latin), Gui_text_width("A\xEF\xBF\xBD" "B\xEF\xBF\xBD", latin));
}

// "\n" starts the next line one line height down at the same x; "\r" is skipped.
TEST_F(Outline_text, NewlinesStartLinesOneLineHeightDown) {
    const int height = Gui_font_line_height(latin);
    EXPECT_EQ(height, 37);
    const auto apart = Drawn([&] {
        Gui_draw_text(20, 10, "Top", latin, Black);
        Gui_draw_text(20, 10 + height, "Next", latin, Black);
        Gui_draw_text(20, 10 + 3 * height, "Last", latin, Black);
    });
    EXPECT_EQ(Drawn([&] { Gui_draw_text(20, 10, "Top\nNext\n\nLast", latin, Black); }), apart);
    EXPECT_EQ(Drawn([&] { Gui_draw_text(20, 10, "Top\r\nNext\r\n\r\nLast", latin, Black); }), apart);
    EXPECT_EQ(Gui_text_width("Top\nNext\nLast", latin), Gui_text_width("Next", latin));
}

// Each line aligned across the box, the block centred down it, nothing outside.
TEST_F(Outline_text, AlignmentInsideARectangle) {
    const int x = 30, y = 40, w = 260, h = 120;
    const int block = Gui_font_line_height(latin) + Gui_font_ascent(latin) + Gui_font_descent(latin);
    const int top = y + (h - block) / 2;
    const int second = top + Gui_font_line_height(latin);
    const int wide = Gui_text_width("Centred", latin), narrow = Gui_text_width("ok", latin);
    struct Case {
        Gui_text_align align;
        int first_x, second_x;
    };
    const Case cases[] = {{Text_left, x, x},
                          {Text_centre, x + (w - wide) / 2, x + (w - narrow) / 2},
                          {Text_right, x + w - wide, x + w - narrow}};
    for (const Case &c : cases) {
        // The lines where they belong, then what falls outside the box cut away.
        Test_canvas expected(3, White);
        Gui_draw_text(c.first_x, top, "Centred", latin, Black);
        Gui_draw_text(c.second_x, second, "ok", latin, Black);
        for (int py = 0; py < 240; ++py) {
            for (int px = 0; px < 320; ++px) {
                if (px < x || px >= x + w || py < y || py >= y + h) {
                    const auto [cx, cy] = panel_position(3, px, py);
                    expected.frame[std::size_t(cy) * 240 + std::size_t(cx)] = White;
                }
            }
        }
        EXPECT_EQ(Drawn([&] { Gui_draw_text_in(x, y, w, h, "Centred\nok", latin, Black, c.align); }),
                  expected.frame)
            << c.align;
    }
    // Text wider and taller than its box stays inside it.
    Test_canvas canvas(3, White);
    Gui_draw_text_in(100, 100, 60, 20, "far too long for the box", latin, Black, Text_centre);
    const auto inked = canvas.differing(White);
    EXPECT_FALSE(inked.empty());
    for (const auto &[px, py] : inked) {
        EXPECT_TRUE(px >= 100 && px < 160 && py >= 100 && py < 120) << px << ", " << py;
    }
}

// Positions at the ends of int draw nothing and overflow nothing (the sanitizers
// would stop the test); a box reaching past INT_MAX is clipped at the canvas.
TEST_F(Outline_text, PositionsFarOffTheCanvasDrawNothing) {
    Test_canvas canvas(3, White);
    for (const int far : {INT_MIN, INT_MIN + 1, -1000000, 1000000, INT_MAX - 1, INT_MAX}) {
        Gui_draw_text(far, 10, "far\naway", latin, Black);
        Gui_draw_text(10, far, "far\naway", latin, Black);
        Gui_draw_text_in(far, far, INT_MAX, INT_MAX, "far", latin, Black, Text_right);
    }
    EXPECT_TRUE(canvas.differing(White).empty());
    Gui_draw_text_in(0, 0, INT_MAX, 100, "inside", latin, Black, Text_left);
    EXPECT_FALSE(canvas.differing(White).empty());
}

// Characters the first face lacks come from the fallbacks, on the first's baseline.
TEST_F(Outline_text, FallbackFacesDrawWhatTheFirstLacks) {
    const int pen = Gui_text_width("A", latin);
    const auto apart = Drawn([&] {
        Gui_draw_text(10, 50, "A", latin, Black);
        Gui_draw_text(10 + pen, 50 + Gui_font_ascent(latin) - Gui_font_ascent(cjk), "中", cjk, Black);
    });
    const auto missing = Drawn([&] { Gui_draw_text(10, 50, "A中", latin, Black); });
    EXPECT_NE(missing, apart);  // the missing-glyph box where 中 should be
    ASSERT_EQ(Gui_font_add_fallback_face(latin, Gui_font_noto_sans_cjk, 2), 0);
    EXPECT_EQ(Drawn([&] { Gui_draw_text(10, 50, "A中", latin, Black); }), apart);
    EXPECT_EQ(Gui_text_width("A中", latin), pen + Gui_text_width("中", cjk));
}

// The cache never holds more than its limit, and what it drops is drawn the same
// when rendered again; a limit of 0 keeps nothing and draws all the same.
TEST_F(Outline_text, CacheStaysWithinItsLimit) {
    std::string many;
    for (char32_t c = 0x4E00; c < 0x4E00 + 60; ++c) {
        many += static_cast<char>(0xE0 | (c >> 12));
        many += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        many += static_cast<char>(0x80 | (c & 0x3F));
    }
    const auto whole = Drawn([&] { Gui_draw_text(-200, 10, (many + "\n" + many).c_str(), cjk, Black); });
    EXPECT_GT(Gui_text_cache_bytes(), 60u * 32 * 32 / 2);
    for (const std::size_t limit : {std::size_t{16} << 10, std::size_t{3000}, std::size_t{0}}) {
        Gui_text_cache_limit(limit);
        EXPECT_LE(Gui_text_cache_bytes(), limit);
        EXPECT_EQ(Drawn([&] { Gui_draw_text(-200, 10, (many + "\n" + many).c_str(), cjk, Black); }), whole) << limit;
        EXPECT_LE(Gui_text_cache_bytes(), limit);
    }
    Gui_text_cache_limit(std::size_t{1} << 20);
    Gui_text_width(many.c_str(), cjk);
    const std::size_t held = Gui_text_cache_bytes();
    Gui_font_close(cjk);
    cjk = nullptr;
    EXPECT_LT(Gui_text_cache_bytes(), held / 10);
}

// A clock redrawn whole changes the canvas only where a digit changed, so the
// panel is sent only those (Display_changed sends what differs).
TEST_F(Outline_text, RedrawnClockChangesOnlyTheChangedDigit) {
    const int x = 20, y = 80;
    const auto before = Drawn([&] { Gui_draw_text(x, y, "12:34:56", latin, Black); });
    Test_canvas after(3, White);
    Gui_draw_text(x, y, "12:34:57", latin, Black);
    const int from = x + Gui_text_width("12:34:5", latin) - 2;
    const int to = x + Gui_text_width("12:34:57", latin) + 2;
    int changed = 0;
    for (int py = 0; py < 240; ++py) {
        for (int px = 0; px < 320; ++px) {
            const auto [cx, cy] = panel_position(3, px, py);
            const std::size_t element = std::size_t(cy) * 240 + std::size_t(cx);
            if (before[element] != after.frame[element]) {
                ++changed;
                EXPECT_TRUE(px >= from && px < to) << px << ", " << py;
            }
        }
    }
    EXPECT_GT(changed, 0);
}

}  // namespace
