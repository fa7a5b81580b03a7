#pragma once
// The live window: what the panel shows, pixel for pixel as the PNG, scaled by a
// whole number and turned as the PNG is turned (SDL2; a build without it says so
// once and opens nothing).
#include <cstdint>
#include <memory>
#include <vector>

namespace sim {

class Panel_window {
public:
    Panel_window();
    ~Panel_window();
    Panel_window(const Panel_window &) = delete;
    Panel_window &operator=(const Panel_window &) = delete;

    // Opens the window (black, titled for `frame` 0). False, with one "kvsim:"
    // line, when this build has no SDL2 or no display can be reached.
    bool open(int zoom, int rotate);
    bool is_open() const;

    // Shows a 240 x 320 RGB565 panel image.
    void show(const std::vector<uint16_t> &panel_image);
    // The title names the program and the last frame completed.
    void set_frame(uint64_t frame);

    // Handles the events waiting, or those arriving within `seconds`. False once
    // the window was closed or Esc or q pressed: the run is to end.
    bool service(double seconds = 0);

    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
