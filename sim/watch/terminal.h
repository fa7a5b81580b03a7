#pragma once
// The panel drawn on a terminal in 24-bit colour with half-block characters: a
// character cell holds two pixel rows, the upper one as the glyph's colour and the
// lower one as the background. The picture is turned as the PNG is turned and
// shrunk by the smallest whole factor that fits the terminal, each drawn pixel the
// mean of a factor x factor block; every frame is redrawn in place from the top
// left corner. Nothing goes to the program's own standard output, and the panel is
// never held back by a terminal that stops reading (Ctrl-S): its frames are
// skipped until it reads again.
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
    // with one "kvsim:" line, when it cannot be drawn on or its buffers cannot be
    // had. Out of memory later, it says so in one line and draws no more.
    bool open(const std::string &path, int rotate);
    bool is_open() const { return fd_ >= 0; }

    // Draws a 240 x 320 RGB565 panel image. It never waits for the terminal: what
    // the terminal does not take at once is written at the next call (or flush()),
    // and a picture shown while an earlier one is still being written is skipped,
    // only the latest kept to be drawn when the terminal takes bytes again.
    void show(const std::vector<uint16_t> &panel_image);

    // Writes what the terminal takes now of the picture being drawn, then the
    // latest skipped one, or the last picture again when the terminal's size has
    // changed since it was drawn: called while the views wait, it redraws a resized
    // terminal at once, whichever process's terminal it is (a size asked of the
    // device, no SIGWINCH, which only the terminal's own processes get); never waits.
    void flush();

    // Leaves the last picture drawn: colours reset, the cursor shown again below it.
    // Waits at most a second or two for a terminal that does not read.
    void close();

private:
    // Writes out_ from sent_ on, as far as the terminal takes it now. True once
    // all of it is written; false while some is left or after a write error
    // (the terminal then closed, with a message).
    bool drain();
    // The picture's bytes into out_ (compose), then written as far as taken.
    void draw(const std::vector<uint16_t> &panel_image);
    void compose(const std::vector<uint16_t> &panel_image);
    void compose_turned();  // from turned_, at the terminal's size now
    // The terminal's size differs from that of the last drawing.
    bool resized() const;
    // Memory for the drawing could not be had: one line, and the terminal closed.
    void out_of_memory();

    int fd_ = -1;
    int rotate_ = 0;
    std::string path_;
    int columns_ = 0, lines_ = 0;  // the terminal's size at the last drawing
    int drawn_lines_ = 0;
    std::vector<uint32_t> turned_;
    std::string out_;          // the bytes of the picture being drawn
    std::size_t sent_ = 0;     // how many of them the terminal took
    std::vector<uint16_t> skipped_;  // the latest picture not drawn, when have_skipped_
    bool have_skipped_ = false;
};

}  // namespace sim
