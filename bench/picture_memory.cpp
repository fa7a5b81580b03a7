// Draws one picture with Gui_show_picture, fitted into the demo's 320 x 240 canvas,
// and ends: run under GNU time for the peak memory of that picture. With "-" in
// place of a path it draws nothing, for the process's own size.
// Usage: picture_memory PATH|-
#include <cstdio>
#include <cstring>
#include <vector>

#include "gui/lcd_gui.h"
#include "picture/picture.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture_memory PATH|-\n");
        return 2;
    }
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    Image_Init(frame.data(), Panel_width, Panel_height, 3);
    if (std::strcmp(argv[1], "-") == 0) {
        return 0;
    }
    return Gui_show_picture(argv[1], 0, 0, 320, 240, Picture_fit) == 0 ? 0 : 1;
}
