// Rectangles and circles: the dots they put, filled against outline, thick dots,
// the degenerate shapes, and the range messages, in every rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/lcd_gui.h"
#include "tests/support/dots.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

// ---- Rectangles -------------------------------------------------------------

// With dot size 1 every dot lands one pixel up and left of its position, and a
// filled rectangle leaves its bottom corner's dot row empty.
TEST(Gui_draw_rectangle, FilledAndOutlined) {
    struct Case { const char *name; int x1, y1, x2, y2; int32_t fill; Pixels pixels; };
    const Case cases[] = {
        {"filled, two dot rows", 0, 0, 3, 2, 1, pixel_block(0, 0, 2, 0)},
        {"filled", 2, 3, 6, 7, 1, pixel_block(1, 2, 5, 5)},
        {"filled, corners swapped across", 6, 3, 2, 7, 1, pixel_block(1, 2, 5, 5)},
        {"filled, one column", 4, 3, 4, 7, 1, pixel_block(3, 2, 3, 5)},
        {"filled, y1 = y2", 2, 5, 6, 5, 1, {}},
        {"filled, y1 > y2", 2, 7, 6, 3, 1, {}},
        {"outline", 2, 3, 6, 7, 0, pixel_frame(1, 2, 5, 6)},
        {"outline, corners swapped", 6, 7, 2, 3, 0, pixel_frame(1, 2, 5, 6)},
        {"outline, one point", 4, 4, 4, 4, 0, {{3, 3}}},
        {"outline, x1 = x2", 4, 2, 4, 6, 0, pixel_block(3, 1, 3, 5)},
        {"outline, y1 = y2", 2, 5, 6, 5, 0, pixel_block(1, 4, 5, 4)},
        {"other fill value", 2, 3, 6, 7, 2, {}},
        {"negative fill value", 2, 3, 6, 7, -1, {}},
    };
    for (const Case &c : cases) {
        for (const uint16_t rotate : All_rotations) {
            const Drawn drawn = draw_on_canvas(rotate, [&] {
                Gui_draw_rectangle(static_cast<uint16_t>(c.x1), static_cast<uint16_t>(c.y1), static_cast<uint16_t>(c.x2),
                                   static_cast<uint16_t>(c.y2), Ink, 1, c.fill);
            });
            EXPECT_EQ(drawn.pixels, c.pixels) << c.name << ", rotation " << rotate;
            EXPECT_EQ(drawn.output, "") << c.name;
        }
    }
}

TEST(Gui_draw_rectangle, ThickDotsFollowTheDotPositions) {
    const Pixels frame_dots = pixel_frame(2, 3, 6, 7);
    for (const uint16_t rotate : All_rotations) {
        const Drawn outline = draw_on_canvas(rotate, [] { Gui_draw_rectangle(2, 3, 6, 7, Ink, 2, 0); });
        EXPECT_EQ(outline.pixels, pixels_of_dots(frame_dots, 2, rotate)) << "rotation " << rotate;
        const Drawn filled = draw_on_canvas(rotate, [] { Gui_draw_rectangle(2, 3, 6, 7, Ink, 3, 1); });
        EXPECT_EQ(filled.pixels, pixel_block(1, 2, 7, 7)) << "rotation " << rotate;
    }
}

// Corners equal to the width and height are accepted: the whole canvas but its
// last pixel row fills, and the outline runs round the canvas edges (its top and
// left dots fall off at -1).
TEST(Gui_draw_rectangle, CanvasSizedRectangle) {
    for (const uint16_t rotate : All_rotations) {
        Test_canvas canvas(rotate);
        const int w = Image.width;
        const int h = Image.height;
        const Drawn filled = draw_on_canvas(rotate, [] { Gui_draw_rectangle(0, 0, Image.width, Image.height, Ink, 1, 1); });
        EXPECT_EQ(filled.pixels, pixel_block(0, 0, w - 1, h - 2)) << "rotation " << rotate;
        const Drawn outline = draw_on_canvas(rotate, [] { Gui_draw_rectangle(1, 1, Image.width, Image.height, Ink, 1, 0); });
        EXPECT_EQ(outline.pixels, pixel_frame(0, 0, w - 1, h - 1)) << "rotation " << rotate;
        EXPECT_EQ(filled.output + outline.output, "");
    }
}

TEST(Gui_draw_rectangle, CornerBeyondTheCanvasPrintsTheLineErrorOnce) {
    for (const uint16_t rotate : All_rotations) {
        Test_canvas canvas(rotate);
        const uint16_t w1 = static_cast<uint16_t>(Image.width + 1);
        const uint16_t h1 = static_cast<uint16_t>(Image.height + 1);
        struct Case { uint16_t x1, y1, x2, y2; };
        for (const Case c : {Case{2, 3, w1, 7}, Case{w1, 3, 6, 7}, Case{2, h1, 6, 7}, Case{2, 3, 6, h1},
                             Case{65535, 3, 6, 7}, Case{2, 3, 6, 65535}}) {
            for (const int32_t fill : {0, 1}) {
                const Drawn drawn = draw_on_canvas(rotate, [&] { Gui_draw_rectangle(c.x1, c.y1, c.x2, c.y2, Ink, 1, fill); });
                EXPECT_EQ(drawn.output, "ERR:line point out of screen area!\r\n")
                    << "rotation " << rotate << " (" << c.x1 << ", " << c.y1 << ")-(" << c.x2 << ", " << c.y2 << ")";
                EXPECT_TRUE(drawn.pixels.empty());
            }
        }
    }
}

// ---- Circles ----------------------------------------------------------------

// The octant the midpoint walk visits, worked out from the circle itself: for
// each a from 0, the b nearest the circle, the one with
// (b - 1/2)^2 < r^2 - a^2 <= (b + 1/2)^2, while b > a. For radius 10 that is
// (0, 10) (1, 10) (2, 10) (3, 10) (4, 9) (5, 9) (6, 8), stopping before (7, 7).
std::vector<Dot> octant(int r) {
    std::vector<Dot> out;
    for (int a = 0;; ++a) {
        int b = 0;
        while ((2 * b + 1) * (2 * b + 1) < 4 * (r * r - a * a)) {
            ++b;
        }
        if (b <= a) {
            return out;
        }
        out.emplace_back(a, b);
    }
}

// The eight mirror images of (a, b) around (cx, cy) in drawing order, wrapped to
// 16 bits as the circle forms them.
std::vector<Dot> mirrored(int cx, int cy, int a, int b) {
    const auto w = [](int v) { return v & 0xFFFF; };
    return {{w(cx + a), w(cy + b)}, {w(cx + b), w(cy + a)}, {w(cx - a), w(cy + b)}, {w(cx - b), w(cy + a)},
            {w(cx - a), w(cy - b)}, {w(cx - b), w(cy - a)}, {w(cx + a), w(cy - b)}, {w(cx + b), w(cy - a)}};
}

// Every dot of the circle in drawing order: the octant's positions mirrored, or
// for the filled circle the spans from a to b of each.
std::vector<Dot> circle_dots(int cx, int cy, int r, bool filled) {
    std::vector<Dot> dots;
    for (const auto &[a, b] : octant(r)) {
        for (int j = filled ? a : b; j <= b; ++j) {
            const std::vector<Dot> eight = mirrored(cx, cy, a, j);
            dots.insert(dots.end(), eight.begin(), eight.end());
        }
    }
    return dots;
}

TEST(Gui_draw_circle, RadiusZeroAndOne) {
    for (const uint16_t rotate : All_rotations) {
        for (const int32_t fill : {0, 1}) {
            const Drawn zero = draw_on_canvas(rotate, [&] { Gui_draw_circle(50, 60, 0, Ink, 1, fill); });
            EXPECT_TRUE(zero.pixels.empty()) << "rotation " << rotate << ", fill " << fill;
            EXPECT_EQ(zero.output, "");
        }
        const std::vector<Dot> ring = {{50, 61}, {51, 60}, {49, 60}, {50, 59}};
        const Drawn outline = draw_on_canvas(rotate, [] { Gui_draw_circle(50, 60, 1, Ink, 1, 0); });
        EXPECT_EQ(outline.pixels, pixels_of_dots(ring, 1, rotate)) << "rotation " << rotate;
        std::vector<Dot> disc = ring;
        disc.emplace_back(50, 60);
        const Drawn filled = draw_on_canvas(rotate, [] { Gui_draw_circle(50, 60, 1, Ink, 1, 1); });
        EXPECT_EQ(filled.pixels, pixels_of_dots(disc, 1, rotate)) << "rotation " << rotate;
        EXPECT_EQ(outline.output + filled.output, "");
    }
}

TEST(Gui_draw_circle, OutlineAndFill) {
    for (const uint16_t rotate : All_rotations) {
        for (const uint16_t r : {2, 4, 10, 37}) {
            for (const uint16_t size : {1, 3}) {
                for (const bool filled : {false, true}) {
                    const Drawn drawn =
                        draw_on_canvas(rotate, [&] { Gui_draw_circle(100, 80, r, Ink, size, filled ? 1 : 0); });
                    EXPECT_EQ(drawn.pixels, pixels_of_dots(circle_dots(100, 80, r, filled), size, rotate))
                        << "radius " << r << ", rotation " << rotate << ", size " << size << ", filled " << filled;
                    EXPECT_EQ(drawn.output, "");
                }
            }
        }
    }
}

// The walk never puts a = b, so both forms miss the four diagonal dots (7, 7)
// out from the centre, while the fill covers everything the outline does.
TEST(Gui_draw_circle, DiagonalDotsStayEmptyAndFillCoversOutline) {
    for (const uint16_t rotate : All_rotations) {
        const Drawn outline = draw_on_canvas(rotate, [] { Gui_draw_circle(100, 80, 10, Ink, 1, 0); });
        const Drawn filled = draw_on_canvas(rotate, [] { Gui_draw_circle(100, 80, 10, Ink, 1, 1); });
        for (const auto &[x, y] : std::vector<Dot>{{107, 87}, {93, 87}, {93, 73}, {107, 73}}) {
            const std::pair<int, int> pixel{x - 1, y - 1};
            EXPECT_EQ(std::count(outline.pixels.begin(), outline.pixels.end(), pixel), 0) << x << ", " << y;
            EXPECT_EQ(std::count(filled.pixels.begin(), filled.pixels.end(), pixel), 0) << x << ", " << y;
        }
        EXPECT_TRUE(std::includes(filled.pixels.begin(), filled.pixels.end(), outline.pixels.begin(),
                                  outline.pixels.end(), [](const auto &p, const auto &q) {
                                      return std::make_pair(p.second, p.first) < std::make_pair(q.second, q.first);
                                  }));
        EXPECT_GT(filled.pixels.size(), outline.pixels.size());
    }
}

// A circle cut by the top and left edges: the dots inside are drawn, and each
// dot whose position wraps below 0 reports itself, in drawing order.
TEST(Gui_draw_circle, CutByTheTopLeftEdges) {
    for (const uint16_t rotate : All_rotations) {
        for (const bool filled : {false, true}) {
            std::vector<Dot> inside;
            std::string messages;
            for (const auto &[x, y] : circle_dots(5, 5, 10, filled)) {
                if (x > 0x8000 || y > 0x8000) {  // wrapped below 0
                    messages += point_error(x, y);
                } else {
                    inside.emplace_back(x, y);
                }
            }
            const Drawn drawn = draw_on_canvas(rotate, [&] { Gui_draw_circle(5, 5, 10, Ink, 1, filled ? 1 : 0); });
            EXPECT_EQ(drawn.output, messages) << "rotation " << rotate << ", filled " << filled;
            EXPECT_EQ(drawn.pixels, pixels_of_dots(inside, 1, rotate)) << "rotation " << rotate << ", filled " << filled;
        }
        const Drawn other = draw_on_canvas(rotate, [] { Gui_draw_circle(5, 5, 10, Ink, 1, 2); });
        EXPECT_EQ(other.output, "") << "another fill value puts no dots";
        EXPECT_TRUE(other.pixels.empty());
    }
}

TEST(Gui_draw_circle, CentreBeyondTheCanvasPrintsTheCircleError) {
    for (const uint16_t rotate : All_rotations) {
        Test_canvas canvas(rotate);
        const uint16_t w = Image.width;
        const uint16_t h = Image.height;
        struct Centre { uint16_t x, y; };
        for (const Centre c : {Centre{static_cast<uint16_t>(w + 1), 50}, Centre{50, static_cast<uint16_t>(h + 1)},
                               Centre{65535, 50}, Centre{50, 65535}}) {
            for (const int32_t fill : {0, 1}) {
                const Drawn drawn = draw_on_canvas(rotate, [&] { Gui_draw_circle(c.x, c.y, 3, Ink, 1, fill); });
                EXPECT_EQ(drawn.output, "ERR:circle center point out of screen area!\r\n")
                    << "rotation " << rotate << " (" << c.x << ", " << c.y << ")";
                EXPECT_TRUE(drawn.pixels.empty());
            }
        }
        // A centre on the bottom-right corner is accepted: the quarter inside is
        // drawn and the dots beyond report themselves.
        const Drawn corner = draw_on_canvas(rotate, [&] { Gui_draw_circle(w, h, 1, Ink, 1, 0); });
        EXPECT_EQ(corner.output, point_error(w, h + 1) + point_error(w + 1, h) + point_error(w, h + 1) + point_error(w + 1, h));
        EXPECT_EQ(corner.pixels, pixels_of_dots({{w - 1, h}, {w, h - 1}}, 1, rotate));
    }
}

}  // namespace
