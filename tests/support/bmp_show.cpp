/*
 * Runs Gui_show_bmp on a file and gathers its result, path and captured standard output; a byte
 * vector is first written to a temporary file, takes the same route and is then removed.
 */
#include "tests/support/bmp_show.h"

#include "gui/lcd_gui.h"
#include "tests/support/bmp_writer.h"
#include "tests/support/capture.h"
#include "tests/support/temporary_folder.h"

Bmp_shown Show_bmp_file(const std::string &path) {
    Bmp_shown shown;
    shown.path = path;
    shown.output = capture_stdout([&] { shown.result = Gui_show_bmp(path.c_str()); });
    return shown;
}

Bmp_shown Show_bmp(const std::vector<uint8_t> &bytes) {
    // Folder and counter outlive the call, so each picture gets a fresh name: picture-0.bmp, then
    // picture-1.bmp.
    static const Temporary_folder directory;
    static int count = 0;
    const std::string path = directory / ("picture-" + std::to_string(count++) + ".bmp");
    EXPECT_TRUE(Bmp_write_file(path, bytes)) << path;
    Bmp_shown shown = Show_bmp_file(path);
    std::remove(path.c_str());
    return shown;
}

std::string Bmp_test_data(const std::string &name) { return std::string(KV_SOURCE_DIR) + "/tests/data/bmp/" + name; }

std::string Bmp_opening(const std::string &path, const std::string &header, const std::string &palette) {
    return "open file " + path + " sucess\r\n" + header + palette;
}
