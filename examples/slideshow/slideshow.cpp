// A slideshow on the 2-inch panel (or any of the family): every picture of a folder (PNG, JPEG, BMP or
// WebP, any size) in turn, in the order of their names, fitted to the landscape
// canvas on black and shown a few seconds each, for ever. Files that are no
// pictures are passed over with the picture module's message.
//
// Usage: slideshow [--panel NAME] [FOLDER [SECONDS]]   (the 2-inch module, the
// working folder and 3 seconds by default)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"
#include "picture/picture.h"

namespace {

namespace fs = std::filesystem;

// The regular files of the folder, by name; an unreadable folder gives none.
std::vector<fs::path> Files_of(const fs::path &folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error)) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char **argv) {
    // Each message reaches standard output as it is printed, also into a file or
    // a pipe, so a run that is killed keeps every line it printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The panel: the 2-inch module unless --panel names another.
    if (Lcd_Panel_option(argc, argv) != 0) {
        return 2;
    }
    const fs::path folder = argc > 1 ? argv[1] : ".";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    if (!(seconds > 0 && seconds < 86400)) {
        std::printf("slideshow: seconds %s not valid (more than 0, less than a day)\n", argv[2]);
        return 2;
    }
    std::vector<uint16_t> frame(std::size_t{Lcd_Panel_width()} * Lcd_Panel_height());
    Image_Init(frame.data(), Lcd_Panel_width(), Lcd_Panel_height(), 3);
    if (Lgpio_export() != 0) {
        return 1;  // no GPIO chip: the message says which
    }
    Lcd_Init();
    std::printf("slideshow of %s, %g s a picture (reads %s)\n", folder.c_str(), seconds, Picture_formats());
    for (;;) {
        int shown = 0;
        for (const fs::path &file : Files_of(folder)) {
            Gui_Clear(Colour::Black);
            if (Gui_show_picture(file.c_str(), 0, 0, Image.width, Image.height, Picture_fit) != 0) {
                continue;
            }
            Display(frame.data());
            delay(static_cast<uint32_t>(seconds * 1000));
            ++shown;
        }
        if (shown == 0) {
            std::printf("slideshow: no picture in %s\n", folder.c_str());
            return 1;
        }
    }
}
