// The terminal drawing: escape sequences for 24-bit colour (SGR 38;2 and 48;2)
// and the upper half block, U+2580, written to the named terminal device.
#include "sim/watch/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "sim/lgpio/output_file.h"
#include "sim/watch/panel_picture.h"

namespace sim {
namespace {

// When the device does not tell its size (not a terminal): the classic one.
constexpr int Default_columns = 80;
constexpr int Default_lines = 24;
constexpr char Upper_half[] = "\xE2\x96\x80";
// How long the end of the run waits for a terminal to take the last picture.
constexpr std::chrono::seconds Close_wait{2};

void append_number(std::string &out, unsigned v) {
    char text[12];
    const int n = std::snprintf(text, sizeof text, "%u", v);
    out.append(text, static_cast<std::size_t>(n));
}

void append_colour(std::string &out, unsigned ground, uint32_t xrgb) {
    out += '\x1b';
    out += '[';
    append_number(out, ground);
    out += ";2;";
    append_number(out, (xrgb >> 16) & 0xFF);
    out += ';';
    append_number(out, (xrgb >> 8) & 0xFF);
    out += ';';
    append_number(out, xrgb & 0xFF);
    out += 'm';
}

// The mean colour of the factor x factor block at (bx, by), each channel rounded.
uint32_t block_mean(const std::vector<uint32_t> &picture, int width, int factor, int bx, int by) {
    unsigned r = 0, g = 0, b = 0;
    for (int y = by * factor; y < (by + 1) * factor; ++y) {
        const uint32_t *row = &picture[static_cast<std::size_t>(y) * width];
        for (int x = bx * factor; x < (bx + 1) * factor; ++x) {
            r += (row[x] >> 16) & 0xFF;
            g += (row[x] >> 8) & 0xFF;
            b += row[x] & 0xFF;
        }
    }
    const unsigned n = static_cast<unsigned>(factor * factor);
    return (((r + n / 2) / n) << 16) | (((g + n / 2) / n) << 8) | ((b + n / 2) / n);
}

// Why a file of this kind is not drawn on, or null for a terminal's character
// device or a FIFO.
const char *not_a_terminal(mode_t mode) {
    if (S_ISREG(mode)) return "it is a regular file, not a terminal";
    if (S_ISDIR(mode)) return "it is a directory";
    if (S_ISBLK(mode)) return "it is a block device";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISCHR(mode) || S_ISFIFO(mode)) return nullptr;
    return "it is not a terminal";
}

}  // namespace

int terminal_shrink(int width, int height, int columns, int lines) {
    const int rows_of_pixels = 2 * (lines > 1 ? lines - 1 : 1);
    const int cols = columns > 0 ? columns : 1;
    int factor = 1;
    while (width / factor > cols || height / factor > rows_of_pixels) {
        ++factor;
    }
    return factor;
}

bool Panel_terminal::open(const std::string &path, int rotate) {
    // Only a terminal or a FIFO is drawn on: escape sequences written from its
    // start would spoil a file or a device. The kind is checked before the open
    // (which neither creates nor empties anything, and never waits for a FIFO's
    // reader) and again on what was opened.
    const auto refuse = [&path](const std::string &why) {
        std::fprintf(stderr, "kvsim: KVSIM_TERM: cannot draw on %s: %s\n", printable(path).c_str(), why.c_str());
        return false;
    };
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return refuse(std::strerror(errno));
    }
    if (const char *kind = not_a_terminal(st.st_mode)) {
        return refuse(kind);
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        return refuse(errno == ENXIO ? "no process reads the FIFO" : std::strerror(errno));
    }
    const char *kind = fstat(fd_, &st) != 0 ? "it cannot be looked at" : not_a_terminal(st.st_mode);
    if (kind == nullptr && S_ISCHR(st.st_mode) && !isatty(fd_)) {
        kind = "it is a device, not a terminal";
    }
    if (kind != nullptr) {
        ::close(fd_);
        fd_ = -1;
        return refuse(kind);
    }
    // Opened without waiting, it is written so too: a terminal that stops reading
    // costs frames, not the run.
    rotate_ = rotate;
    try {
        path_ = path;
        turned_.assign(static_cast<std::size_t>(turned_width(rotate)) * turned_height(rotate), 0);
        skipped_.reserve(static_cast<std::size_t>(shown_pixels()));
        out_.reserve(1 << 20);
    } catch (const std::bad_alloc &) {
        out_of_memory();
        return false;
    }
    return true;
}

void Panel_terminal::out_of_memory() {
    std::fprintf(stderr, "kvsim: KVSIM_TERM: out of memory: the drawing on %s ends; the run goes on without it\n",
                 path_.c_str());
    ::close(fd_);
    fd_ = -1;
    std::string().swap(out_);
    std::vector<uint32_t>().swap(turned_);
    std::vector<uint16_t>().swap(skipped_);
}

void Panel_terminal::show(const std::vector<uint16_t> &panel_image) {
    if (fd_ < 0 || panel_image.size() != static_cast<std::size_t>(shown_pixels())) {
        return;
    }
    if (!drain()) {
        if (fd_ >= 0) {
            skipped_.assign(panel_image.begin(), panel_image.end());
            have_skipped_ = true;
        }
        return;
    }
    have_skipped_ = false;
    draw(panel_image);
}

void Panel_terminal::flush() {
    if (fd_ < 0 || !drain()) {
        return;
    }
    if (have_skipped_) {
        have_skipped_ = false;
        draw(skipped_);
    } else if (resized()) {
        // The last picture again at the new size (its turned pixels are kept).
        try {
            compose_turned();
        } catch (const std::bad_alloc &) {
            out_of_memory();
            return;
        }
        sent_ = 0;
        drain();
    }
}

bool Panel_terminal::resized() const {
    winsize size{};
    return drawn_lines_ > 0 && ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
           (size.ws_col != columns_ || size.ws_row != lines_);
}

void Panel_terminal::draw(const std::vector<uint16_t> &panel_image) {
    // A larger terminal needs more bytes than reserved: when they cannot be had,
    // the drawing ends and the run goes on.
    try {
        compose(panel_image);
    } catch (const std::bad_alloc &) {
        out_of_memory();
        return;
    }
    sent_ = 0;
    drain();
}

void Panel_terminal::compose(const std::vector<uint16_t> &panel_image) {
    turn_to_xrgb(panel_image.data(), rotate_, turned_.data());
    compose_turned();
}

void Panel_terminal::compose_turned() {
    winsize size{};
    int columns = Default_columns, lines = Default_lines;
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        lines = size.ws_row;
    }
    const int width = turned_width(rotate_), height = turned_height(rotate_);
    const int factor = terminal_shrink(width, height, columns, lines);
    const int cells_x = width / factor, pixel_rows = height / factor;
    const int cells_y = (pixel_rows + 1) / 2;

    out_.clear();
    if (columns != columns_ || lines != lines_) {
        out_ += "\x1b[?25l\x1b[0m\x1b[2J";  // cursor hidden, a clean screen at a new size
        columns_ = columns;
        lines_ = lines;
    }
    for (int cy = 0; cy < cells_y; ++cy) {
        out_ += "\x1b[";
        append_number(out_, static_cast<unsigned>(cy + 1));
        out_ += ";1H";
        uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;  // none set yet on this line
        for (int cx = 0; cx < cells_x; ++cx) {
            const uint32_t top = block_mean(turned_, width, factor, cx, 2 * cy);
            // An odd last pixel row has black below it.
            const uint32_t bottom = 2 * cy + 1 < pixel_rows ? block_mean(turned_, width, factor, cx, 2 * cy + 1) : 0;
            if (top != fg) {
                append_colour(out_, 38, top);
                fg = top;
            }
            if (bottom != bg) {
                append_colour(out_, 48, bottom);
                bg = bottom;
            }
            out_ += Upper_half;
        }
        out_ += "\x1b[0m";
    }
    drawn_lines_ = cells_y;
}

bool Panel_terminal::drain() {
    while (fd_ >= 0 && sent_ < out_.size()) {
        const ssize_t n = ::write(fd_, out_.data() + sent_, out_.size() - sent_);
        if (n > 0) {
            sent_ += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        } else if (!(n < 0 && errno == EINTR)) {
            std::fprintf(stderr, "kvsim: KVSIM_TERM: cannot draw on %s any more: %s\n", printable(path_).c_str(),
                         n == 0 ? "it takes no bytes" : std::strerror(errno));
            ::close(fd_);
            fd_ = -1;
        }
    }
    return fd_ >= 0;
}

void Panel_terminal::close() {
    if (fd_ < 0) {
        return;
    }
    // The picture being drawn, the latest skipped one and the end, each written as
    // the terminal takes it, for a bounded time: one that does not read is left.
    const auto due = std::chrono::steady_clock::now() + Close_wait;
    bool ended = false;
    for (;;) {
        flush();
        if (fd_ < 0) {
            return;
        }
        if (sent_ == out_.size() && !have_skipped_) {
            if (ended) {
                break;
            }
            out_ = "\x1b[0m\x1b[";
            append_number(out_, static_cast<unsigned>(drawn_lines_ + 1));
            out_ += ";1H\x1b[?25h";
            sent_ = 0;
            ended = true;
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
    ::close(fd_);
    fd_ = -1;
}

}  // namespace sim
