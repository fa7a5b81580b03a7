#pragma once
// The per-pixel reference of Gui_show_bmp (see bmp_reference.cpp).
#include <cstdint>

// Gui_show_bmp with the loader's front end and a drawing of its own that writes
// every pixel by Gui_set_pix in the file's order: the same messages, result and
// canvas.
int Bmp_reference_show(const char *path);

// Bmp_show_file's meaning in the same way: the picture in `fd`, a regular file of
// `file_size` bytes.
int Bmp_reference_show_file(int fd, uint64_t file_size);
