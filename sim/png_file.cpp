// PNG files of the panel image, through libpng's simplified API.
#include <png.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "sim/output_file.h"
#include "sim/sim.h"

namespace sim {
namespace {

uint8_t expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
uint8_t expand6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

struct Png_rows {
    const uint8_t *rgb;
    int width, height;
};

// An 8-bit RGB PNG of `rows` on `f`; libpng reports its own failures in the image.
bool write_png_rows(const Png_rows &rows, std::FILE *f) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(rows.width);
    image.height = static_cast<png_uint_32>(rows.height);
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_stdio(&image, f, 0, rows.rgb, rows.width * 3, nullptr) != 0;
    png_image_free(&image);
    return written;
}

}  // namespace

bool write_png(const std::string &path, const std::vector<uint16_t> &panel_image, int rotate) {
    if (panel_image.size() != static_cast<std::size_t>(Panel_pixels)) {
        return false;
    }
    // Under a tight memory limit the picture's buffer or libpng's may not be had:
    // that frame goes without its file and the run goes on.
    try {
        const bool turned = rotate == 90 || rotate == 270;
        const int out_w = turned ? Panel_rows : Panel_columns;
        const int out_h = turned ? Panel_columns : Panel_rows;
        std::vector<uint8_t> rgb(static_cast<std::size_t>(out_w) * out_h * 3);
        for (int y = 0; y < out_h; ++y) {
            for (int x = 0; x < out_w; ++x) {
                // The panel pixel that lands at (x, y) of the turned picture.
                int px = x, py = y;
                switch (rotate) {
                case 90: px = y; py = Panel_rows - 1 - x; break;
                case 180: px = Panel_columns - 1 - x; py = Panel_rows - 1 - y; break;
                case 270: px = Panel_columns - 1 - y; py = x; break;
                default: break;
                }
                const uint16_t c = panel_image[static_cast<std::size_t>(py) * Panel_columns + px];
                uint8_t *out = &rgb[(static_cast<std::size_t>(y) * out_w + x) * 3];
                out[0] = expand5(c >> 11);
                out[1] = expand6((c >> 5) & 0x3F);
                out[2] = expand5(c & 0x1F);
            }
        }
        const Png_rows rows{rgb.data(), out_w, out_h};
        return write_whole_file(path, "the PNG", [&rows](std::FILE *f) { return write_png_rows(rows, f); });
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "kvsim: out of memory: no PNG %s for this frame\n", path.c_str());
        return false;
    }
}

bool read_png(const std::string &path, std::vector<uint16_t> &rgb565, int &width, int &height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb565.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < rgb565.size(); ++i) {
        const uint8_t *p = &rgb[i * 3];
        rgb565[i] = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
    }
    return true;
}

}  // namespace sim
