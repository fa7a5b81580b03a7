#pragma once
// Driver of the 2-inch 240 x 320 panel (ST7789-family controller) on SPI0 CE0
// with reset on GPIO 22, data/command on GPIO 25 and the backlight on GPIO 24.
// The panel is addressed in its native portrait geometry: 240 columns, 320 rows.
#include <cstdint>

// Prints "Init gpio for lgpio\r", claims reset and data/command as outputs
// (both low), opens the SPI device at 8 MHz and starts the backlight PWM.
void Lcd_Gpio_Init();

// Lcd_Gpio_Init, a hardware reset, then the controller's initialisation sequence.
void Lcd_Init();

// Opens the address window columns xs .. xe - 1, rows ys .. ye - 1 (ends
// exclusive) and starts a memory write.
void Set_Window(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye);

// Opens a one-pixel window at (x, y) and starts a memory write.
void Set_Cursor(uint16_t x, uint16_t y);

// Sends one RGB565 word as data, high byte first, one transfer per byte.
void Spi_write_word(uint16_t word);

// Fills the whole panel with one RGB565 colour, directly on the panel.
void Lcd_Clear(uint16_t colour);

// Sends a whole 240 x 320 frame (canvas byte order) to the panel: one window,
// then one 480-byte transfer per row.
void Display(const uint16_t *frame);

// Draws one RGB565 pixel at panel column x, row y, directly on the panel.
void Draw_Point(uint16_t x, uint16_t y, uint16_t colour);
