#pragma once
// The panel's side of the mirror: frames pushed through Display_changed (only
// what changed goes on the wire) at the clock asked for, no faster than the
// frame-rate cap nor than the wire carries them, whole or, interlaced, one set of
// alternate rows; the on-panel overlay; the backlight; and the counts --stats
// reports.
#include <cstdint>
#include <string>
#include <vector>

#include "mirror/options.h"
#include "mirror/view.h"

struct Mirror_counts {
    uint64_t frames = 0;   // frames that sent anything
    uint64_t bytes = 0;    // bytes on the wire
    double wire = 0;       // seconds on the wire
    double panel_cpu = 0;  // CPU seconds in the panel's calls
};

class Mirror_wire {
public:
    // Brings the panel up (Lcd_Init) at the clock of the options.
    void start(const Mirror_options &options, const Mirror_view &view);
    // Sends `frame` (240 x 320, canvas byte order): whole, or only the rows of one
    // parity (alternating from call to call), the others keeping what they showed.
    void send(const uint16_t *frame, bool interlaced);
    // Whether an interlaced frame left rows of an older one on the panel.
    bool incomplete() const { return incomplete_; }
    // When the wire can take the next frame (Mirror_now's clock): the last frame's
    // wire time after its start, and the frame-rate cap. On a board the push itself
    // lasts that long; on the stand-in it returns at once, and the wait keeps the
    // board's pace.
    double next_send() const { return next_send_; }
    // The overlay's text, drawn over every frame from the next send on.
    void set_overlay(const std::string &text);
    void set_backlight(bool on);
    bool backlight() const { return backlight_; }
    const Mirror_counts &counts() const { return counts_; }

private:
    Mirror_options options_;
    Mirror_view view_;
    std::vector<uint16_t> shown_;
    bool incomplete_ = false;
    int parity_ = 0;
    double next_send_ = 0;
    std::string overlay_;
    bool backlight_ = true;
    Mirror_counts counts_;
};
