// The built-in descriptors: the 2-inch module and the glass sizes of the family,
// each with the offsets and initialisation sequence its controller's datasheet
// and its makers give.
#include <algorithm>
#include <initializer_list>

#include "panels/commands.h"
#include "panels/descriptor.h"

namespace {

// ST7789 registers the sequences set beyond the shared commands.
namespace St7789 {
constexpr uint8_t PORCTRL = 0xB2, GCTRL = 0xB7, VCOMS = 0xBB, LCMCTRL = 0xC0, VDVVRHEN = 0xC2, VRHS = 0xC3,
                  VDVS = 0xC4, FRCTRL2 = 0xC6, PWCTRL1 = 0xD0, PVGAMCTRL = 0xE0, NVGAMCTRL = 0xE1;
}
// ST7735S registers.
namespace St7735s {
constexpr uint8_t FRMCTR1 = 0xB1, FRMCTR2 = 0xB2, FRMCTR3 = 0xB3, INVCTR = 0xB4, PWCTR1 = 0xC0, PWCTR2 = 0xC1,
                  PWCTR3 = 0xC2, PWCTR4 = 0xC3, PWCTR5 = 0xC4, VMCTR1 = 0xC5, GMCTRP1 = 0xE0, GMCTRN1 = 0xE1;
}
// ILI9341 registers.
namespace Ili9341 {
constexpr uint8_t FRMCTR1 = 0xB1, DFUNCTR = 0xB6, PWCTR1 = 0xC0, PWCTR2 = 0xC1, VMCTR1 = 0xC5, VMCTR2 = 0xC7,
                  GAMSET = 0x26, PGAMCTRL = 0xE0, NGAMCTRL = 0xE1;
}

// One entry of a sequence as it is written below.
struct Entry {
    uint8_t command;
    std::vector<uint8_t> params;
};

Entry Pause(uint8_t ms) { return {Panel_pause, {ms}}; }

std::vector<uint8_t> Sequence(std::initializer_list<Entry> entries) {
    std::vector<uint8_t> bytes;
    for (const Entry &e : entries) {
        bytes.push_back(e.command);
        bytes.push_back(static_cast<uint8_t>(e.params.size()));
        bytes.insert(bytes.end(), e.params.begin(), e.params.end());
    }
    return bytes;
}

// The 2-inch module as it has always been brought up: no pauses (the reset's
// three pauses are the driver's), inversion on twice, sleep out just before
// display on. Its bytes on the wire stay as they are.
std::vector<uint8_t> Two_inch_sequence() {
    using namespace St7789;
    return Sequence({
        {Dcs::MADCTL, {0x00}},
        {Dcs::COLMOD, {0x05}},
        {Dcs::INVON, {}},
        {Dcs::CASET, {0x00, 0x00, 0x01, 0x3F}},
        {Dcs::RASET, {0x00, 0x00, 0x00, 0xEF}},
        {PORCTRL, {0x0C, 0x0C, 0x00, 0x33, 0x33}},
        {GCTRL, {0x35}},
        {VCOMS, {0x1F}},
        {LCMCTRL, {0x2C}},
        {VDVVRHEN, {0x01}},
        {VRHS, {0x12}},
        {VDVS, {0x20}},
        {FRCTRL2, {0x0F}},
        {PWCTRL1, {0xA4, 0xA1}},
        {PVGAMCTRL, {0xD0, 0x08, 0x11, 0x08, 0x0C, 0x15, 0x39, 0x33, 0x50, 0x36, 0x13, 0x14, 0x29, 0x2D}},
        {NVGAMCTRL, {0xD0, 0x08, 0x10, 0x08, 0x06, 0x06, 0x39, 0x44, 0x51, 0x0B, 0x16, 0x14, 0x2F, 0x31}},
        {Dcs::INVON, {}},
        {Dcs::SLPOUT, {}},
        {Dcs::DISPON, {}},
    });
}

// The other ST7789 glass in the datasheet's order: software reset and its 120 ms,
// sleep out and its wait (5 ms before a command, 120 ms before sleep in), then
// pixel format, scan order, the module makers' voltages and gamma, inversion on
// (IPS glass), normal mode and display on.
std::vector<uint8_t> St7789_sequence() {
    using namespace St7789;
    return Sequence({
        {Dcs::SWRESET, {}},
        Pause(150),
        {Dcs::SLPOUT, {}},
        Pause(120),
        {Dcs::COLMOD, {0x55}},
        Pause(10),
        {Dcs::MADCTL, {0x00}},
        {PORCTRL, {0x0C, 0x0C, 0x00, 0x33, 0x33}},
        {GCTRL, {0x35}},
        {VCOMS, {0x19}},
        {LCMCTRL, {0x2C}},
        {VDVVRHEN, {0x01}},
        {VRHS, {0x12}},
        {VDVS, {0x20}},
        {FRCTRL2, {0x0F}},
        {PWCTRL1, {0xA4, 0xA1}},
        {PVGAMCTRL, {0xD0, 0x04, 0x0D, 0x11, 0x13, 0x2B, 0x3F, 0x54, 0x4C, 0x18, 0x0D, 0x0B, 0x1F, 0x23}},
        {NVGAMCTRL, {0xD0, 0x04, 0x0C, 0x11, 0x13, 0x2C, 0x3F, 0x44, 0x51, 0x2F, 0x1F, 0x1F, 0x20, 0x23}},
        {Dcs::INVON, {}},
        Pause(10),
        {Dcs::NORON, {}},
        Pause(10),
        {Dcs::DISPON, {}},
        Pause(20),
    });
}

// ST7735S: software reset (150 ms), sleep out (the datasheet's 120 ms), frame
// rates, power, VCOM, inversion as the glass needs it, scan order and colour
// order, 16 bits a pixel, gamma, normal mode, display on.
std::vector<uint8_t> St7735s_sequence(bool inversion, bool bgr) {
    using namespace St7735s;
    return Sequence({
        {Dcs::SWRESET, {}},
        Pause(150),
        {Dcs::SLPOUT, {}},
        Pause(120),
        {FRMCTR1, {0x01, 0x2C, 0x2D}},
        {FRMCTR2, {0x01, 0x2C, 0x2D}},
        {FRMCTR3, {0x01, 0x2C, 0x2D, 0x01, 0x2C, 0x2D}},
        {INVCTR, {0x07}},
        {PWCTR1, {0xA2, 0x02, 0x84}},
        {PWCTR2, {0xC5}},
        {PWCTR3, {0x0A, 0x00}},
        {PWCTR4, {0x8A, 0x2A}},
        {PWCTR5, {0x8A, 0xEE}},
        {VMCTR1, {0x0E}},
        {inversion ? Dcs::INVON : Dcs::INVOFF, {}},
        {Dcs::MADCTL, {static_cast<uint8_t>(bgr ? Madctl::BGR : 0x00)}},
        {Dcs::COLMOD, {0x05}},
        {GMCTRP1, {0x02, 0x1C, 0x07, 0x12, 0x37, 0x32, 0x29, 0x2D, 0x29, 0x25, 0x2B, 0x39, 0x00, 0x01, 0x03, 0x10}},
        {GMCTRN1, {0x03, 0x1D, 0x07, 0x06, 0x2E, 0x2C, 0x29, 0x2D, 0x2E, 0x2E, 0x37, 0x3F, 0x00, 0x00, 0x02, 0x10}},
        {Dcs::NORON, {}},
        Pause(10),
        {Dcs::DISPON, {}},
        Pause(100),
    });
}

// ILI9341: software reset (5 ms before a command, 120 ms before sleep out),
// sleep out and its 120 ms, power and VCOM, scan and colour order (BGR glass),
// 16 bits a pixel, frame rate, display function, gamma, display on.
std::vector<uint8_t> Ili9341_sequence() {
    using namespace Ili9341;
    return Sequence({
        {Dcs::SWRESET, {}},
        Pause(150),
        {Dcs::SLPOUT, {}},
        Pause(120),
        {PWCTR1, {0x23}},
        {PWCTR2, {0x10}},
        {VMCTR1, {0x3E, 0x28}},
        {VMCTR2, {0x86}},
        {Dcs::MADCTL, {Madctl::BGR}},
        {Dcs::COLMOD, {0x55}},
        {FRMCTR1, {0x00, 0x18}},
        {DFUNCTR, {0x08, 0x82, 0x27}},
        {GAMSET, {0x01}},
        {PGAMCTRL, {0x0F, 0x31, 0x2B, 0x0C, 0x0E, 0x08, 0x4E, 0xF1, 0x37, 0x07, 0x10, 0x03, 0x0E, 0x09, 0x00}},
        {NGAMCTRL, {0x00, 0x0E, 0x14, 0x03, 0x11, 0x07, 0x31, 0xC1, 0x48, 0x08, 0x0F, 0x0C, 0x31, 0x36, 0x0F}},
        {Dcs::INVOFF, {}},
        {Dcs::NORON, {}},
        {Dcs::DISPON, {}},
        Pause(20),
    });
}

// The highest write clocks: the datasheets' shortest write cycles (ST7789 16 ns,
// ST7735S 66 ns, ILI9341 100 ns).
constexpr int St7789_clock = 62500000;
constexpr int St7735s_clock = 15000000;
constexpr int Ili9341_clock = 10000000;

Panel_descriptor Make(const char *name, Panel_controller controller, uint16_t width, uint16_t height,
                      Panel_offset first, std::vector<uint8_t> init, bool inversion, bool bgr, int clock) {
    Panel_descriptor d;
    d.name = name;
    d.controller = controller;
    d.width = width;
    d.height = height;
    d.offsets = Panel_offsets_from(controller, width, height, first);
    d.init = std::move(init);
    d.inversion = inversion;
    d.bgr = bgr;
    d.max_clock = clock;
    return d;
}

const std::vector<Panel_descriptor> &Built_ins() {
    using C = Panel_controller;
    static const std::vector<Panel_descriptor> all = {
        Make("st7789-240x320", C::st7789, 240, 320, {0, 0}, Two_inch_sequence(), true, false, St7789_clock),
        // The glass sits at the memory's first column and row but where the
        // makers centre it: 135 x 240 at column 52, row 40; 170 and 172 wide
        // centred in the 240 columns; 280 rows at row 20.
        Make("st7789-240x240", C::st7789, 240, 240, {0, 0}, St7789_sequence(), true, false, St7789_clock),
        Make("st7789-135x240", C::st7789, 135, 240, {52, 40}, St7789_sequence(), true, false, St7789_clock),
        Make("st7789-240x280", C::st7789, 240, 280, {0, 20}, St7789_sequence(), true, false, St7789_clock),
        Make("st7789-170x320", C::st7789, 170, 320, {35, 0}, St7789_sequence(), true, false, St7789_clock),
        Make("st7789-172x320", C::st7789, 172, 320, {34, 0}, St7789_sequence(), true, false, St7789_clock),
        // The 1.8" TN glass (BGR) at column 2, row 1 of the 132 x 162 memory;
        // the 0.96" IPS "mini" at column 26, row 1, inverted, BGR.
        Make("st7735s-128x160", C::st7735s, 128, 160, {2, 1}, St7735s_sequence(false, true), false, true,
             St7735s_clock),
        Make("st7735s-80x160", C::st7735s, 80, 160, {26, 1}, St7735s_sequence(true, true), true, true,
             St7735s_clock),
        Make("ili9341-240x320", C::ili9341, 240, 320, {0, 0}, Ili9341_sequence(), false, true, Ili9341_clock),
    };
    return all;
}

}  // namespace

Panel_memory Panel_memory_of(Panel_controller controller) {
    switch (controller) {
    case Panel_controller::st7735s: return {132, 162};
    case Panel_controller::st7789:
    case Panel_controller::ili9341: break;
    }
    return {240, 320};
}

const char *Panel_controller_name(Panel_controller controller) {
    switch (controller) {
    case Panel_controller::st7735s: return "st7735s";
    case Panel_controller::ili9341: return "ili9341";
    case Panel_controller::st7789: break;
    }
    return "st7789";
}

std::array<Panel_offset, 4> Panel_offsets_from(Panel_controller controller, uint16_t width, uint16_t height,
                                               Panel_offset first) {
    // The glass occupies memory columns first.column .. + width and rows
    // first.row .. + height. A mirrored axis counts from the memory's far end; an
    // exchanged one addresses memory rows as columns.
    const Panel_memory m = Panel_memory_of(controller);
    const auto far_column = static_cast<uint16_t>(m.columns - width - first.column);
    const auto far_row = static_cast<uint16_t>(m.rows - height - first.row);
    return {{
        {first.column, first.row},  // 00
        {first.row, far_column},    // MV|MX: columns run down the memory, rows from its right
        {far_column, far_row},      // MX|MY
        {far_row, first.column},    // MV|MY: columns from the memory's bottom
    }};
}

const std::vector<std::string_view> &Panel_built_in_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> n;
        for (const Panel_descriptor &d : Built_ins()) {
            n.emplace_back(d.name);
        }
        return n;
    }();
    return names;
}

const Panel_descriptor *Panel_built_in(std::string_view name) {
    const std::vector<Panel_descriptor> &all = Built_ins();
    const auto it = std::find_if(all.begin(), all.end(), [&](const Panel_descriptor &d) { return d.name == name; });
    return it == all.end() ? nullptr : &*it;
}

const Panel_descriptor &Panel_default() { return Built_ins().front(); }

uint8_t Panel_access_control(const Panel_descriptor &d) {
    uint8_t madctl = 0;
    for (std::size_t i = 0; i + 1 < d.init.size(); i += 2u + d.init[i + 1]) {
        if (d.init[i] == Dcs::MADCTL && d.init[i + 1] >= 1 && i + 2 < d.init.size()) {
            madctl = d.init[i + 2];
        }
    }
    return madctl;
}

int Panel_orientation_index(uint8_t madctl) {
    const auto bits = static_cast<uint8_t>(madctl & Madctl::Orientation_bits);
    for (std::size_t i = 0; i < Panel_orientations.size(); ++i) {
        if (Panel_orientations[i] == bits) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Panel_addressed_size(const Panel_descriptor &d, uint16_t &columns, uint16_t &rows) {
    const bool exchanged = (Panel_access_control(d) & Madctl::MV) != 0;
    columns = exchanged ? d.height : d.width;
    rows = exchanged ? d.width : d.height;
}
