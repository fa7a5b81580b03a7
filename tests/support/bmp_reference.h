#pragma once
// The per-pixel reference of Gui_show_bmp (see bmp_reference.cpp).

// Gui_show_bmp's meaning with every pixel written by Gui_set_pix in the file's
// order: the same messages, result and canvas.
int Bmp_reference_show(const char *path);
