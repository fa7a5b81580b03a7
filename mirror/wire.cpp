// The panel's side of the mirror (mirror/wire.h).
#include "mirror/wire.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/kv_namespace.h"
#include "mirror/clocks.h"

namespace {
constexpr int Backlight_on = 90;  // percent, as Lcd_Gpio_Init starts it
constexpr std::size_t Frame_pixels = std::size_t{kv::Panel_width} * kv::Panel_height;
}  // namespace

void Mirror_wire::start(const Mirror_options &options, const Mirror_view &view) {
    options_ = options;
    view_ = view;
    // send() copies into this buffer without resizing it, so start() must come first; rows an
    // interlaced first frame skips stay zero.
    shown_.assign(Frame_pixels, 0);
    kv::Lcd_Init();
    kv::Lcd_Set_speed(options.speed);
}

void Mirror_wire::set_overlay(const std::string &text) { overlay_ = text; }

void Mirror_wire::send(const uint16_t *frame, bool interlaced) {
    if (interlaced) {
        for (uint32_t y = static_cast<uint32_t>(parity_); y < kv::Panel_height; y += 2) {
            std::memcpy(&shown_[std::size_t{y} * kv::Panel_width], frame + std::size_t{y} * kv::Panel_width,
                        kv::Panel_width * sizeof(uint16_t));
        }
        parity_ ^= 1;
        // Stays true even after both parities have gone out, as the two halves may come from
        // different frames; a whole frame clears it.
        incomplete_ = true;
    } else {
        std::memcpy(shown_.data(), frame, Frame_pixels * sizeof(uint16_t));
        incomplete_ = false;
    }
    // Drawn into the private copy after the rows are merged, so the caller's frame stays untouched
    // and fresh rows cannot cover the text.
    if (!overlay_.empty()) {
        // The canvas set over the frame by hand: Image_Init would print its size.
        kv::Image = {shown_.data(), static_cast<uint16_t>(view_.logical_width),
                     static_cast<uint16_t>(view_.logical_height), view_.rotate};
        const auto y = static_cast<uint16_t>(view_.logical_height - kv::Font24.height);
        kv::Gui_draw_str(0, y, overlay_.c_str(), &kv::Font24, 0xFFFF, 0x0000);
    }
    const double start = Mirror_now();
    const double wire_before = kv::LG_SPI_wire_seconds();
    const double cpu_before = Mirror_thread_cpu();
    kv::Display_changed(shown_.data());
    const double wire = kv::LG_SPI_wire_seconds() - wire_before;
    counts_.panel_cpu += Mirror_thread_cpu() - cpu_before;
    // An unchanged picture costs CPU time but counts as no frame.
    if (wire > 0) {
        ++counts_.frames;
        counts_.wire += wire;
        // Bits over eight: 0.01 s at 40000000 gives 50000 bytes.
        counts_.bytes += static_cast<uint64_t>(std::llround(wire * options_.speed / 8));
    }
    // The later limit wins: at 20 fps, 0.01 s of wire time waits 0.05 s from the start, 0.08 s
    // waits 0.08 s.
    next_send_ = std::max(start + wire, start + 1 / options_.fps);
}

void Mirror_wire::set_backlight(bool on) {
    if (on != backlight_) {
        kv::Lcd_Set_backlight(on ? Backlight_on : 0);
        backlight_ = on;
    }
}
