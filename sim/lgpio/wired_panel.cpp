// The module on the wires from its descriptor.
#include "sim/lgpio/wired_panel.h"

#include "sim/lgpio/double.h"

namespace sim {

Panel_module module_of(const Panel_descriptor &d) {
    Panel_module m;
    // There is no default case, so a controller added to the enum needs its own line here, or
    // m.chip keeps the value Panel_module starts with.
    switch (d.controller) {
    case Panel_controller::st7735s: m.chip = Panel_chip::st7735s; break;
    case Panel_controller::ili9341: m.chip = Panel_chip::ili9341; break;
    case Panel_controller::st7789: m.chip = Panel_chip::st7789; break;
    }
    const Panel_memory memory = Panel_memory_of(d.controller);
    m.memory_columns = memory.columns;
    m.memory_rows = memory.rows;
    m.glass_width = d.width;
    m.glass_height = d.height;
    m.glass_column = d.offsets[0].column;
    m.glass_row = d.offsets[0].row;
    m.needs_inversion = d.inversion;
    m.bgr_glass = d.bgr;
    m.write_clock_limit = d.max_clock;
    return m;
}

bool wire_panel(const std::string &name_or_path, std::string &error) {
    Panel_descriptor d;
    // A failed load returns before set_wired_module and reset(), so the module wired earlier
    // stays.
    if (!Panel_load(name_or_path.c_str(), d, error)) {
        return false;
    }
    // Set before reset(), so that the start from power-on finds the new module.
    set_wired_module(module_of(d));
    reset();
    return true;
}

bool wire_panel_setting(const std::string &setting) {
    Panel_descriptor d;
    std::string error;
    if (setting.empty() || !Panel_load(setting.c_str(), d, error)) {
        return false;  // the setting's reader has said why
    }
    // Unlike wire_panel, this does not call reset(), so it must run before the panel is built.
    set_wired_module(module_of(d));
    return true;
}

}  // namespace sim
