#pragma once
// How the library double tells its observers what happens on the panel's wires:
// one list of listeners, each handed the moment (the clock, the frames, the panel
// and its lines) with every event. The observers (the PNG of every frame, the
// usage report, the wires' VCD, what a person watches: sim/watch/) read nothing
// else of the double, so they depend on this header, the settings and the panel
// alone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/lgpio/settings.h"
#include "sim/panel/panel_model.h"

namespace sim {

/// The double as an observer sees it at an event.
struct Moment {
    double clock;      ///< seconds of pauses and of SPI traffic on the wire since reset
    uint64_t frames;   ///< frames completed since reset
    const Panel_model &panel;
    bool backlight_lit;  ///< the backlight's line lets the module light it
    /// Levels on the header's wires: reset (GPIO 22), data/command (GPIO 25), backlight (GPIO 24).
    int reset_line, data_command_line, backlight_line;

    /// What the panel shows now (RGB565, 240 x 320 row-major), into `out`.
    void shown(std::vector<uint16_t> &out) const { panel.shown(backlight_lit, out); }
};

/// A PWM request on the backlight's line; frequency 0 stops PWM.
struct Pwm_request {
    double frequency;     ///< Hz
    double duty_percent;
    int offset_us;
    int cycles;  ///< 0: for ever
};

/// An SPI transfer on the panel's chip select (SPI device 0.0).
struct Wire_transfer {
    double start;  ///< the clock, in seconds, when its first bit went out
    int baud;      ///< the device's clock, in Hz
    int mode;      ///< SPI mode 0 to 3
    const uint8_t *bytes;
    std::size_t count;
    bool received;  ///< the panel took the bytes (modes 0 and 3); else it saw noise
};

/// One observer of the double. Every event has an empty default; the moment is
/// the one after the event, and an event may end the process (a view closed).
class Listener {
public:
    virtual ~Listener() = default;

    /// The reset, data/command or backlight wire may have changed level.
    virtual void wires(const Moment &) {}
    /// A PWM request starts on the backlight's line at `start` seconds of the clock.
    virtual void backlight_pwm(const Moment &, double /*start*/, const Pwm_request &) {}
    /// The panel's SPI device opened at `baud` Hz in SPI mode `mode`.
    virtual void spi_opened(const Moment &, int /*baud*/, int /*mode*/) {}
    /// Bytes went out on the panel's chip select (after the panel took them).
    virtual void transfer(const Moment &, const Wire_transfer &) {}
    /// A line or the backlight's PWM changed: what the panel shows may have changed.
    virtual void lines(const Moment &) {}
    /// A frame was completed (`Moment::frames` counts it).
    virtual void frame(const Moment &) {}
    /// The clock ran on, in a pause of the program's (`program_pause`) or in a wait
    /// inside the library; a run limit of seconds is checked after this.
    virtual void clock_ran(const Moment &, bool /*program_pause*/) {}
    /// The wall-time part of a pause of `seconds`, already added to the clock. True
    /// when the listener took the wait (or, in virtual time, the lack of one); when
    /// none does, the double sleeps in wall time itself.
    virtual bool wait(const Moment &, double /*seconds*/, bool /*virtual_time*/) { return false; }
    /// Back to power-on: the clock restarts at 0.
    virtual void reset() {}
    /// The run ends now, as the settings ask.
    virtual void end(const Moment &) {}

    /// True for a view that shows each change of the backlight's PWM when it
    /// happens: a pause then stops at each of them.
    virtual bool follows_backlight() const { return false; }
};

/// Adds `listener` at the end of the list; the list's order is the order each
/// event reaches them. Adding one already there does nothing.
void add_listener(Listener &listener);
/// Takes `listener` off the list; one not on it is ignored.
void remove_listener(Listener &listener);
/// Hands `listener` the moment as a wires() event, e.g. when it starts late.
void tell_wires(Listener &listener);

/// The observers the settings ask for, added to the list when the double starts
/// (at the first library call, after the trace opened). The stand-in as a whole
/// defines it (sim/stand_in.cpp), which is where the double meets sim/watch/.
void start_observers(const Settings &settings);

}  // namespace sim
