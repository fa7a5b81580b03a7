// The panel part on its own: built from sim/panel/ alone (linking nothing else of
// the project), the controller model takes a frame through its wires as the
// double hands it over, and shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/panel/panel_model.h"

namespace {

using namespace sim;  // the controller's command names

void send(Panel_model &panel, bool data, std::vector<uint8_t> bytes) {
    panel.receive(data, bytes.data(), bytes.size());
}

TEST(Panel_alone, AWindowFilledIsAFrameInMemoryAndShownOnceDisplayOn) {
    Panel_model panel;
    panel.set_reset_line(true);
    panel.set_time(0.2);  // past the waits of its start-up
    send(panel, false, {ST7789_SLPOUT});
    panel.set_time(0.4);
    send(panel, false, {ST7789_COLMOD});
    send(panel, true, {0x05});  // 16 bits a pixel
    send(panel, false, {ST7789_CASET});
    send(panel, true, {0, 10, 0, 11});  // columns 10 and 11
    send(panel, false, {ST7789_RASET});
    send(panel, true, {0, 20, 0, 20});  // row 20
    send(panel, false, {ST7789_RAMWR});
    send(panel, true, {0xF8, 0x00, 0x07, 0xE0});  // red, then green
    EXPECT_EQ(panel.windows_filled(), 1u);
    EXPECT_EQ(panel.memory()[20 * Panel_columns + 10], 0xF800);
    EXPECT_EQ(panel.memory()[20 * Panel_columns + 11], 0x07E0);

    std::vector<uint16_t> shown;
    panel.shown(true, shown);
    EXPECT_EQ(shown[20 * Panel_columns + 10], 0x0000) << "black until display on";
    send(panel, false, {ST7789_INVON});  // the module's glass shows memory as written under inversion
    send(panel, false, {ST7789_DISPON});
    panel.shown(true, shown);
    EXPECT_EQ(shown[20 * Panel_columns + 10], 0xF800);
    panel.shown(false, shown);
    EXPECT_EQ(shown[20 * Panel_columns + 10], 0x0000) << "black with the backlight dark";
}

}  // namespace
