// Palette PNGs are scaled in their palette's colours, from the indices, never
// expanded: drawn exactly as the same picture stored as RGB (or RGBA, with tRNS)
// is drawn, in every fit and for shrinking by every kind of factor (a few taps
// a pixel and many, where the unweighted sums of the taps' colours are used).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "gui/lcd_gui.h"
#include "picture/picture.h"
#include "tests/support/capture.h"
#include "tests/support/png_writer.h"
#include "tests/support/temporary_folder.h"

namespace {

struct Colour {
    uint8_t r, g, b, a;
};

// The picture as indices into `palette` (of `entries` entries; indices past them
// are black and opaque, as libpng expands them), and the same as colours.
struct Pair {
    std::string indexed;
    std::string colours;
};

Pair Make(uint32_t width, uint32_t height, uint32_t entries, bool alpha, uint32_t seed) {
    std::vector<Colour> palette(entries);
    uint32_t state = seed;
    const auto noise = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (Colour &c : palette) {
        c = {static_cast<uint8_t>(noise()), static_cast<uint8_t>(noise()), static_cast<uint8_t>(noise()),
             static_cast<uint8_t>(alpha ? noise() : 255)};
    }
    Png_picture indexed;
    indexed.width = width;
    indexed.height = height;
    indexed.colour_type = 3;
    std::string plte;
    std::string trns;
    for (const Colour &c : palette) {
        plte += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        trns += static_cast<char>(c.a);
    }
    indexed.before_data = Png_chunk("PLTE", plte) + (alpha ? Png_chunk("tRNS", trns.substr(0, entries / 2)) : "");
    Png_picture colours = indexed;
    colours.colour_type = alpha ? 6 : 2;
    colours.before_data.clear();
    for (uint32_t y = 0; y < height; ++y) {
        indexed.rows += '\0';
        colours.rows += '\0';
        for (uint32_t x = 0; x < width; ++x) {
            // Runs and single pixels, and now and then an index past the palette.
            const uint32_t index = (x / (1 + y % 5) + noise() % 3) % std::min(entries + 2, 256u);
            indexed.rows += static_cast<char>(index);
            Colour c = index < entries ? palette[index] : Colour{0, 0, 0, 255};
            if (index >= entries / 2) {
                c.a = 255;  // past tRNS
            }
            colours.rows += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
            if (alpha) {
                colours.rows += static_cast<char>(c.a);
            }
        }
    }
    return {Png_bytes(indexed), Png_bytes(colours)};
}

TEST(Picture_palette, ScaledFromTheIndicesAsTheColoursAre) {
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    Image_Init(frame.data(), Panel_width, Panel_height, 3);
    const Temporary_folder folder;
    struct Case {
        uint32_t width, height;
        uint16_t x, y, w, h;
        int32_t fit;
    };
    const Case cases[] = {
        {1999, 37, 0, 0, 320, 240, Picture_fit},   // about 6 taps a pixel across
        {4000, 30, 0, 0, 320, 240, Picture_fit},   // 12 or 13
        {700, 500, 0, 0, 320, 240, Picture_fit},   // 2 or 3
        {503, 301, 10, 20, 100, 90, Picture_fill},
        {90, 60, 0, 0, 320, 240, Picture_fit},     // enlarged
        {300, 200, 5, 5, 200, 100, Picture_none},  // 1:1
        {16000, 3, 0, 0, 2, 100, Picture_fit},     // 8,000 taps
        {20000, 3, 0, 0, 2, 100, Picture_fit},     // 10,000
    };
    for (const bool alpha : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (alpha ? " with alpha" : ""));
            const Pair pair = Make(c.width, c.height, alpha ? 200 : 256, alpha, c.width);
            std::ofstream(folder / "indexed.png", std::ios::binary) << pair.indexed;
            std::ofstream(folder / "colours.png", std::ios::binary) << pair.colours;
            std::vector<std::vector<uint16_t>> drawn;
            for (const char *name : {"indexed.png", "colours.png"}) {
                Gui_Clear(0x1234);
                // The colours' picture is not dithered: palette pictures are not.
                Picture_set_dither(false);
                int result = -1;
                const std::string printed = capture_stdout(
                    [&] { result = Gui_show_picture((folder / name).c_str(), c.x, c.y, c.w, c.h, c.fit); });
                Picture_set_dither(true);
                ASSERT_EQ(result, 0) << printed;
                drawn.push_back(frame);
            }
            EXPECT_EQ(drawn[0], drawn[1]);
        }
    }
}

}  // namespace
