#pragma once
// Which module is on the stand-in's wires: a panel descriptor (built in by name,
// or a descriptor file) turned into the panel model's module, from the
// KVSIM_PANEL setting or, in tests, set directly.
#include <string>

#include "panels/descriptor.h"
#include "sim/panel/panel_model.h"

namespace sim {

// The module a descriptor describes: its controller's memory, the glass at the
// offset of orientation 00, its inversion, colour order and write clock limit.
Panel_module module_of(const Panel_descriptor &d);

// Wires the module `name_or_path` names and starts over from power-on (reset());
// false, with `error` saying why, when there is no such descriptor.
bool wire_panel(const std::string &name_or_path, std::string &error);

// The KVSIM_PANEL setting's module wired before the panel is built (an empty
// setting keeps the 2-inch module); true when one was wired.
bool wire_panel_setting(const std::string &setting);

}  // namespace sim
