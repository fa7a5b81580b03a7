#pragma once
/// @file
/// Driver of the 2-inch 240 x 320 panel (ST7789-family controller) on SPI0 CE0
/// with reset on GPIO 22, data/command on GPIO 25 and the backlight on GPIO 24,
/// and of the family of small SPI panels like it (Lcd_Select_panel), each
/// wired as its descriptor says. The panel is addressed in its native portrait
/// geometry: 240 columns, 320 rows for the 2-inch module, Panel's size for any.
/// Colours are RGB565 (red bits 15-11, green 10-5, blue 4-0), sent high byte first.
#include <cstdint>

#include "board/panel_geometry.h"

/// Selects the panel that Lcd_Init brings up and every later call drives, before
/// Lcd_Init: a built-in descriptor by name, or a descriptor file (docs/api.md).
/// The names: "st7789-240x320" (the 2-inch module, the default, selected until
/// this is called), "st7789-240x240", "st7789-135x240", "st7789-240x280",
/// "st7789-170x320", "st7789-172x320", "st7735s-128x160", "st7735s-80x160" and
/// "ili9341-240x320". Panel (board/panel_geometry.h) and the canvas, Display,
/// Display_area, Display_changed and Gui_panel_area then follow its size; the
/// glass's offsets in the controller's memory are applied by the driver alone.
/// Selected after Lcd_Init, the new panel's size and offsets hold at once; its
/// bring-up (lines, clock, initialisation sequence) waits for the next Lcd_Init.
/// @param name_or_path  a built-in name or the path of a descriptor file
/// @return 0 when selected; -1, with "ERR:panel %s: %s\r\n" naming it and why
///         (a file's error names its line), keeping the panel selected before
int Lcd_Select_panel(const char *name_or_path);

/// Takes "--panel NAME" (or "--panel=NAME") out of a program's arguments and
/// selects that panel (Lcd_Select_panel), for a program that lets its user name
/// the module: the remaining arguments close up, argc counting them. Without the
/// option nothing changes.
/// @param argc  the argument count, lessened by the option's words
/// @param argv  the arguments (argv[argc] stays null)
/// @return 0 when there is no option or the panel is selected; -1 when the
///         option has no name ("ERR:--panel needs a panel name or a descriptor
///         file\r\n") or the panel is refused (Lcd_Select_panel's message)
int Lcd_Panel_option(int &argc, char **argv);

/// The selected panel's width as the driver addresses it (its glass in its
/// native orientation): the canvas's width for Image_Init.
/// @return columns, 240 for the 2-inch module
uint16_t Lcd_Panel_width();

/// The selected panel's height as the driver addresses it.
/// @return rows, 320 for the 2-inch module
uint16_t Lcd_Panel_height();

/// Prints "Init gpio for lgpio\r\n", claims reset and data/command as outputs
/// (both low), opens the SPI device at 8 MHz and starts the backlight PWM (1000 Hz,
/// 90 % lit), on the lines and SPI device of the selected panel's wiring (a line
/// it lacks is left alone). Needs the GPIO chip open (Lgpio_export).
void Lcd_Gpio_Init();

/// Lcd_Gpio_Init, a hardware reset (three pauses of 100 ms; none without a reset
/// line), then the selected panel's initialisation sequence with its pauses, which
/// ends with the display on. Without Lcd_Select_panel: the 2-inch module.
void Lcd_Init();

/// Opens the address window columns xs .. xe - 1, rows ys .. ye - 1 (ends
/// exclusive) and starts a memory write. Like everything below that writes to
/// the panel directly, it makes the next Display_changed push the whole frame.
/// @param xs, ys  first column and row, panel pixels
/// @param xe, ye  column and row just past the window (up to Panel.width and
///                Panel.height: 240 and 320 on the 2-inch module)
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

/// Sends a whole frame (canvas byte order) to the panel: one window, then one
/// transfer per row (480 bytes each on the 2-inch module's 240 x 320).
/// @param frame  Panel.width x Panel.height pixels, panel pixel (X, Y) at element
///               Y * Panel.width + X, as the canvas stores them
void Display(const uint16_t *frame);

/// Draws one pixel directly on the panel.
/// @param x, y    panel column and row
/// @param colour  RGB565 colour
void Draw_Point(uint16_t x, uint16_t y, uint16_t colour);

// The fast path for a program of one's own: partial pushes, pushes of what
// changed, and a settable clock. The commands on this path go out in fewer
// transfers than the demo's (the command byte with the data/command line low,
// then all its parameters in one transfer with it high), and the pixel data in
// transfers of up to Lcd_transfer_bytes.

/// The longest SPI transfer the driver makes on the fast path: spidev's default
/// buffer on Raspberry Pi OS (a longer transfer fails there with -48).
inline constexpr int Lcd_transfer_bytes = 4096;

/// Sends the rectangle of `frame` (a whole frame of the panel in canvas byte order)
/// at panel columns xs .. xe - 1 and rows ys .. ye - 1 (ends exclusive, as
/// Set_Window) in one address window: 11 command bytes in 5 transfers, then the
/// pixels, 2 bytes each, in as few transfers of up to 4,096 bytes as they fill
/// (a rectangle narrower than the panel gathered row by row into a staging
/// buffer first). The whole 2-inch panel is 43 transfers, 153,611 bytes.
/// An empty rectangle (xs == xe or ys == ye) sends nothing. A rectangle
/// outside the panel (xs > xe, ys > ye, xe > Panel.width or ye > Panel.height) prints
/// "ERR:area out of panel! xs:%d ys:%d xe:%d ye:%d\r\n" and sends nothing; a
/// null frame prints "ERR:no frame to display!\r\n" and sends nothing. Called
/// before Lcd_Init it prints "ERR:SPI not open, call Lcd_Init first!\r\n" and
/// sends nothing.
/// @param frame   Panel.width x Panel.height pixels in canvas byte order, as for Display
/// @param xs, ys  first column and row, panel pixels
/// @param xe, ye  column and row just past the rectangle (up to Panel.width and Panel.height)
void Display_area(const uint16_t *frame, uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye);

/// Sends only what differs between `frame` (a whole frame of the panel in canvas
/// byte order) and what the panel was last sent, as a few rectangles through
/// Display_area's path: the rows that changed, each with the columns from its
/// first to its last changed pixel, gathered into one rectangle wherever the
/// pixels between them cost less than another address window. A frame equal to
/// what was sent sends nothing. The first call, and the first after Lcd_Init,
/// Lcd_Clear, Draw_Point, Display, Set_Window or Set_Cursor, sends the whole
/// frame. The copy of what was sent (153,600 bytes, enough for any panel of the
/// family) is allocated on first use
/// and kept; Display_area keeps it up to date. When it cannot be allocated the
/// call sends the whole frame and prints, once,
/// "Display_changed: no memory to keep what the panel shows, sending whole frames\r\n";
/// a later call tries again. A null frame prints "ERR:no frame to display!\r\n".
/// Called before Lcd_Init it prints "ERR:SPI not open, call Lcd_Init first!\r\n"
/// and sends nothing.
/// @param frame  Panel.width x Panel.height pixels in canvas byte order, as for Display
void Display_changed(const uint16_t *frame);

/// Closes the SPI device and opens it again at `speed` bit/s (in its SPI mode),
/// for the transfers that follow; the panel keeps what it shows. The controller
/// takes writes up to its descriptor's highest clock (62,500,000 bit/s for the
/// ST7789, 15,000,000 for the ST7735S, 10,000,000 for the ILI9341); the board's SPI driver rounds the speed
/// to one its clock divider gives. Lcd_Init opens the device at 8,000,000 bit/s
/// again. A speed of 0 or less prints "ERR:SPI speed %d bit/s is not
/// positive!\r\n" and changes nothing; called before Lcd_Init it prints
/// "ERR:SPI not open, call Lcd_Init first!\r\n". When the device cannot be
/// opened at `speed` it prints "ERR:SPI open at %d bit/s failed: %d\r\n" and
/// opens it again at the speed it had.
/// @param speed  SPI clock in bit/s, greater than 0
void Lcd_Set_speed(int speed);

/// The SPI clock the panel is driven at now.
/// @return the clock in bit/s, 0 before Lcd_Init
int Lcd_Get_speed();

/// Sets the backlight's brightness: the PWM duty cycle on its line, 0 (off) to
/// 100 percent; Lcd_Gpio_Init starts it at 90. The panel keeps what it shows
/// whatever the backlight. A duty outside 0 to 100 prints
/// "ERR:backlight %d%% is not 0 to 100!\r\n" and changes nothing.
/// @param percent  duty cycle in percent, 0 to 100
void Lcd_Set_backlight(int percent);
