#pragma once
// The live window: what the panel shows, pixel for pixel as the PNG, scaled by a
// whole number and turned as the PNG is turned (SDL2; a build without it says so
// once and opens nothing). + and - (or the wheel) change the zoom, never past the
// largest that fits the screen, a resized window shows the panel at the largest
// whole zoom that fits it, and s writes a screenshot PNG.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

/// The frames an image shown holds: the last frame completed and, when the
/// panel has taken pixels of the next one since, that one's too (drawn over it).
struct Frames_shown {
    uint64_t frame = 0;
    bool next_begun = false;
};

class Panel_window {
public:
    Panel_window();
    ~Panel_window();
    Panel_window(const Panel_window &) = delete;
    Panel_window &operator=(const Panel_window &) = delete;

    // Opens the window (black, titled for `frame` 0), at `zoom` or the largest
    // zoom that fits the screen when that is smaller (with one "kvsim:" line).
    // False, with one "kvsim:" line (none when quiet), when this build has no SDL2
    // or no display can be reached; a window the display refuses is asked for
    // again a few times first.
    bool open(int zoom, int rotate);
    // Before open(): no line when no window opens (a window the user did not ask for).
    void set_quiet(bool quiet);
    // Where s writes its screenshot-N.png (N the frame shown, "N+M" when frame M
    // was being drawn over it); empty: the working folder.
    void set_shot_folder(const std::string &folder);
    bool is_open() const;

    // Shows a 240 x 320 RGB565 panel image, which holds the frames `held`.
    void show(const std::vector<uint16_t> &panel_image, Frames_shown held = {});
    // The title names the program running (and "kavrendol"), the last frame
    // completed, the stand-in's `clock` at it (seconds) and the frames a second
    // on the clock of the last few.
    void set_frame(uint64_t frame, double clock);

    // Handles the events waiting, or those arriving within `seconds`. False once
    // the window was closed or Esc or q pressed: the run is to end.
    bool service(double seconds = 0);

    void close();

private:
    void draw();                  // the turned picture zoomed into the window
    bool set_zoom(int zoom);      // the zoom's pixels had: true when it changed
    int largest_zoom(int display) const;  // the largest zoom whose window fits that screen
    void fit(int width, int height);  // the window resized to width x height
    void zoom_by(int step);
    void screenshot();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
