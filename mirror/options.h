#pragma once
// The mirror's command line.
#include <cstdint>
#include <string>

#include "mirror/source.h"

enum class Mirror_scaling {
    fit,       // the whole view inside the panel, kept in proportion
    crop,      // the view kept in proportion covering the whole panel, its overflow cut
    unscaled,  // 1:1, centred, cut where larger than the panel
};

struct Mirror_options {
    enum class Source { automatic, x, framebuffer } source = Source::automatic;
    std::string display;  // X display name; empty: $DISPLAY
    std::string fb_path;
    bool fb_geometry_given = false;
    uint32_t fb_width = 0;
    uint32_t fb_height = 0;
    uint32_t fb_bits = 0;
    bool region_given = false;
    Mirror_rect region;
    bool scaling_given = false;
    Mirror_scaling scaling = Mirror_scaling::fit;
    uint16_t rotate = 3;      // the canvas's rotation code: 3 is the demo's landscape view
    int speed = 62'500'000;   // SPI clock, bit/s
    double fps = 60;          // most frames a second sent
    bool stats = false;
    bool overlay = false;
    double idle_off = 0;      // seconds without a change before the backlight goes off; 0 never
    bool interlace = false;
    bool dither = false;
};

// The usage text, for --help and after a mistake.
const char *Mirror_usage();

// Reads the command line into `options`. Returns 0 to run, 1 after a mistake (one
// line saying what is wrong on standard error), 2 after --help (usage printed).
int Mirror_parse_options(int argc, char **argv, Mirror_options &options);
