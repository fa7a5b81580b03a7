// The library's calls through namespace kv in a file that includes Xlib first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "board/kv_namespace.h"
#include "tests/kv_namespace_programs.h"

int Kv_program_x_first(uint16_t *frame) {
    kv::Image_Init(frame, kv::Panel_width, kv::Panel_height, 3);
    kv::Gui_Clear(0xFFFF);
    kv::Gui_draw_rectangle(10, 20, 200, 120, 0x001F, 1, kv::Fill_solid);
    kv::Gui_draw_line(0, 0, 319, 239, 0xF800, 2, kv::Style_solid);
    kv::Lgpio_export();
    kv::Lcd_Init();
    kv::Display(frame);
    Display *none = nullptr;  // Xlib's type, beside the panel's push
    XImage image{};
    return static_cast<int>(sizeof none) + (image.width == 0 ? 0 : 1);
}
