// The terminal drawing: escape sequences for 24-bit colour (SGR 38;2 and 48;2)
// and the upper half block, U+2580, written to the named terminal device.
#include "sim/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/output_file.h"
#include "sim/panel_picture.h"

namespace sim {
namespace {

// When the device does not tell its size (not a terminal): the classic one.
constexpr int Default_columns = 80;
constexpr int Default_lines = 24;
constexpr char Upper_half[] = "\xE2\x96\x80";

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
    path_ = path;
    rotate_ = rotate;
    turned_.assign(static_cast<std::size_t>(turned_width(rotate)) * turned_height(rotate), 0);
    out_.reserve(1 << 20);
    return true;
}

void Panel_terminal::show(const std::vector<uint16_t> &panel_image) {
    if (fd_ < 0 || panel_image.size() != static_cast<std::size_t>(Panel_pixels)) {
        return;
    }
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
    turn_to_xrgb(panel_image.data(), rotate_, turned_.data());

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
    if (!write_all(out_)) {
        std::fprintf(stderr, "kvsim: KVSIM_TERM: cannot draw on %s any more: %s\n", printable(path_).c_str(),
                     std::strerror(errno));
        ::close(fd_);
        fd_ = -1;
    }
}

bool Panel_terminal::write_all(const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            poll(&p, 1, 1000);
        } else if (!(n < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

void Panel_terminal::close() {
    if (fd_ < 0) {
        return;
    }
    std::string end = "\x1b[0m\x1b[";
    append_number(end, static_cast<unsigned>(drawn_lines_ + 1));
    end += ";1H\x1b[?25h";
    write_all(end);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace sim
