#pragma once
// Gui_show_bmp run from tests: on a file, or on bytes written to a fresh file, with
// standard output captured.
#include <cstdint>
#include <string>
#include <vector>

struct Bmp_shown {
    int result = 0;
    std::string output;
    std::string path;   // the file shown
};

Bmp_shown Show_bmp_file(const std::string &path);

// Writes `bytes` to a new file in a directory of the test's own and shows it.
Bmp_shown Show_bmp(const std::vector<uint8_t> &bytes);

// The folder of the loader's test pictures in the source tree.
std::string Bmp_test_data(const std::string &name);

// The messages a good file prints before its pixels: the open line and the header
// line (and the palette line, when `palette` is not empty).
std::string Bmp_opening(const std::string &path, const std::string &header, const std::string &palette = "");
