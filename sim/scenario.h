#pragma once
// A scenario (KVSIM_SCENARIO): a program's own test on the stand-in, one step a
// line, run on the stand-in's clock:
//   at T press N | at T release N      a button of KVSIM_BUTTONS at T s from the start
//   at T set i2c BUS ADDR REG BYTE     a register of a KVSIM_I2C device
//   wait frame N                       until the Nth frame is completed
//   wait text STRING                   until a line the program prints contains STRING
//   expect png FILE [LEVELS]           the panel shows FILE, each channel within LEVELS (0-255)
//   exit                               the run ends: status 0
// `#` starts a comment. Steps run in order; the run ends at `exit` or when the
// program ends, with status 0 when every step held, else status 3 and one line
// naming the first step that failed and why. A step that cannot be read stops
// the run before it starts (status 2), naming its line.
#include <string>
#include <vector>

#include "sim/lgpio/settings.h"

namespace sim {

/// One step of a scenario, as read from its line.
struct Scenario_step {
    enum class Kind { press, release, set_i2c, wait_frame, wait_text, expect_png, exit } kind;
    int line = 0;        ///< its line in the file, from 1
    std::string text;    ///< the line as written, for messages
    double at = 0;       ///< press, release, set_i2c: seconds from the start
    int number = 0;      ///< press, release: the button's line; wait_frame: the frame
    int bus = 0, address = 0, reg = 0, byte = 0;  ///< set_i2c
    std::string string;  ///< wait_text: the text; expect_png: the file
    int levels = 0;      ///< expect_png: the tolerance per channel
};

/// Reads a scenario's text: its steps, or, for the first line that cannot be
/// read, an empty list and `error` ("line N: why").
std::vector<Scenario_step> read_scenario(const std::string &text, std::string &error);

/// Starts the scenario the settings name: read before the run starts (one that
/// cannot be read ends the process with status 2), then run as the clock goes.
void scenario_start(const Settings &settings);

}  // namespace sim
