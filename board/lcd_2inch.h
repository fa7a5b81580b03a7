#pragma once
/// @file
/// Driver of the 2-inch 240 x 320 panel (ST7789-family controller) on SPI0 CE0
/// with reset on GPIO 22, data/command on GPIO 25 and the backlight on GPIO 24.
/// The panel is addressed in its native portrait geometry: 240 columns, 320 rows.
/// Colours are RGB565 (red bits 15-11, green 10-5, blue 4-0), sent high byte first.
#include <cstdint>

/// Prints "Init gpio for lgpio\r\n", claims reset and data/command as outputs
/// (both low), opens the SPI device at 8 MHz and starts the backlight PWM. Needs
/// the GPIO chip open (Lgpio_export).
void Lcd_Gpio_Init();

/// Lcd_Gpio_Init, a hardware reset (three pauses of 100 ms), then the controller's
/// initialisation sequence, which ends with the display on.
void Lcd_Init();

/// Opens the address window columns xs .. xe - 1, rows ys .. ye - 1 (ends
/// exclusive) and starts a memory write.
/// @param xs, ys  first column and row, panel pixels
/// @param xe, ye  column and row just past the window (up to 240 and 320)
void Set_Window(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye);

/// Opens a one-pixel window at (x, y) and starts a memory write.
/// @param x, y  panel column and row
void Set_Cursor(uint16_t x, uint16_t y);

/// Sends one RGB565 word as data, high byte first, one transfer per byte.
/// @param word  the word sent
void Spi_write_word(uint16_t word);

/// Fills the whole panel with one colour, directly on the panel.
/// @param colour  RGB565 colour
void Lcd_Clear(uint16_t colour);

/// Sends a whole 240 x 320 frame (canvas byte order) to the panel: one window,
/// then one 480-byte transfer per row.
/// @param frame  240 x 320 pixels, panel pixel (X, Y) at element Y * 240 + X, as the
///               canvas stores them
void Display(const uint16_t *frame);

/// Draws one pixel directly on the panel.
/// @param x, y    panel column and row
/// @param colour  RGB565 colour
void Draw_Point(uint16_t x, uint16_t y, uint16_t colour);
