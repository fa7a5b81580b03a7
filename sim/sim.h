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
//   KVSIM_FRAMES       N > 0: the process ends with status 0 after frame N
//   KVSIM_SECONDS      T: the process ends with status 0 at the first pause that
//                      brings the clock (pauses and wire time) to T seconds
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
//                      clock, from the start (sim/watch/vcd_file.h)
//   KVSIM_VCD_FRAMES   N: the VCD ends when N frames have been pushed (default 1)
// A value that cannot be used is named on standard error and ignored, and so is
// any other KVSIM_ name, with the nearest of these (sim/lgpio/settings.h).
//   KVSIM_WINDOW       on: the live window (sim/watch/watch.h), KVSIM_ZOOM times the
//                      panel's size (default 2)
//   KVSIM_TERM         a terminal device or a FIFO (anything else is refused):
//                      each frame drawn there in 24-bit colour
//   KVSIM_GIF          path of an animated GIF of the run
// A frame is a memory write that fills the panel's whole address window, whatever
// its size: a whole push, a partial one (Display_area, each rectangle of
// Display_changed), Lcd_Clear and Draw_Point's one pixel alike.
#include "sim/lgpio/double.h"
#include "sim/watch/png_file.h"
#include "sim/watch/vcd_file.h"
