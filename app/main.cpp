// The demo: brings the canvas and the panel up, then shows the scene and the
// picture in turn, three seconds each, for ever.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "app/demo.h"
#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"

namespace {

constexpr uint32_t Pause_ms = 3000;
constexpr std::size_t Frame_pixels = std::size_t{Panel_width} * Panel_height;

}  // namespace

int main() {
    // Each message reaches standard output as it is printed, also through a pipe
    // or a service's journal.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The frame buffer lives as long as the process: the canvas draws into it
    // and every push sends it.
    std::unique_ptr<uint16_t[]> frame(new (std::nothrow) uint16_t[Frame_pixels]);
    if (!frame) {
        std::printf("cannot obtain the frame buffer (%zu bytes)\r\n", Frame_pixels * sizeof(uint16_t));
        return 1;
    }
    Image_Init(frame.get(), Panel_width, Panel_height, 3);
    Lgpio_export();
    Lcd_Init();

    for (;;) {
        Gui_Clear(Colour::White);
        Demo_scene();
        Display(frame.get());
        delay(Pause_ms);
        Demo_picture();
        Display(frame.get());
        delay(Pause_ms);
    }
}
