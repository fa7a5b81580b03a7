// The two line operations: which dots each puts, the dotted patterns, dot size,
// and the range tests with their messages, in every rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gui/lcd_gui.h"
#include "tests/support/dots.h"

namespace {

struct Line_case {
    const char *name;
    int x1, y1, x2, y2;
    int32_t style;
    std::vector<Dot> dots;
};

using Line_fn = void (*)(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int32_t);

// Draws each case with dot sizes 1 and 2 in every rotation and compares the whole
// canvas with its dots painted one by one. Size 1 shows every dot off row and
// column 0 exactly; size 2 also shows the dots on row and column 0.
void expect_dots(Line_fn line, const std::vector<Line_case> &cases) {
    for (const Line_case &c : cases) {
        for (const uint16_t rotate : All_rotations) {
            for (const uint16_t size : {1, 2}) {
                const Drawn drawn = draw_on_canvas(rotate, [&] {
                    line(static_cast<uint16_t>(c.x1), static_cast<uint16_t>(c.y1), static_cast<uint16_t>(c.x2),
                         static_cast<uint16_t>(c.y2), Ink, size, c.style);
                });
                EXPECT_EQ(drawn.pixels, pixels_of_dots(c.dots, size, rotate))
                    << c.name << ", rotation " << rotate << ", size " << size;
                EXPECT_EQ(drawn.output, "") << c.name;
            }
        }
    }
}

TEST(Gui_line, PutsTheDotsOfEachKindOfLine) {
    const std::vector<Line_case> cases = {
        {"vertical", 5, 4, 5, 10, 0, {{5, 4}, {5, 5}, {5, 6}, {5, 7}, {5, 8}, {5, 9}, {5, 10}}},
        // Dotted axis lines keep coordinates that are multiples of 3.
        {"vertical dotted", 5, 4, 5, 10, 1, {{5, 6}, {5, 9}}},
        {"vertical dotted, reversed", 5, 10, 5, 4, 1, {{5, 6}, {5, 9}}},
        {"horizontal", 10, 7, 4, 7, 0, {{4, 7}, {5, 7}, {6, 7}, {7, 7}, {8, 7}, {9, 7}, {10, 7}}},
        {"horizontal dotted", 2, 7, 10, 7, 1, {{3, 7}, {6, 7}, {9, 7}}},
        {"horizontal dotted, reversed", 10, 7, 2, 7, 1, {{3, 7}, {6, 7}, {9, 7}}},
        {"one point", 8, 8, 8, 8, 0, {{8, 8}}},
        {"one point dotted, off the pattern", 8, 8, 8, 8, 1, {}},
        {"one point dotted, on the pattern", 9, 9, 9, 9, 1, {{9, 9}}},
        // Steep lines get one dot per column and leave gaps.
        {"steep", 0, 0, 2, 10, 0, {{0, 0}, {1, 5}, {2, 10}}},
        // 11 * (15 / 11) falls just below 15, so the far end lands a row short.
        {"truncated slope", 0, 0, 11, 15, 0,
         {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 8}, {7, 9}, {8, 10}, {9, 12}, {10, 13}, {11, 14}}},
        {"truncated slope, reversed", 11, 15, 0, 0, 0,
         {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 8}, {7, 9}, {8, 10}, {9, 12}, {10, 13}, {11, 14}}},
        // Walked from the left endpoint; falling rows truncate toward zero.
        {"shallow rising", 10, 0, 0, 5, 0,
         {{0, 5}, {1, 4}, {2, 4}, {3, 3}, {4, 3}, {5, 2}, {6, 2}, {7, 1}, {8, 1}, {9, 0}, {10, 0}}},
        {"shallow rising, reversed", 0, 5, 10, 0, 0,
         {{0, 5}, {1, 4}, {2, 4}, {3, 3}, {4, 3}, {5, 2}, {6, 2}, {7, 1}, {8, 1}, {9, 0}, {10, 0}}},
        // The product and the sum are rounded one after the other: fused into one
        // rounding, 58 + 3 * (-56 / 3) would come out just below 2.
        {"steep falling", 1, 58, 4, 2, 0, {{1, 58}, {2, 39}, {3, 20}, {4, 2}}},
        // Sloped dotted lines count columns from the left endpoint, not x.
        {"sloped dotted", 8, 4, 1, 1, 1, {{1, 1}, {4, 2}, {7, 3}}},
        {"any other style is solid", 5, 4, 5, 6, 2, {{5, 4}, {5, 5}, {5, 6}}},
        {"negative style is solid", 1, 1, 3, 2, -1, {{1, 1}, {2, 1}, {3, 2}}},
    };
    expect_dots(Gui_line, cases);
}

TEST(Gui_draw_line, PutsTheDotsOfTheErrorTermWalk) {
    const std::vector<Line_case> cases = {
        {"horizontal", 1, 4, 6, 4, 0, {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}}},
        // Dotted counts positions from 1: the start point is never drawn.
        {"horizontal dotted", 0, 0, 5, 0, 1, {{2, 0}, {5, 0}}},
        {"diagonal dotted", 8, 8, 1, 1, 1, {{6, 6}, {3, 3}}},
        {"one point", 3, 3, 3, 3, 0, {{3, 3}}},
        {"one point dotted", 3, 3, 3, 3, 1, {}},
        // Unlike Gui_line, a steep line gets a dot on every row.
        {"steep", 0, 0, 3, 9, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 8}, {3, 9}}},
        // The walk starts at the first endpoint, so reversing can move dots.
        {"shallow", 1, 1, 3, 2, 0, {{1, 1}, {2, 2}, {3, 2}}},
        {"shallow, reversed", 3, 2, 1, 1, 0, {{3, 2}, {2, 1}, {1, 1}}},
        {"other style draws nothing", 0, 0, 30, 17, 2, {}},
        {"negative style draws nothing", 0, 0, 30, 17, -1, {}},
    };
    expect_dots(Gui_draw_line, cases);
}

// Thick dots hang right and down from one pixel up-left of their position: along
// the top edge two of a size-3 dot's three rows show, along the bottom edge one.
TEST(Lines, ThickDotsAtTheEdges) {
    for (const Line_fn line : {Gui_line, Gui_draw_line}) {
        for (const uint16_t rotate : All_rotations) {
            Test_canvas canvas(rotate);
            const int w = Image.width;
            const int h = Image.height;
            const Drawn top = draw_on_canvas(rotate, [&] { line(0, 0, Image.width, 0, Ink, 3, 0); });
            EXPECT_EQ(top.pixels, pixel_block(0, 0, w - 1, 1)) << "rotation " << rotate;
            const Drawn bottom = draw_on_canvas(rotate, [&] { line(0, Image.height, Image.width, Image.height, Ink, 3, 0); });
            EXPECT_EQ(bottom.pixels, pixel_block(0, h - 1, w - 1, h - 1)) << "rotation " << rotate;
            const Drawn right = draw_on_canvas(rotate, [&] { line(Image.width, 0, Image.width, Image.height, Ink, 3, 0); });
            EXPECT_EQ(right.pixels, pixel_block(w - 1, 0, w - 1, h - 1)) << "rotation " << rotate;
            EXPECT_EQ(top.output + bottom.output + right.output, "");
        }
    }
}

// An endpoint equal to the width or height is accepted; one past it, or left of
// or above the canvas (wrapped to a large value), rejects the whole line.
TEST(Gui_line, EndpointBeyondTheCanvasRejectsTheLine) {
    for (const uint16_t rotate : All_rotations) {
        Test_canvas canvas(rotate);
        const uint16_t w = Image.width;
        const uint16_t h = Image.height;
        const uint16_t w1 = static_cast<uint16_t>(w + 1);
        const uint16_t h1 = static_cast<uint16_t>(h + 1);
        struct Case { uint16_t x1, y1, x2, y2; };
        for (const Case c : {Case{w1, 5, 10, 5}, Case{5, h1, 5, 10}, Case{10, 5, w1, 5}, Case{5, 10, 5, h1},
                             Case{65535, 5, 10, 5}, Case{5, 10, 5, 65535}, Case{w1, h1, w1, h1}}) {
            for (const int32_t style : {0, 1}) {
                const Drawn drawn = draw_on_canvas(rotate, [&] { Gui_line(c.x1, c.y1, c.x2, c.y2, Ink, 1, style); });
                EXPECT_EQ(drawn.output, "ERR:line point out of screen area!\r\n")
                    << "rotation " << rotate << " (" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")";
                EXPECT_TRUE(drawn.pixels.empty());
            }
        }
        const Drawn corner = draw_on_canvas(rotate, [&] { Gui_line(w - 2, h - 1, w, h, Ink, 1, 0); });
        EXPECT_EQ(corner.output, "");
        EXPECT_EQ(corner.pixels, pixels_of_dots({{w - 2, h - 1}, {w - 1, h - 1}, {w, h}}, 1, rotate));
    }
}

// Gui_draw_line checks nothing itself: the dots inside are drawn and each dot
// beyond reports itself.
TEST(Gui_draw_line, DotsBeyondTheCanvasReportThemselves) {
    for (const uint16_t rotate : All_rotations) {
        Test_canvas canvas(rotate);
        const int w = Image.width;
        const int h = Image.height;
        const Drawn across = draw_on_canvas(rotate, [&] { Gui_draw_line(Image.width - 2, 5, Image.width + 2, 5, Ink, 1, 0); });
        EXPECT_EQ(across.output, point_error(w + 1, 5) + point_error(w + 2, 5)) << "rotation " << rotate;
        EXPECT_EQ(across.pixels, pixels_of_dots({{w - 2, 5}, {w - 1, 5}, {w, 5}}, 1, rotate));

        const Drawn down = draw_on_canvas(rotate, [&] { Gui_draw_line(7, Image.height + 1, 7, Image.height - 1, Ink, 1, 0); });
        EXPECT_EQ(down.output, point_error(7, h + 1)) << "rotation " << rotate;
        EXPECT_EQ(down.pixels, pixels_of_dots({{7, h}, {7, h - 1}}, 1, rotate));
    }
}

// A position above the canvas is a large row, so a line towards it is walked the
// long way: down through the canvas and on past its bottom edge.
TEST(Gui_draw_line, EndpointAboveTheCanvasIsWalkedTheLongWay) {
    const Drawn drawn = draw_on_canvas(3, [] { Gui_draw_line(9, 1, 9, 65534, Ink, 1, 0); });
    EXPECT_EQ(drawn.pixels, pixel_block(8, 0, 8, 239));
    const std::string first = point_error(9, 241);
    const std::string last = point_error(9, 65534);
    ASSERT_GE(drawn.output.size(), first.size() + last.size());
    EXPECT_EQ(drawn.output.substr(0, first.size()), first);
    EXPECT_EQ(drawn.output.substr(drawn.output.size() - last.size()), last);
    EXPECT_EQ(std::count(drawn.output.begin(), drawn.output.end(), '\n'), 65534 - 240);
}

}  // namespace
