// The canvas: configuration, rotation mapping, byte order, clearing and dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/lcd_gui.h"
#include "sim/watch/panel_picture.h"
#include "tests/support/canvas.h"
#include "tests/support/capture.h"

namespace {

// The two bytes differ, F8 and 00, so a pixel stored in the wrong byte order cannot pass.
constexpr uint16_t Red = 0xF800;

TEST(Canvas, InitExchangesSizeForQuarterTurnsAndPrintsIt) {
    std::vector<uint16_t> buf(240 * 320);
    struct Case { uint16_t rotate; uint16_t w, h; const char *message; };
    for (const Case c : {Case{0, 240, 320, "img w*h-240*320 \r\n"}, Case{1, 320, 240, "img w*h-320*240 \r\n"},
                         Case{2, 240, 320, "img w*h-240*320 \r\n"}, Case{3, 320, 240, "img w*h-320*240 \r\n"}}) {
        EXPECT_EQ(capture_stdout([&] { Image_Init(buf.data(), 240, 320, c.rotate); }), c.message);
        EXPECT_EQ(Image.width, c.w);
        EXPECT_EQ(Image.height, c.h);
        EXPECT_EQ(Image.rotate, c.rotate);
        // The canvas keeps a pointer to the caller's buffer instead of a copy, so the buffer must
        // outlive all drawing on it.
        EXPECT_EQ(Image.buf, buf.data());
    }
}

// Each rotation maps the logical corners onto the panel corners the table gives.
TEST(Canvas, RotationTableMapsCorners) {
    // Here x and y are logical and px and py are on the panel. The rows follow (x, y) for rotation
    // 0, (239 - y, x) for 1, (239 - x, 319 - y) for 2 and (y, 319 - x) for 3. Rotation 2 thus
    // takes (10, 20) to (229, 299).
    struct Case { uint16_t rotate; int x, y; int px, py; };
    const Case cases[] = {
        {0, 0, 0, 0, 0},      {0, 239, 319, 239, 319}, {0, 10, 20, 10, 20},
        {1, 0, 0, 239, 0},    {1, 319, 0, 239, 319},   {1, 0, 239, 0, 0},
        {2, 0, 0, 239, 319},  {2, 239, 319, 0, 0},     {2, 10, 20, 229, 299},
        {3, 0, 0, 0, 319},    {3, 319, 0, 0, 0},       {3, 0, 239, 239, 319},
    };
    for (const Case &c : cases) {
        Test_canvas canvas(c.rotate, 0);
        const std::string out = capture_stdout([&] {
            Gui_set_pix(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y), Red);
        });
        EXPECT_EQ(out, "");
        const auto *bytes = reinterpret_cast<const uint8_t *>(canvas.frame.data());
        // The buffer is laid out in panel rows of 240 pixels whatever the rotation. Panel position
        // (229, 299) starts at byte (299 * 240 + 229) * 2 = 143978.
        const std::size_t at = (static_cast<std::size_t>(c.py) * 240 + c.px) * 2;
        EXPECT_EQ(bytes[at], 0xF8) << "rotate " << c.rotate << " (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(bytes[at + 1], 0x00);
        // Exactly one changed pixel rules out a second store elsewhere, which the two byte checks
        // would not notice.
        EXPECT_EQ(canvas.differing(0).size(), 1u);
    }
}

TEST(Canvas, PixelsOutsideTheLogicalSizeAreDroppedSilently) {
    Test_canvas canvas(3);
    const std::string out = capture_stdout([] {
        // Rotation 3 makes the canvas 320 by 240, so 320 and 240 are the first positions outside
        // it. The 65535 is what -1 turns into as a 16-bit coordinate, and it must be dropped as
        // well.
        Gui_set_pix(320, 5, Red);
        Gui_set_pix(5, 240, Red);
        Gui_set_pix(65535, 0, Red);
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(canvas.differing().empty());
}

TEST(Canvas, UnknownRotationStoresNothing) {
    Test_canvas canvas(3);
    // The fill differs from red in either byte order, so any stray store changes the buffer.
    // Rotation 4 is the first value past the four known ones.
    std::vector<uint16_t> buf(240 * 320, 0x1234);
    const std::vector<uint16_t> before = buf;
    capture_stdout([&] { Image_Init(buf.data(), 240, 320, 4); });
    const std::string out = capture_stdout([] {
        for (uint16_t y = 0; y < 320; y += 7) {
            for (uint16_t x = 0; x < 240; x += 5) {
                Gui_set_pix(x, y, Red);
            }
        }
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(buf, before);
}

// A canvas larger than the panel for its rotation: the mapped column wraps and
// the writer reports it instead of storing.
TEST(Canvas, PanelPositionBeyondThePanelIsReported) {
    std::vector<uint16_t> buf(240 * 320, 0);
    capture_stdout([&] { Image_Init(buf.data(), 250, 320, 1); });
    ASSERT_EQ(Image.width, 320);
    ASSERT_EQ(Image.height, 250);
    // Row 245 passes the logical test because this canvas is 250 high. The panel column is then
    // 239 - 245 = -6, which is 65530 in 16 bits, and the panel row is the logical x, 10.
    EXPECT_EQ(capture_stdout([] { Gui_set_pix(10, 245, Red); }), "exceed screen area x:65530 y:10\r\n");
    EXPECT_EQ(buf, std::vector<uint16_t>(240 * 320, 0));
}

TEST(Canvas, ClearFillsEveryPixelHighByteFirstInEveryRotation) {
    for (uint16_t rotate = 0; rotate < 4; ++rotate) {
        Test_canvas canvas(rotate, 0);
        Gui_Clear(0x07E0);
        // Reading single bytes keeps the check independent of the byte order of the machine that
        // runs it.
        const auto *bytes = reinterpret_cast<const uint8_t *>(canvas.frame.data());
        for (std::size_t i = 0; i < canvas.frame.size(); ++i) {
            ASSERT_EQ(bytes[2 * i], 0x07) << "rotate " << rotate << " element " << i;
            ASSERT_EQ(bytes[2 * i + 1], 0xE0);
        }
    }
}

// A smaller configured canvas fills just its first width x height elements.
TEST(Canvas, ClearOfASmallerCanvasFillsItsElementCountInMemoryOrder) {
    std::vector<uint16_t> buf(240 * 320, 0);
    capture_stdout([&] { Image_Init(buf.data(), 10, 3, 0); });
    Gui_Clear(0xFFFF);
    for (std::size_t i = 0; i < buf.size(); ++i) {
        // The 10 by 3 canvas has 30 elements, and they are the first 30 in memory, all within the
        // first panel row, not a block of three rows. White is the same in both byte orders, so
        // whole elements can be compared.
        ASSERT_EQ(buf[i], i < 30 ? 0xFFFF : 0) << i;
    }
}

using Positions = std::vector<std::pair<int, int>>;

// Dots: the square's top-left pixel is (x - 1, y - 1); edges are tested without
// wrapping, and -1 wraps to a position the pixel writer drops.
TEST(Canvas, DotCoversTheSquareUpAndLeftOfItsPosition) {
    // The lit pixels are listed row by row, as differing() returns them, and the comparison
    // depends on that order. Size 3 at (319, 10) spans columns 318 to 320 and rows 9 to 11; column
    // 320 is off the canvas, so six pixels remain. Size 0 lights nothing.
    struct Case { uint16_t x, y, size; Positions lit; };
    const Case cases[] = {
        {0, 0, 1, {}},
        {0, 0, 2, {{0, 0}}},
        {5, 7, 0, {}},
        {5, 7, 1, {{4, 6}}},
        {5, 7, 2, {{4, 6}, {5, 6}, {4, 7}, {5, 7}}},
        {320, 240, 1, {{319, 239}}},
        {320, 240, 3, {{319, 239}}},
        {319, 10, 3, {{318, 9}, {319, 9}, {318, 10}, {319, 10}, {318, 11}, {319, 11}}},
    };
    for (const Case &c : cases) {
        Test_canvas canvas(3);
        const std::string out = capture_stdout([&] { Gui_draw_point(c.x, c.y, Red, c.size); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(canvas.differing(), c.lit) << "dot at (" << c.x << ", " << c.y << ") size " << c.size;
        for (const auto &[x, y] : canvas.differing()) {
            EXPECT_EQ(canvas.at(x, y), Red);
        }
    }
}

TEST(Canvas, DotBeyondTheCanvasIsReportedAndNotDrawn) {
    Test_canvas canvas(3);
    // A position may equal the width or height, since the dot lies up and left of it: 320 still
    // draws, 321 is the first to be refused. The whole dot is then skipped, even where part of its
    // square would fall inside.
    EXPECT_EQ(capture_stdout([] { Gui_draw_point(321, 0, Red, 1); }), "ERR:point out of screen area! x:321 y:0\r\n");
    EXPECT_EQ(capture_stdout([] { Gui_draw_point(0, 241, Red, 4); }), "ERR:point out of screen area! x:0 y:241\r\n");
    EXPECT_EQ(capture_stdout([] { Gui_draw_point(65535, 3, Red, 2); }),
              "ERR:point out of screen area! x:65535 y:3\r\n");
    EXPECT_TRUE(canvas.differing().empty());
}

TEST(Canvas, DotFollowsTheRotation) {
    Test_canvas canvas(0);
    Gui_draw_point(240, 320, Red, 1);
    EXPECT_EQ(canvas.differing(), (Positions{{239, 319}}));
    // The bytes in memory are F8 00, which a little-endian machine reads as 0x00F8 when it takes
    // the element as one number.
    EXPECT_EQ(canvas.frame[319 * 240 + 239], 0x00F8);
}

TEST(Canvas, NothingIsDrawnBeforeTheCanvasIsConfigured) {
    // Image is shared by all canvas calls, so the old value is put back at the end. While it is
    // all zero there is no buffer to store into, and the pixel call has to return quietly before
    // trying.
    const Gui_Image saved = Image;
    Image = {};
    EXPECT_EQ(capture_stdout([] { Gui_set_pix(0, 0, Red); }), "");
    Image = saved;
}

}  // namespace

// The panel rectangle of a logical rectangle is exactly the bounding box of the
// pixels Gui_set_pix lights for it, in every rotation, clipped at the edges.
TEST(Canvas, PanelAreaHoldsExactlyWhatTheLogicalRectangleLights) {
    std::vector<uint16_t> buf(240 * 320);
    struct Rect { uint16_t xs, ys, xe, ye; };
    // Ends are exclusive. {5, 7, 5, 90} has no width and must give an all-zero area. {300, 230,
    // 400, 500} starts beyond the right edge in rotations 0 and 2, but lights 20 by 10 pixels in 1
    // and 3.
    const Rect rects[] = {{0, 0, 1, 1}, {10, 20, 57, 33}, {0, 0, 320, 320}, {300, 230, 400, 500},
                          {5, 7, 5, 90}, {239, 0, 241, 10}, {319, 239, 320, 240}};
    for (uint16_t rotate = 0; rotate < 4; ++rotate) {
        capture_stdout([&] { Image_Init(buf.data(), 240, 320, rotate); });
        for (const Rect r : rects) {
            std::fill(buf.begin(), buf.end(), 0);
            for (int y = r.ys; y < r.ye; ++y) {
                for (int x = r.xs; x < r.xe; ++x) {
                    Gui_set_pix(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0xFFFF);
                }
            }
            Gui_Area lit{0, 0, 0, 0};
            bool any = false;
            for (int y = 0; y < 320; ++y) {
                for (int x = 0; x < 240; ++x) {
                    if (buf[y * 240 + x] == 0) continue;
                    // The first lit pixel seeds the box. Growing it from the zeros instead would
                    // hold the left and top edges at 0 through the minimum below.
                    if (!any) lit = {uint16_t(x), uint16_t(y), uint16_t(x + 1), uint16_t(y + 1)};
                    any = true;
                    lit = {std::min<uint16_t>(lit.xs, x), std::min<uint16_t>(lit.ys, y),
                           std::max<uint16_t>(lit.xe, x + 1), std::max<uint16_t>(lit.ye, y + 1)};
                }
            }
            // In rotation 1 the rectangle {10, 20, 57, 33} covers panel columns 207 to 219 and
            // rows 10 to 56, so both boxes read "207,10 220,57".
            const Gui_Area a = Gui_panel_area(r.xs, r.ys, r.xe, r.ye);
            const auto text = [](const Gui_Area &g) {
                return std::to_string(g.xs) + "," + std::to_string(g.ys) + " " + std::to_string(g.xe) + "," +
                       std::to_string(g.ye);
            };
            EXPECT_EQ(text(a), text(lit)) << "rotation " << rotate << " rect " << r.xs << "," << r.ys << " " << r.xe
                                          << "," << r.ye;
        }
    }
}

TEST(Canvas, PanelAreaOfAReversedRectangleOrUnknownRotationIsEmpty) {
    std::vector<uint16_t> buf(240 * 320);
    capture_stdout([&] { Image_Init(buf.data(), 240, 320, 1); });
    // Starting from ones shows that the zeros checked later come from the call.
    Gui_Area a{1, 1, 1, 1};
    EXPECT_EQ(capture_stdout([&] { a = Gui_panel_area(10, 5, 9, 20); }),
              "ERR:area start beyond its end! xs:10 ys:5 xe:9 ye:20\r\n");
    EXPECT_EQ(a.xe, 0);
    // Changing the field directly leaves the size valid, so the unknown rotation is the sole
    // reason for the empty area. Unlike the reversed rectangle, it prints nothing.
    Image.rotate = 4;
    EXPECT_EQ(capture_stdout([&] { a = Gui_panel_area(0, 0, 10, 10); }), "");
    EXPECT_EQ(a.xs + a.ys + a.xe + a.ye, 0);
}

// The stand-in's views stand each canvas rotation upright when turned by its
// pair (README, "Settings of the stand-in"): rotation 0 by 0, 1 by 270, 2 by 180
// and 3 by 90 degrees. The logical top left, top right and bottom left corners
// land on the view's.
TEST(Canvas, EachRotationStandsUprightInTheViewTurnedByItsPair) {
    constexpr uint16_t Green = 0x07E0, Blue = 0x001F;
    const std::pair<uint16_t, int> pairs[] = {{0, 0}, {1, 270}, {2, 180}, {3, 90}};
    for (const auto &[rotate, view] : pairs) {
        Test_canvas canvas(rotate, 0);
        const int w = Image.width, h = Image.height;
        Gui_set_pix(0, 0, Red);
        Gui_set_pix(static_cast<uint16_t>(w - 1), 0, Green);
        Gui_set_pix(0, static_cast<uint16_t>(h - 1), Blue);
        // The canvas holds each pixel high byte first; the panel image is values.
        std::vector<uint16_t> panel(canvas.frame.size());
        const auto *bytes = reinterpret_cast<const uint8_t *>(canvas.frame.data());
        for (std::size_t i = 0; i < panel.size(); ++i) {
            panel[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        }
        std::vector<uint32_t> turned(panel.size());
        sim::turn_to_xrgb(panel.data(), view, turned.data());
        // The width must match before the corners are looked up, because w is the row length in
        // the indexes below: bottom left is element (h - 1) * w, or 239 * 320 = 76480 for a
        // quarter turn. In rotation 1, red lies at the panel's top right, and a turn by 270
        // degrees brings it to the top left.
        ASSERT_EQ(sim::turned_width(view), w) << "rotation " << rotate;
        EXPECT_EQ(turned[0], sim::to_xrgb(Red)) << "rotation " << rotate;
        EXPECT_EQ(turned[static_cast<std::size_t>(w - 1)], sim::to_xrgb(Green)) << "rotation " << rotate;
        EXPECT_EQ(turned[static_cast<std::size_t>(h - 1) * w], sim::to_xrgb(Blue)) << "rotation " << rotate;
    }
}
