#pragma once
// The panel drawn on a terminal in 24-bit colour with half-block characters: a
// character cell holds two pixel rows, the upper one as the glyph's colour and the
// lower one as the background. The picture is turned as the PNG is turned and
// shrunk by the smallest whole factor that fits the terminal, each drawn pixel the
// mean of a factor x factor block; every frame is redrawn in place from the top
// left corner. Nothing goes to the program's own standard output.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The factor by which a `width` x `height` picture shrinks to fit `columns` x
// `lines` character cells (one line kept free below it for the cursor).
int terminal_shrink(int width, int height, int columns, int lines);

class Panel_terminal {
public:
    Panel_terminal() = default;
    ~Panel_terminal() { close(); }
    Panel_terminal(const Panel_terminal &) = delete;
    Panel_terminal &operator=(const Panel_terminal &) = delete;

    // Opens the terminal device or a FIFO, without waiting for the FIFO's reader
    // and never creating or emptying a file. Anything else (a regular file, a
    // device that is not a terminal, a FIFO no process reads) is refused. False,
    // with one "kvsim:" line, when it cannot be drawn on.
    bool open(const std::string &path, int rotate);
    bool is_open() const { return fd_ >= 0; }

    // Draws a 240 x 320 RGB565 panel image.
    void show(const std::vector<uint16_t> &panel_image);

    // Leaves the last picture drawn: colours reset, the cursor shown again below it.
    void close();

private:
    bool write_all(const std::string &bytes);

    int fd_ = -1;
    int rotate_ = 0;
    std::string path_;
    int columns_ = 0, lines_ = 0;  // the terminal's size at the last drawing
    int drawn_lines_ = 0;
    std::vector<uint32_t> turned_;
    std::string out_;
};

}  // namespace sim
