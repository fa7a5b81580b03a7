#pragma once
// PNG files of the panel image: the PNG of every frame (KVSIM_PNG) and the tests'
// reading of them.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/lgpio/settings.h"

namespace sim {

// Writes a 240 x 320 RGB565 panel image as an 8-bit RGB PNG, turned clockwise by
// `rotate` degrees (0, 90, 180, 270), as a whole file (sim/lgpio/output_file.h): a viewer
// never sees half a picture. Returns false on failure, out of memory included.
bool write_png(const std::string &path, const std::vector<uint16_t> &panel_image, int rotate);

class Output_reports;
// The same, each reason of failure told only once for all the calls given the
// same `reports` (sim/lgpio/output_file.h), as for the PNG of every frame.
bool write_png(const std::string &path, const std::vector<uint16_t> &panel_image, int rotate, Output_reports *reports);

// Reads an 8-bit RGB PNG back into RGB565 values. Returns false on failure.
bool read_png(const std::string &path, std::vector<uint16_t> &rgb565, int &width, int &height);

class Listener;
// The PNG of every frame that KVSIM_PNG and KVSIM_PNG_ROTATE ask for, started as
// the double starts (hidden files that killed runs left beside it removed now):
// its listener, or null when none is asked for.
Listener *png_frames_start(const Settings &settings);

}  // namespace sim
