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
// Settings, read from the environment once at the first library call (the table
// Setting_table in sim/lgpio/setting_table.h, which a test holds this list to):
//   KVSIM_PNG           path of the PNG written after every frame ("{frame}" in it: the frame number, from 1)
//   KVSIM_PNG_ROTATE    the older name of KVSIM_VIEW_ROTATE, which wins when both are set
//   KVSIM_VIEW_ROTATE   every view (PNG, window, terminal, GIF) turned clockwise by that much: upright for canvas rotation 3 at 90
//   KVSIM_FRAMES        the process ends with status 0 after the Nth frame sent, reaching the panel or not
//   KVSIM_SECONDS       the process ends with status 0 when the clock reaches T s, the last pause cut there
//   KVSIM_VIRTUAL_TIME  on: pauses take no wall time
//   KVSIM_TRACE         path of a text file receiving the call record, a line a call ("-": standard error)
//   KVSIM_USAGE         path of a report, a line at every pause: clock, frames, picture hash, memory, open files
//   KVSIM_MISSING       devices that are absent: gpiochip0, gpiochip4, spidev0.0, spidev0.1 (one chip select: GPIO 7 free), spidev0.1-node (chip select 1 still spi0's: GPIO 7 held), i2c-1
//   KVSIM_VCD           path of a Value Change Dump of the panel's wires on the stand-in's clock
//   KVSIM_VCD_FRAMES    the VCD ends when N frames have been pushed (default 1)
//   KVSIM_WINDOW        on: the live window
//   KVSIM_ZOOM          the window's pixels per panel pixel (default 2)
//   KVSIM_TERM          a terminal device or a FIFO (nothing else): each frame drawn there in 24-bit colour
//   KVSIM_GIF           path of an animated GIF of the run
//   KVSIM_BUTTONS       buttons on header lines, e.g. 21,20,16:high (to ground, pulled up; :high to 3.3 V)
//   KVSIM_I2C           I2C devices, e.g. 1:0x68=rtc.bin (bus:address=file of its registers; writes kept for the run)
//   KVSIM_SERIAL        serial ports, e.g. /dev/ttyS0=pty (a pseudo-terminal, named at the open) or /dev/ttyS0=FILE
//   KVSIM_SPI1_REPLY    file whose bytes SPI device 0.1 answers transfers with, in turn (a touch controller's)
//   KVSIM_KEYS          keys of the window pressing button lines, e.g. space=21,a=20,left=5
//   KVSIM_SCENARIO      file of steps run on the clock (press, release, wait, expect, exit): status 3 when one fails
//   KVSIM_PANEL         the module on the wires: a built-in panel name (st7789-240x320, the default) or a descriptor file
// A value that cannot be used is named on standard error and ignored, and so is
// any other KVSIM_ name, with the nearest of these. The trace also holds "frame N"
// lines, the panel's start-up waits ("panel: ...") and an SPI clock above the
// controller's write limit, once a device; the usage report's lines are
// "pause N clock S frames F shown H rss_kb R fds D" (sim/watch/usage_report.h); an
// SPI device absent frees its chip select line, GPIO 8 or 7; the VCD's wires are
// in sim/watch/vcd_file.h, the views in sim/watch/watch.h. A frame that does not
// reach the panel is named in the trace, with why. With no KVSIM_ variable set at
// all, one line on standard error says how to watch the panel, and the window
// opens by itself when a display is named and standard output is a terminal
// (KVSIM_WINDOW=0 keeps it closed).
// A frame is a memory write that fills the panel's whole address window, whatever
// its size: a whole push, a partial one (Display_area, each rectangle of
// Display_changed), Lcd_Clear and Draw_Point's one pixel alike.
#include "sim/lgpio/double.h"
#include "sim/lgpio/wired_panel.h"
#include "sim/watch/png_file.h"
#include "sim/watch/vcd_file.h"
