#pragma once
/// @file
/// A small SPI panel described as data: the controller, the glass and where it
/// lies in the controller's memory, the initialisation sequence, and how the
/// module is wired to the board. The panel driver brings up and addresses any
/// panel from its descriptor; the stand-in of the GPIO library models the module
/// on its wires from one.
///
/// The initialisation sequence is a list of entries walked by one loop, as the
/// Linux panel-mipi-dbi driver takes it: a command byte, the count of its
/// parameters, the parameters; a command 0x00 with one parameter is a pause of
/// that many milliseconds instead.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The controllers of the family.
enum class Panel_controller : uint8_t {
    st7789,   ///< memory 240 x 320
    st7735s,  ///< memory 132 x 162
    ili9341,  ///< memory 240 x 320
};

/// The size of a controller's memory, columns and rows as it stands (MADCTL 00).
struct Panel_memory {
    uint16_t columns;  ///< columns of the memory
    uint16_t rows;     ///< rows of the memory
};

/// The memory of `controller`: 240 x 320 for ST7789 and ILI9341, 132 x 162 for ST7735S.
Panel_memory Panel_memory_of(Panel_controller controller);

/// The controller's name as descriptors write it: "st7789", "st7735s", "ili9341".
const char *Panel_controller_name(Panel_controller controller);

/// Where the glass's first column and row lie in the controller's address space.
struct Panel_offset {
    uint16_t column;  ///< column address of the glass's first column
    uint16_t row;     ///< row address of the glass's first row
};

/// The four orientations a MADCTL value can set, in the order of
/// Panel_descriptor::offsets: 00, MV|MX (60), MX|MY (C0), MV|MY (A0).
inline constexpr std::array<uint8_t, 4> Panel_orientations = {0x00, 0x60, 0xC0, 0xA0};

/// A line of the board that the module is not wired to (reset tied high,
/// backlight always on).
inline constexpr int Panel_no_line = -1;

/// How the module is wired to the board.
struct Panel_wiring {
    int data_command = 25;            ///< GPIO of the data/command line (low: command byte)
    int reset = 22;                   ///< GPIO of the reset line, or Panel_no_line
    int backlight = 24;               ///< GPIO of the backlight, or Panel_no_line
    bool backlight_active_low = false;  ///< the backlight lights with its line low
    int spi_device = 0;               ///< SPI device (0 for /dev/spidev0.x)
    int spi_channel = 0;              ///< chip select (0 for CE0)
};

/// One panel: controller, glass, offsets, initialisation, clock and wiring.
struct Panel_descriptor {
    std::string name;                    ///< the built-in name, or the file's path
    Panel_controller controller = Panel_controller::st7789;
    uint16_t width = 240;                ///< glass columns as it stands (MADCTL 00)
    uint16_t height = 320;               ///< glass rows as it stands
    /// Where the glass lies in the address space of each orientation (Panel_orientations).
    std::array<Panel_offset, 4> offsets{};
    std::vector<uint8_t> init;           ///< the initialisation sequence as data (see the file's top)
    bool inversion = true;               ///< the glass shows true colours with inversion on
    bool bgr = false;                    ///< the glass is wired blue-green-red
    uint8_t spi_mode = 0;                ///< SPI mode 0 to 3
    int max_clock = 62500000;            ///< highest write clock in bit/s the controller is specified for
    Panel_wiring wiring;                 ///< the board's lines and SPI device
};

/// A pause entry's command byte in an initialisation sequence (with one
/// parameter, the milliseconds).
inline constexpr uint8_t Panel_pause = 0x00;

/// The names of the built-in descriptors, the 2-inch module (st7789-240x320, the
/// default) first.
const std::vector<std::string_view> &Panel_built_in_names();

/// The built-in descriptor of `name`, or null when there is none of that name.
/// @param name  one of Panel_built_in_names()
/// @return the descriptor, valid for the life of the program
const Panel_descriptor *Panel_built_in(std::string_view name);

/// The 2-inch module: st7789-240x320, the default.
const Panel_descriptor &Panel_default();

/// The MADCTL value the initialisation sequence sets last, 0 when it sets none.
uint8_t Panel_access_control(const Panel_descriptor &d);

/// Which of the four orientations (index into Panel_orientations) a MADCTL value
/// sets, or -1 when its orientation bits are none of them (a mirror only).
int Panel_orientation_index(uint8_t madctl);

/// The glass's size as the controller addresses it in the orientation the
/// sequence sets: width and height, exchanged when MV is set.
/// @param d        the descriptor
/// @param columns  set to the columns addressed
/// @param rows     set to the rows addressed
void Panel_addressed_size(const Panel_descriptor &d, uint16_t &columns, uint16_t &rows);

/// The offsets of the other three orientations from the glass's place in memory
/// at orientation 00, as the controller's address mapping gives them.
/// @param controller  the controller, for its memory size
/// @param width, height  the glass
/// @param first        the offset at orientation 00
/// @return the four offsets in the order of Panel_orientations
std::array<Panel_offset, 4> Panel_offsets_from(Panel_controller controller, uint16_t width, uint16_t height,
                                               Panel_offset first);

/// Reads a descriptor from the text of a descriptor file: one field a line,
/// `name value...`; '#' starts a comment; the initialisation sequence as `init`
/// lines of hex bytes (the command, then its parameters) and `pause` lines of
/// milliseconds (see docs/api.md for every field).
/// @param text   the file's text
/// @param name   the name the descriptor takes (the file's path)
/// @param out    set to the descriptor when the text is valid
/// @param error  set to what is wrong, naming the line: "line 4: ..."
/// @return true when the text describes a panel
bool Panel_read_text(std::string_view text, const std::string &name, Panel_descriptor &out, std::string &error);

/// A built-in descriptor by name or, when `name_or_path` is no built-in name, a
/// descriptor file (a regular file of at most 64 KiB; anything else is refused
/// without waiting on it).
/// @param name_or_path  a built-in name or the path of a descriptor file
/// @param out           set to the descriptor
/// @param error         set to why there is none: "no built-in panel or file
///                      named ...", "line 4: ..." for a file's error
/// @return true when found and valid
bool Panel_load(const char *name_or_path, Panel_descriptor &out, std::string &error);
