// The library's calls through namespace kv in a file that includes Xlib after.
#include "board/kv_namespace.h"
#include "tests/kv_namespace_programs.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int Kv_program_x_after(uint16_t *frame) {
    kv::Lcd_Set_speed(32'000'000);
    kv::Gui_draw_circle(160, 120, 40, 0x07E0, 1, kv::Fill_solid);
    kv::Display_changed(frame);
    Display *none = nullptr;
    (void)none;
    return kv::Lcd_Get_speed();
}
