// A framebuffer as a source (mirror/fb_source.h).
//
// A framebuffer has no notion of a whole picture, but a program that draws one
// and then another rarely takes long over it: a capture reads the changed rows
// again after copying them and takes them only when they held still, up to a
// few tries (a program that flips pages by panning is read at the page shown).
#include "mirror/fb_source.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "mirror/pixel_format.h"

namespace {

constexpr int Tries = 4;

class Fb_source final : public Mirror_source {
public:
    ~Fb_source() override;
    bool open(const std::string &path, uint32_t width, uint32_t height, uint32_t bits, std::string &why);
    int descriptor() const override { return -1; }
    bool has_changes() override { return true; }
    Capture_result capture(std::vector<Mirror_rect> &changed) override;

private:
    bool Read(std::vector<uint8_t> &into, const std::vector<uint32_t> *rows);
    std::size_t Row_bytes() const { return std::size_t{width_} * (format_.bits / 8); }

    bool Follow_file();

    int fd_ = -1;
    std::string path_;
    bool device_ = false;
    const uint8_t *mapped_ = nullptr;
    std::size_t mapped_bytes_ = 0;
    uint32_t stride_ = 0;  // bytes a row in the framebuffer
    Pixel_format format_;
    std::vector<uint8_t> last_;   // the picture as the last capture took it, rows packed
    std::vector<uint8_t> now_;
    std::vector<uint8_t> again_;
    bool first_ = true;
};

Fb_source::~Fb_source() {
    if (mapped_ != nullptr) {
        munmap(const_cast<uint8_t *>(mapped_), mapped_bytes_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool Fb_source::open(const std::string &path, uint32_t width, uint32_t height, uint32_t bits, std::string &why) {
    name_ = "the framebuffer " + path;
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        why = "cannot open " + name_ + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    fstat(fd_, &st);
    if (S_ISCHR(st.st_mode)) {
        fb_var_screeninfo var{};
        fb_fix_screeninfo fix{};
        if (ioctl(fd_, FBIOGET_VSCREENINFO, &var) != 0 || ioctl(fd_, FBIOGET_FSCREENINFO, &fix) != 0) {
            why = path + " is not a framebuffer device (" + std::strerror(errno) + ")";
            return false;
        }
        if (fix.visual != FB_VISUAL_TRUECOLOR && fix.visual != FB_VISUAL_DIRECTCOLOR) {
            why = name_ + " is not true colour (the mirror reads true colour only)";
            return false;
        }
        device_ = true;
        width_ = var.xres;
        height_ = var.yres;
        stride_ = fix.line_length;
        format_.bits = var.bits_per_pixel;
        format_.red_shift = var.red.offset, format_.red_bits = var.red.length;
        format_.green_shift = var.green.offset, format_.green_bits = var.green.length;
        format_.blue_shift = var.blue.offset, format_.blue_bits = var.blue.length;
        mapped_bytes_ = fix.smem_len;
        void *at = mmap(nullptr, mapped_bytes_, PROT_READ, MAP_SHARED, fd_, 0);
        if (at == MAP_FAILED) {
            why = "cannot map " + name_ + ": " + std::strerror(errno);
            return false;
        }
        mapped_ = static_cast<const uint8_t *>(at);
    } else if (S_ISREG(st.st_mode)) {
        if (width == 0) {
            why = path + " is a plain file: give its geometry with --fb-geometry WIDTHxHEIGHTxBITS";
            return false;
        }
        width_ = width;
        height_ = height;
        format_ = Pixel_format_of_depth(bits);
        stride_ = static_cast<uint32_t>(Row_bytes());
        if (static_cast<uint64_t>(st.st_size) < uint64_t{stride_} * height_) {
            why = name_ + " holds " + std::to_string(st.st_size) + " bytes, less than " + std::to_string(width) +
                  " x " + std::to_string(height) + " pixels of " + std::to_string(bits) + " bits";
            return false;
        }
    } else {
        why = path + " is neither a framebuffer device nor a plain file";
        return false;
    }
    std::string format_why;
    if (!Pixel_format_usable(format_, format_why)) {
        why = name_ + ": " + format_why;
        return false;
    }
    if (width_ == 0 || height_ == 0 || stride_ < Row_bytes()) {
        why = name_ + " has no pixels to show";
        return false;
    }
    rgb_.assign(std::size_t{width_} * height_ * 3, 0);
    last_.assign(Row_bytes() * height_, 0);
    now_ = last_;
    again_ = last_;
    return true;
}

// A plain file replaced by another under its name (written beside it and renamed
// over it, as careful writers do) is read from then on; false when the name
// holds no file now (the picture before stays).
bool Fb_source::Follow_file() {
    struct stat named {};
    struct stat held {};
    if (stat(path_.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
        return false;
    }
    if (fstat(fd_, &held) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
        return true;
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    close(fd_);
    fd_ = fd;
    return true;
}

// The picture now, rows packed, into `into` (only `rows` of it when given). False
// when the file became shorter than the picture (its writer is rewriting it).
bool Fb_source::Read(std::vector<uint8_t> &into, const std::vector<uint32_t> *rows) {
    const std::size_t row_bytes = Row_bytes();
    std::size_t origin = 0;
    if (device_) {
        fb_var_screeninfo var{};
        if (ioctl(fd_, FBIOGET_VSCREENINFO, &var) == 0) {
            origin = std::size_t{var.yoffset} * stride_ + std::size_t{var.xoffset} * (format_.bits / 8);
        }
        if (origin + std::size_t{stride_} * (height_ - 1) + row_bytes > mapped_bytes_) {
            origin = 0;
        }
    }
    const auto one_row = [&](uint32_t y) {
        uint8_t *to = into.data() + std::size_t{y} * row_bytes;
        const std::size_t at = origin + std::size_t{y} * stride_;
        if (device_) {
            std::memcpy(to, mapped_ + at, row_bytes);
            return true;
        }
        return pread(fd_, to, row_bytes, static_cast<off_t>(at)) == static_cast<ssize_t>(row_bytes);
    };
    if (rows != nullptr) {
        for (const uint32_t y : *rows) {
            if (!one_row(y)) {
                return false;
            }
        }
        return true;
    }
    if (!device_) {
        // The whole file in one read.
        const std::size_t bytes = row_bytes * height_;
        return pread(fd_, into.data(), bytes, 0) == static_cast<ssize_t>(bytes);
    }
    for (uint32_t y = 0; y < height_; ++y) {
        one_row(y);
    }
    return true;
}

Capture_result Fb_source::capture(std::vector<Mirror_rect> &changed) {
    const std::size_t row_bytes = Row_bytes();
    const uint32_t pixel = format_.bits / 8;
    if (!device_ && !Follow_file()) {
        return Capture_result::unchanged;
    }
    std::vector<uint32_t> rows;
    for (int attempt = 0; attempt < Tries; ++attempt) {
        if (!Read(now_, nullptr)) {
            return Capture_result::unchanged;  // shorter for now: the picture before stays
        }
        rows.clear();
        for (uint32_t y = 0; y < height_; ++y) {
            if (first_ || std::memcmp(&now_[y * row_bytes], &last_[y * row_bytes], row_bytes) != 0) {
                rows.push_back(y);
            }
        }
        if (rows.empty()) {
            return Capture_result::unchanged;
        }
        if (!Read(again_, &rows)) {
            return Capture_result::unchanged;
        }
        bool still = true;
        for (const uint32_t y : rows) {
            still = still && std::memcmp(&now_[y * row_bytes], &again_[y * row_bytes], row_bytes) == 0;
        }
        if (still) {
            break;
        }
    }
    // Each run of changed rows, from its first to its last changed column.
    Mirror_rect band;
    uint32_t previous = 0;
    const auto flush = [&]() {
        if (!band.empty()) {
            changed.push_back(band);
        }
        band = {};
    };
    for (const uint32_t y : rows) {
        const uint8_t *a = &now_[y * row_bytes];
        const uint8_t *b = &last_[y * row_bytes];
        uint32_t x0 = 0;
        uint32_t x1 = width_;
        if (!first_) {
            while (x0 < width_ && std::memcmp(a + x0 * pixel, b + x0 * pixel, pixel) == 0) {
                ++x0;
            }
            while (x1 > x0 && std::memcmp(a + (x1 - 1) * pixel, b + (x1 - 1) * pixel, pixel) == 0) {
                --x1;
            }
        }
        if (x1 <= x0) {
            continue;
        }
        if (!band.empty() && y != previous + 1) {
            flush();
        }
        band = Mirror_union(band, Mirror_rect{x0, y, x1 - x0, 1});
        previous = y;
        std::memcpy(&last_[y * row_bytes], a, row_bytes);
        Pixel_row_to_rgb(format_, a, width_, &rgb_[std::size_t{y} * width_ * 3]);
    }
    flush();
    first_ = false;
    return changed.empty() ? Capture_result::unchanged : Capture_result::changed;
}

}  // namespace

std::unique_ptr<Mirror_source> Mirror_open_framebuffer(const std::string &path, uint32_t width, uint32_t height,
                                                       uint32_t bits, std::string &why) {
    auto source = std::make_unique<Fb_source>();
    if (!source->open(path, width, height, bits, why)) {
        return nullptr;
    }
    return source;
}
