#pragma once
// What the mirror shows: a source of pictures (an X display, a framebuffer) that
// keeps a copy of what it last saw as 8-bit red, green and blue, and tells which
// parts of it changed since the capture before.
#include <cstdint>
#include <string>
#include <vector>

// A rectangle of source pixels: columns x .. x + w - 1, rows y .. y + h - 1.
struct Mirror_rect {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t w = 0;
    uint32_t h = 0;
    uint32_t right() const { return x + w; }
    uint32_t bottom() const { return y + h; }
    bool empty() const { return w == 0 || h == 0; }
};

// The smallest rectangle holding both (an empty one adds nothing).
Mirror_rect Mirror_union(const Mirror_rect &a, const Mirror_rect &b);
// The part of `a` inside `b` (empty when they do not meet).
Mirror_rect Mirror_intersection(const Mirror_rect &a, const Mirror_rect &b);
// True when `inner` lies wholly inside `outer` (an empty `inner` always does).
bool Mirror_contains(const Mirror_rect &outer, const Mirror_rect &inner);

// What a capture found.
enum class Capture_result {
    unchanged,  // nothing changed
    changed,    // the rectangles given changed; the copy is one whole picture of the source
    gone,       // the source went away (message in `why`)
};

class Mirror_source {
public:
    virtual ~Mirror_source() = default;
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // The copy: width() x height() pixels of 3 bytes, red, green, blue, rows of
    // width() * 3 bytes, top row first.
    const uint8_t *rgb() const { return rgb_.data(); }
    // The descriptor that becomes readable when the source has news (an X
    // connection), or -1 for a source read at each tick (a framebuffer).
    virtual int descriptor() const = 0;
    // Reads what the descriptor brought; true when something changed since the
    // last capture (a source without a descriptor: always true).
    virtual bool has_changes() = 0;
    // Brings the copy up to date with one whole picture of the source and appends
    // the rectangles that changed to `changed` (the first capture: the whole).
    virtual Capture_result capture(std::vector<Mirror_rect> &changed) = 0;
    // What the source is, for messages: "the X display :1", "the framebuffer /dev/fb0".
    const std::string &name() const { return name_; }
    // Why the source went away or could not be opened.
    const std::string &why() const { return why_; }

protected:
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<uint8_t> rgb_;
    std::string name_;
    std::string why_;
};
