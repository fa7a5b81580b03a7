// Draws one string with Gui_draw_text onto a canvas filled with a background
// colour and writes the canvas as the tests compare it: its logical pixels, row by
// row, each RGB565 as two bytes little-endian. Prints what the calls printed, then
// "width <n> ascent <n> descent <n> line_height <n>".
//
// Usage: text_canvas [--rotate R] [--background RGB565] [--fallback FONT]...
//                    OUT FONT FACE SIZE X Y COLOUR TEXT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/lcd_gui.h"
#include "text/gui_text.h"

int main(int argc, char **argv) {
    uint16_t rotate = 3;
    uint16_t background = 0xFFFF;
    std::vector<const char *> fallbacks;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string option = argv[i];
        if (option == "--rotate" && i + 1 < argc) {
            rotate = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else if (option == "--background" && i + 1 < argc) {
            background = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 16));
        } else if (option == "--fallback" && i + 1 < argc) {
            fallbacks.push_back(argv[++i]);
        } else {
            std::fprintf(stderr, "text_canvas: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (argc - i != 8) {
        std::fprintf(stderr, "usage: text_canvas [options] OUT FONT FACE SIZE X Y COLOUR TEXT\n");
        return 2;
    }
    std::vector<uint16_t> frame(std::size_t{Panel_width} * Panel_height);
    Image_Init(frame.data(), Panel_width, Panel_height, rotate);
    Gui_Clear(background);
    Gui_font *font = Gui_font_open_face(argv[i + 1], std::atoi(argv[i + 2]), std::atoi(argv[i + 3]));
    for (const char *path : fallbacks) {
        Gui_font_add_fallback(font, path);
    }
    const char *text = argv[i + 7];
    Gui_draw_text(std::atoi(argv[i + 4]), std::atoi(argv[i + 5]), text, font,
                  static_cast<uint16_t>(std::strtoul(argv[i + 6], nullptr, 16)));
    std::printf("width %d ascent %d descent %d line_height %d\n", Gui_text_width(text, font), Gui_font_ascent(font),
                Gui_font_descent(font), Gui_font_line_height(font));
    Gui_font_close(font);
    std::FILE *out = std::fopen(argv[i], "wb");
    if (out == nullptr) {
        return 2;
    }
    for (uint16_t y = 0; y < Image.height; ++y) {
        for (uint16_t x = 0; x < Image.width; ++x) {
            uint16_t px = 0, py = 0;
            Gui_panel_position(Image.rotate, x, y, px, py);
            const uint16_t c = From_canvas_order(frame[std::size_t{py} * Panel_width + px]);
            const unsigned char bytes[2] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)};
            std::fwrite(bytes, 1, 2, out);
        }
    }
    return std::fclose(out) == 0 ? 0 : 2;
}
