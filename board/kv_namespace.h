#pragma once
/// @file
/// The library's public calls in namespace kv, for a program that also includes
/// headers taking some of their names: Xlib's `Display` type is the name of the
/// panel driver's whole-frame push, so <X11/Xlib.h> and board/lcd_2inch.h do not
/// compile together. This header does not include board/lcd_2inch.h: it declares
/// the driver's calls afresh inside kv (each forwards to the call of the same
/// name, board/kv_namespace.cpp), and brings the canvas's, the fonts' and the
/// board layer's names, which collide with nothing of X11, into kv as they are.
/// Either header order with <X11/Xlib.h> compiles:
///
///     #include <X11/Xlib.h>
///     #include "board/kv_namespace.h"
///     ...
///     Display *x = XOpenDisplay(nullptr);   // Xlib's type
///     kv::Lcd_Init();
///     kv::Display(frame);                    // the panel's push
///
/// Each call behaves exactly as the one of the same name documented in
/// board/lcd_2inch.h, gui/lcd_gui.h and board/kv_lgpio.h. A call added to those
/// headers takes one line here (and, for the driver's, one in kv_namespace.cpp).
#include <cstdint>

#include "board/kv_lgpio.h"
#include "gui/lcd_gui.h"

namespace kv {

// The panel driver (board/lcd_2inch.h), declared again here, each with the
// documentation of the call it forwards to.
/// ::Lcd_transfer_bytes: the longest SPI transfer of the fast path, in bytes.
inline constexpr int Lcd_transfer_bytes = 4096;
/// @copydoc ::Lcd_Gpio_Init
void Lcd_Gpio_Init();
/// @copydoc ::Lcd_Init
void Lcd_Init();
/// @copydoc ::Set_Window
void Set_Window(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye);
/// @copydoc ::Set_Cursor
void Set_Cursor(uint16_t x, uint16_t y);
/// @copydoc ::Spi_write_word
void Spi_write_word(uint16_t word);
/// @copydoc ::Lcd_Clear
void Lcd_Clear(uint16_t colour);
/// @copydoc ::Display
void Display(const uint16_t *frame);
/// @copydoc ::Draw_Point
void Draw_Point(uint16_t x, uint16_t y, uint16_t colour);
/// @copydoc ::Display_area
void Display_area(const uint16_t *frame, uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye);
/// @copydoc ::Display_changed
void Display_changed(const uint16_t *frame);
/// @copydoc ::Lcd_Set_speed
void Lcd_Set_speed(int speed);
/// @copydoc ::Lcd_Get_speed
int Lcd_Get_speed();
/// @copydoc ::Lcd_Set_backlight
void Lcd_Set_backlight(int percent);
/// @copydoc ::Lcd_Select_panel
int Lcd_Select_panel(const char *name_or_path);
/// @copydoc ::Lcd_Panel_option
int Lcd_Panel_option(int &argc, char **argv);
/// @copydoc ::Lcd_Panel_width
uint16_t Lcd_Panel_width();
/// @copydoc ::Lcd_Panel_height
uint16_t Lcd_Panel_height();

// The board layer (board/kv_lgpio.h).
using ::delay;
using ::Gpio_handle;
using ::I2C_handle;
using ::LG_I2C_Init;
using ::LG_PWM;
using ::LG_SPI_Init;
using ::LG_SPI_Reopen;
using ::LG_SPI_wire_seconds;
using ::LG_SPI_write_bytes;
using ::LG_SPI_writebyte;
using ::Lgpio_export;
using ::Lgpio_read_pin;
using ::Lgpio_set_pinmode;
using ::Lgpio_write_pin;
using ::SPI_handle;

// The canvas and drawing (gui/lcd_gui.h) and the fonts.
using ::CN_Font24;
using ::CN_GB_24;
using ::CN_Glyph;
using ::Fill_outline;
using ::Fill_solid;
using ::Font24;
using ::Font24_Table;
using ::Gui_Area;
using ::Gui_Clear;
using ::Gui_draw_char;
using ::Gui_draw_circle;
using ::Gui_draw_line;
using ::Gui_draw_point;
using ::Gui_draw_rectangle;
using ::Gui_draw_str;
using ::Gui_draw_str_cn;
using ::Gui_Font;
using ::Gui_Image;
using ::Gui_line;
using ::Gui_panel_area;
using ::Gui_panel_position;
using ::Gui_report_exceed;
using ::Gui_set_pix;
using ::Gui_show_bmp;
using ::Image;
using ::Image_Init;
using ::No_background;
using ::Panel_height;
using ::Panel_width;
using ::Style_dotted;
using ::Style_solid;

}  // namespace kv
