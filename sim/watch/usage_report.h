#pragma once
// The usage report (KVSIM_USAGE): at every pause of the program's, one line
// "pause N clock S frames F shown H rss_kb R fds D" with the hash of what the
// panel shows (of its RGB565 values in memory order), the process's resident
// memory and its open file descriptors.
#include "sim/lgpio/settings.h"

namespace sim {

class Listener;

/// The report KVSIM_USAGE asks for, opened as the double starts: its listener,
/// or null when none is asked for or it cannot be written.
Listener *usage_start(const Settings &settings);

}  // namespace sim
