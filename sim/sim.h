#pragma once
// The stand-in of the GPIO library as tests see it: the ordered record of every
// library call, the panel behind the lines and SPI device, faults and virtual time.
//
// The stand-in models one Raspberry Pi header reached as GPIO chip 0 or chip 4
// (both present unless a fault removes one), SPI devices 0.0 and 0.1 (their chip
// selects, GPIO 8 and 7, held by the kernel), I2C bus 1, and the panel wired to
// it: SPI device 0.0, reset GPIO 22, data/command GPIO 25, backlight GPIO 24. Its
// calls give lgpio 0.2.2's results over a Raspberry Pi OS kernel: one pool of
// 1,024 handles, lines claimed by reads, writes and PWM (open drain), claims the
// kernel refuses, active-low lines, PWM queues running on the stand-in's clock,
// SPI transfers up to spidev's 4,096-byte buffer. Lines that are not driven read
// low (the header's pull-downs); the backlight's open-drain line is pulled up by
// the module; a freed line keeps its level.
//
// Settings, read from the environment once at the first library call:
//   KVSIM_PNG          path of the PNG written after every frame ("{frame}" in it
//                      becomes the frame number, counted from 1)
//   KVSIM_PNG_ROTATE   0, 90, 180 or 270: the PNG turned clockwise by that much
//   KVSIM_FRAMES       N > 0: the process ends with status 0 after the Nth frame
//                      the program sends, whether or not it reached the panel
//                      (the trace names one that did not, and why)
//   KVSIM_SECONDS      T: the process ends with status 0 when the clock (pauses
//                      and wire time) reaches T seconds, the pause that reaches
//                      it waited only until then
//   KVSIM_VIRTUAL_TIME on (1, yes, true, on) or off (0, no, false, off): on,
//                      pauses take no wall time
//   KVSIM_TRACE        path of a text file receiving the call record, a line a
//                      call, "frame N" lines and the panel's start-up waits
//                      ("panel: ...") and an SPI clock above the controller's
//                      write limit, once a device; "-" writes it on standard error
//   KVSIM_USAGE        path of a text file receiving, at every pause, a line
//                      "pause N clock S frames F shown H rss_kb R fds D": the
//                      hash of what the panel shows (of its RGB565 values in
//                      memory order), the process's resident memory and open
//                      file descriptors
//   KVSIM_MISSING      comma-separated devices that are absent: gpiochip0,
//                      gpiochip4, spidev0.0, spidev0.1, i2c-1 (an SPI device
//                      absent frees its chip select line, GPIO 8 or 7)
//   KVSIM_VCD          path of a Value Change Dump of the panel's wires on the
//                      header (RST, DC, BL, CS, SCLK, MOSI) on the stand-in's
//                      clock, from the start (sim/vcd_file.h)
//   KVSIM_VCD_FRAMES   N: the VCD ends when N frames have been pushed (default 1)
// A value that cannot be used is named on standard error and ignored, and so is
// any other KVSIM_ name, with the nearest of these (sim/settings.h).
//   KVSIM_WINDOW       on: the live window (sim/watch.h), KVSIM_ZOOM times the
//                      panel's size (default 2)
//   KVSIM_TERM         a terminal device or a FIFO (anything else is refused):
//                      each frame drawn there in 24-bit colour
//   KVSIM_GIF          path of an animated GIF of the run
// With no KVSIM_ variable set at all, one line on standard error says how to
// watch the panel, and the window opens by itself when a display is named and
// standard output is a terminal (KVSIM_WINDOW=0 keeps it closed).
// A frame is a memory write that fills the panel's whole address window, whatever
// its size: a whole push, a partial one (Display_area, each rectangle of
// Display_changed), Lcd_Clear and Draw_Point's one pixel alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/panel_model.h"

namespace sim {

enum class Op {
    chip_open, claim_input, claim_output, gpio_read, gpio_write, spi_open, spi_write, i2c_open, tx_pwm, sleep,
    chip_close, gpio_free, get_mode, spi_close, i2c_close
};

// One library call: its numeric arguments in call order (integers held exactly),
// the bytes of an SPI write, and what it returned.
struct Call {
    Op op;
    std::vector<double> args;
    std::vector<uint8_t> bytes;
    int result = 0;
    bool data_line = false;  // SPI writes: the data/command line was high
    std::string note;        // what the library did by itself, e.g. a line it claimed
};

// One SPI write as the panel receives it: the data/command level and the bytes.
struct Transfer {
    bool data;
    std::vector<uint8_t> bytes;
    bool operator==(const Transfer &o) const { return data == o.data && bytes == o.bytes; }
};

// Back to power-on: every device present, no handle open, nothing claimed, the
// panel's memory black, the record empty and the clock at 0. Recording and
// virtual time keep their settings.
void reset();

// Keeps the call record in memory (off by default, so a long run does not grow).
void set_recording(bool on);
const std::vector<Call> &calls();
void clear_calls();

// The SPI writes of the record that sent bytes, with the level the data/command
// line had at each.
std::vector<Transfer> transfers();

// FNV-1a hash of `count` bytes: a short name for a transfer's or an image's content.
uint32_t fnv1a(const void *data, std::size_t count);

// One record entry as text, as the trace file holds it.
std::string describe(const Call &call);

// A VCD of the wires written at `path`, as KVSIM_VCD does, from now (its time is
// the clock's) until `frames` frames have been pushed, end_vcd() or reset();
// false when the file cannot be written.
bool start_vcd(const std::string &path, uint64_t frames);
void end_vcd();

// Fault injection: "gpiochip0", "gpiochip4", "spidev0.0", "spidev0.1" or "i2c-1"
// present or absent.
void set_device_present(const std::string &device, bool present);

// Pauses add to the clock without taking wall time.
void set_virtual_time(bool on);
// Seconds of pauses and of SPI traffic on the wire since reset.
double clock();

// The panel and what it shows now (RGB565, 240 x 320 row-major).
const Panel_model &panel();
bool backlight_lit();
std::vector<uint16_t> shown();
// Frames completed since reset.
uint64_t frames();

// Level the header line's wire has now (what the panel sees): an output's level
// or its PWM waveform on the clock, inverted when active low; the pull-up of an
// input; the level a freed line kept; low for a line never claimed.
int line_level(int gpio);

// Writes a 240 x 320 RGB565 panel image as an 8-bit RGB PNG, turned clockwise by
// `rotate` degrees (0, 90, 180, 270), as a whole file (sim/output_file.h): a viewer
// never sees half a picture. Returns false on failure, out of memory included.
bool write_png(const std::string &path, const std::vector<uint16_t> &panel_image, int rotate);

class Output_reports;
// The same, each reason of failure told only once for all the calls given the
// same `reports` (sim/output_file.h), as for the PNG of every frame.
bool write_png(const std::string &path, const std::vector<uint16_t> &panel_image, int rotate, Output_reports *reports);

// Reads an 8-bit RGB PNG back into RGB565 values. Returns false on failure.
bool read_png(const std::string &path, std::vector<uint16_t> &rgb565, int &width, int &height);

}  // namespace sim
