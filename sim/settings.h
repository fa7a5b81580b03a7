#pragma once
// The stand-in's settings, taken from KVSIM_* environment variables (see sim/sim.h).
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Settings {
    std::string png_path;          // empty: no PNG
    int png_rotate = 0;            // clockwise degrees
    uint64_t exit_after_frames = 0;  // 0: never
    double exit_after_seconds = 0;   // 0: never
    bool virtual_time = false;
    std::string trace_path;        // empty: no trace file
    std::string usage_path;        // empty: no usage report
    std::vector<std::string> missing;  // absent devices
};

// Reads the environment; a value it cannot use is reported on standard error and
// left at its default.
Settings read_settings();

// `pattern` with every "{frame}" replaced by the frame number.
std::string frame_path(const std::string &pattern, uint64_t frame);

}  // namespace sim
