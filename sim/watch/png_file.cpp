// PNG files of the panel image, through libpng's simplified API.
#include <png.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "sim/watch/png_file.h"

#include "sim/lgpio/listener.h"
#include "sim/lgpio/output_file.h"
#include "sim/watch/panel_picture.h"

namespace sim {
namespace {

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
    return write_png(path, panel_image, rotate, nullptr);
}

bool write_png(const std::string &path, const std::vector<uint16_t> &panel_image, int rotate, Output_reports *reports) {
    if (panel_image.size() != static_cast<std::size_t>(shown_pixels())) {
        return false;
    }
    // Under a tight memory limit the picture's buffer or libpng's may not be had:
    // that frame goes without its file and the run goes on.
    try {
        const int out_w = turned_width(rotate);
        const int out_h = turned_height(rotate);
        std::vector<uint8_t> rgb(static_cast<std::size_t>(out_w) * out_h * 3);
        turn_to_rgb(panel_image.data(), rotate, rgb.data());
        const Png_rows rows{rgb.data(), out_w, out_h};
        return write_whole_file(
            path, "the PNG", [&rows](std::FILE *f) { return write_png_rows(rows, f); }, reports);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "kvsim: out of memory: no PNG %s for this frame\n", printable(path).c_str());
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

namespace {

// The PNG of every frame (KVSIM_PNG), each reason of failure told once for all.
class Png_frames : public Listener {
public:
    std::string pattern;
    int rotate = 0;

    void frame(const Moment &m) override {
        // Out of memory costs this frame its PNG, not the run.
        try {
            m.shown(image_);
            write_png(frame_path(pattern, m.frames), image_, rotate, &reports_);
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "kvsim: out of memory: no PNG for frame %llu\n",
                         static_cast<unsigned long long>(m.frames));
        }
    }

private:
    std::vector<uint16_t> image_;
    Output_reports reports_{"later frames failing so are not reported"};
};

}  // namespace

Listener *png_frames_start(const Settings &settings) {
    if (settings.png_path.empty()) {
        return nullptr;
    }
    remove_left_hidden_files(settings.png_path, "the PNG");
    static Png_frames png;
    png.pattern = settings.png_path;
    png.rotate = settings.png_rotate;
    return &png;
}

}  // namespace sim
