#pragma once
// The yardstick of what a picture load can cost on this machine: a BMP loader
// written for one job only, the demo's pictures into the demo's canvas. It reads
// the file in one read, converts palettes through a table made once per picture,
// and draws in 32 x 32 tiles straight into the frame buffer with the rotation
// built in, so every pixel is a load, a conversion and a store. It keeps none of
// Gui_show_bmp's promises (no messages, only Windows 3 headers of pictures stored
// bottom row first, no clipping, a broken RLE stream draws what it has), which is
// why it is only a yardstick.
#include <cstdint>

namespace bench {

// Draws the picture in `path` at logical (0, 0) of `frame`, a 240 x 320 panel
// frame seen in rotation 3 (320 x 240), as Gui_show_bmp draws it there. Returns
// false for a file it does not take (it then may have drawn part of it).
bool Tiled_load(const char *path, uint16_t *frame);

}  // namespace bench
