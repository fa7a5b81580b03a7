// The panel driver's calls in namespace kv (board/kv_namespace.h): each forwards
// to the call of the same name. The two headers are included together only here,
// where no X11 header is.
#include "board/kv_namespace.h"

#include <type_traits>

#include "board/lcd_2inch.h"

// The header writes out its own 4096 instead of taking the driver's constant, so a change to
// either one alone stops the build here.
static_assert(kv::Lcd_transfer_bytes == ::Lcd_transfer_bytes, "one transfer limit");

// The leading :: is needed in each of these bodies: inside a member of kv the bare name finds kv's
// own function first, and the call would recurse into itself.
void kv::Lcd_Gpio_Init() { ::Lcd_Gpio_Init(); }
void kv::Lcd_Init() { ::Lcd_Init(); }
void kv::Set_Window(uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye) { ::Set_Window(xs, ys, xe, ye); }
void kv::Set_Cursor(uint16_t x, uint16_t y) { ::Set_Cursor(x, y); }
void kv::Spi_write_word(uint16_t word) { ::Spi_write_word(word); }
void kv::Lcd_Clear(uint16_t colour) { ::Lcd_Clear(colour); }
void kv::Display(const uint16_t *frame) { ::Display(frame); }
void kv::Draw_Point(uint16_t x, uint16_t y, uint16_t colour) { ::Draw_Point(x, y, colour); }
void kv::Display_area(const uint16_t *frame, uint16_t xs, uint16_t ys, uint16_t xe, uint16_t ye) { ::Display_area(frame, xs, ys, xe, ye); }
void kv::Display_changed(const uint16_t *frame) { ::Display_changed(frame); }
void kv::Lcd_Set_speed(int speed) { ::Lcd_Set_speed(speed); }
int kv::Lcd_Get_speed() { return ::Lcd_Get_speed(); }
void kv::Lcd_Set_backlight(int percent) { ::Lcd_Set_backlight(percent); }
int kv::Lcd_Select_panel(const char *name_or_path) { return ::Lcd_Select_panel(name_or_path); }
// argc goes through by reference, so the caller sees the option removed: with four words, "prog
// --panel NAME file", argc comes back as 2 and argv[1] is "file".
int kv::Lcd_Panel_option(int &argc, char **argv) { return ::Lcd_Panel_option(argc, argv); }
uint16_t kv::Lcd_Panel_width() { return ::Lcd_Panel_width(); }
uint16_t kv::Lcd_Panel_height() { return ::Lcd_Panel_height(); }

// Each declaration of kv has the very type of the call it forwards to.
template <class Ours, class Theirs>
constexpr bool Same_type(Ours &, Theirs &) { return std::is_same_v<Ours, Theirs>; }
// The forwarding bodies alone would accept differing integer types through implicit conversion: an
// int parameter here would let 65537 reach a uint16_t as 1. Functions bind to the references
// without decaying to pointers, so return and parameter types are compared exactly.
static_assert(Same_type(kv::Lcd_Gpio_Init, ::Lcd_Gpio_Init));
static_assert(Same_type(kv::Lcd_Init, ::Lcd_Init));
static_assert(Same_type(kv::Set_Window, ::Set_Window));
static_assert(Same_type(kv::Set_Cursor, ::Set_Cursor));
static_assert(Same_type(kv::Spi_write_word, ::Spi_write_word));
static_assert(Same_type(kv::Lcd_Clear, ::Lcd_Clear));
static_assert(Same_type(kv::Display, ::Display));
static_assert(Same_type(kv::Draw_Point, ::Draw_Point));
static_assert(Same_type(kv::Display_area, ::Display_area));
static_assert(Same_type(kv::Display_changed, ::Display_changed));
static_assert(Same_type(kv::Lcd_Set_speed, ::Lcd_Set_speed));
static_assert(Same_type(kv::Lcd_Get_speed, ::Lcd_Get_speed));
static_assert(Same_type(kv::Lcd_Set_backlight, ::Lcd_Set_backlight));
static_assert(Same_type(kv::Lcd_Select_panel, ::Lcd_Select_panel));
// This also guards the reference: with a by-value argc the forwarder would still compile, but the
// caller's count would never shrink.
static_assert(Same_type(kv::Lcd_Panel_option, ::Lcd_Panel_option));
static_assert(Same_type(kv::Lcd_Panel_width, ::Lcd_Panel_width));
// The return type counts too: narrowed to uint8_t, a height of 320 would come back as 64.
static_assert(Same_type(kv::Lcd_Panel_height, ::Lcd_Panel_height));
