// The mirror's command line (mirror/options.h): each option with its value
// checked whole, a mistake named in one line.
#include "mirror/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Turns the words of argv into a Mirror_options, writing over what the struct already holds only
// where an option calls for it. The parser walks the words once; an option that takes a value
// pulls in the word after it, checks it and then stores it. The first mistake prints one line and
// ends the walk with 1, by which time earlier options have already been stored. What --fb-geometry
// and --region mean together with other options is settled after the walk, since options may come
// in any order.
constexpr int Most_speed = 125'000'000;  // bit/s: twice the controller's, for overclocked trials

// `value` is written on success alone, so what the caller had there survives a refusal.
bool Whole_number(const char *text, long long least, long long most, long long &value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    // strtoll sets errno on overflow but never clears it, so an error left by an earlier call
    // would refuse good text.
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // `end` stops at the first character not taken: "60x" leaves it at the x and "abc" at the very
    // start, so both are refused.
    if (errno != 0 || *end != '\0' || v < least || v > most) {
        return false;
    }
    value = v;
    return true;
}

bool Number(const char *text, double least, double most, double &value) {
    if (text == nullptr || *text == '\0') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod also reads "nan" and "inf". NaN compares false with both bounds and would slip
    // through them, hence the finite test.
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < least || v > most) {
        return false;
    }
    value = v;
    return true;
}

// "A,B,C,D" or "AxBxC" as unsigned numbers, separated by `separator`.
template <std::size_t N>
bool Numbers(const char *text, char separator, uint32_t (&out)[N]) {
    // A missing value becomes empty text, where no separator is found, so it fails in the first
    // round.
    std::string s = text == nullptr ? "" : text;
    std::size_t at = 0;
    for (std::size_t k = 0; k < N; ++k) {
        // The last field takes all that is left. "320x240x16" splits at 3 and 7 into 320, 240 and
        // 16; a surplus field as in "1,2,3,4,5" leaves "4,5" for the last, which is no whole
        // number.
        const std::size_t end = k + 1 < N ? s.find(separator, at) : s.size();
        if (end == std::string::npos) {
            return false;
        }
        long long v = 0;
        // The ceiling makes the cast below lossless and keeps a sum such as a region's x + w at
        // 2000000 or less, far from wrapping. An empty field, as in "1,,3,4", is refused here too.
        if (!Whole_number(s.substr(at, end - at).c_str(), 0, 1'000'000, v)) {
            return false;
        }
        out[k] = static_cast<uint32_t>(v);
        at = end + 1;
    }
    return true;
}

// Returns the parser's code for a mistake, so a caller can report and leave in one statement. A
// null `value` prints as (missing); callers pass "" where the option itself is the trouble.
int Mistake(const char *option, const char *value, const char *wanted) {
    std::fprintf(stderr, "kavrendol-mirror: %s %s: %s (kavrendol-mirror --help)\n", option,
                 value == nullptr ? "(missing)" : value, wanted);
    return 1;
}

}  // namespace

// The defaults named in this text repeat the initialisers of Mirror_options, so a change to one
// needs the other.
const char *Mirror_usage() {
    return "Usage: kavrendol-mirror [options]\n"
           "Shows an X display or a framebuffer live on the 240 x 320 panel.\n"
           "\n"
           "Source (default: the X display of $DISPLAY, else /dev/fb0):\n"
           "  --display :N           the X display to mirror (XShm copies, XDamage tells what changed)\n"
           "  --fb PATH              a framebuffer device (/dev/fb0), or a plain file with --fb-geometry\n"
           "  --fb-geometry WxHxBPP  the plain file's size and bits a pixel: 16 (RGB565), 24 or 32 (XRGB8888)\n"
           "Picture:\n"
           "  --region X,Y,W,H       only this rectangle of the source, shown 1:1 unless --fit or --crop\n"
           "  --fit                  the whole source (or region) inside the panel, in proportion (the default)\n"
           "  --crop                 the source in proportion covering the whole panel, the overflow cut\n"
           "  --unscaled             1:1, centred, cut where larger than the panel\n"
           "  --rotate 0..3          the panel's orientation, quarter turns (default 3, landscape)\n"
           "  --dither               error diffusion to the panel's colours (default: each colour's top bits)\n"
           "Wire:\n"
           "  --speed HZ             the SPI clock in bit/s (default 62500000)\n"
           "  --fps N                at most N frames a second (default 60)\n"
           "  --interlace            when the source changes faster than the wire carries, alternate rows\n"
           "                         (default: frames are dropped whole)\n"
           "  --idle-off SECONDS     the backlight off after that long without a change, on at the next\n"
           "Telling:\n"
           "  --stats                once a second: frames a second, bytes a frame, the wire's share, CPU\n"
           "  --overlay              the frames a second and CPU drawn on the panel\n"
           "  --help                 this text\n";
}

int Mirror_parse_options(int argc, char **argv, Mirror_options &o) {
    bool fit_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Advances `i` past the value, so the loop does not take it for an option. The next word
        // is taken whatever it looks like, and null comes back at the end of the line.
        const auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help" || arg == "-h") {
            std::fputs(Mirror_usage(), stdout);
            return 2;
        } else if (arg == "--display") {
            const char *v = value();
            if (v == nullptr || *v == '\0') {
                return Mistake("--display", v, "give the display's name, as :1");
            }
            o.source = Mirror_options::Source::x;
            o.display = v;
        } else if (arg == "--fb") {
            const char *v = value();
            if (v == nullptr || *v == '\0') {
                return Mistake("--fb", v, "give the framebuffer's path, as /dev/fb0");
            }
            o.source = Mirror_options::Source::framebuffer;
            o.fb_path = v;
        } else if (arg == "--fb-geometry") {
            const char *v = value();
            uint32_t n[3] = {};
            // The sizes are looked at only once Numbers has filled all three.
            if (!Numbers(v, 'x', n) || n[0] == 0 || n[1] == 0 || (n[2] != 16 && n[2] != 24 && n[2] != 32)) {
                return Mistake("--fb-geometry", v, "use WIDTHxHEIGHTxBITS, bits 16, 24 or 32 (320x240x16)");
            }
            o.fb_geometry_given = true;
            o.fb_width = n[0];
            o.fb_height = n[1];
            o.fb_bits = n[2];
        } else if (arg == "--region") {
            const char *v = value();
            uint32_t n[4] = {};
            if (!Numbers(v, ',', n) || n[2] == 0 || n[3] == 0) {
                return Mistake("--region", v, "use X,Y,WIDTH,HEIGHT with a width and height above 0");
            }
            o.region_given = true;
            // X and Y may be 0, and nothing here compares the rectangle with the source's size.
            o.region = {n[0], n[1], n[2], n[3]};
        } else if (arg == "--fit" || arg == "--crop" || arg == "--unscaled") {
            // Naming the same one twice is refused as well.
            if (fit_given) {
                return Mistake(argv[i], "", "give one of --fit, --crop and --unscaled");
            }
            fit_given = true;
            o.scaling_given = true;
            o.scaling = arg == "--fit" ? Mirror_scaling::fit
                        : arg == "--crop" ? Mirror_scaling::crop
                                          : Mirror_scaling::unscaled;
        } else if (arg == "--rotate") {
            const char *v = value();
            long long r = 0;
            if (!Whole_number(v, 0, 3, r)) {
                return Mistake("--rotate", v, "use 0, 1, 2 or 3 (quarter turns)");
            }
            o.rotate = static_cast<uint16_t>(r);
        } else if (arg == "--speed") {
            const char *v = value();
            long long s = 0;
            if (!Whole_number(v, 1, Most_speed, s)) {
                return Mistake("--speed", v, "use a clock in bit/s from 1 to 125000000");
            }
            o.speed = static_cast<int>(s);
        } else if (arg == "--fps") {
            const char *v = value();
            // Number writes straight into the option, which is sound because it leaves it alone on
            // failure. The lower bound keeps the rate above zero.
            if (!Number(v, 0.1, 1000, o.fps)) {
                return Mistake("--fps", v, "use a number of frames a second from 0.1 to 1000");
            }
        } else if (arg == "--idle-off") {
            const char *v = value();
            if (!Number(v, 0, 1e6, o.idle_off)) {
                return Mistake("--idle-off", v, "use a number of seconds, 0 for never");
            }
        } else if (arg == "--stats") {
            o.stats = true;
        } else if (arg == "--overlay") {
            o.overlay = true;
        } else if (arg == "--interlace") {
            o.interlace = true;
        } else if (arg == "--dither") {
            o.dither = true;
        } else {
            std::fprintf(stderr, "kavrendol-mirror: %s: not an option (kavrendol-mirror --help)\n", argv[i]);
            return 1;
        }
    }
    // Tested on the final source, so --fb may follow --fb-geometry, while a later --display makes
    // the geometry a mistake.
    if (o.fb_geometry_given && o.source != Mirror_options::Source::framebuffer) {
        return Mistake("--fb-geometry", "", "goes with --fb PATH");
    }
    // A region alone is shown 1:1, but --region with --fit stays fitted. `scaling_given` remains
    // false, so the choice can still be told from one the user made.
    if (!o.scaling_given && o.region_given) {
        o.scaling = Mirror_scaling::unscaled;
    }
    return 0;
}
