// Namespace kv (board/kv_namespace.h) beside Xlib's header, in either order: the
// same panel as the design's calls give.
#include <gtest/gtest.h>

#include <vector>

#include "gui/canvas_order.h"
#include "tests/kv_namespace_programs.h"
#include "tests/support/sim_fixture.h"

using Kv_namespace = Sim_test;

// Runs two programs in turn on one canvas buffer and, after each, compares the simulated glass
// with that buffer pixel by pixel.
TEST_F(Kv_namespace, ProgramsIncludingXlibInEitherOrderDriveThePanel) {
    std::vector<uint16_t> frame(240 * 320, 0);
    EXPECT_EQ(Kv_program_x_first(frame.data()), static_cast<int>(sizeof(void *)));
    // Captures by reference, so the second call sees the buffer as the second program left it.
    const auto panel_equals_frame = [&frame]() {
        const std::vector<uint16_t> shown = sim::shown();
        for (std::size_t p = 0; p < shown.size(); ++p) {
            // Canvas words hold the high byte first in memory, so each is converted before
            // comparing.
            if (shown[p] != From_canvas_order(frame[p])) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(panel_equals_frame());
    EXPECT_EQ(Kv_program_x_after(frame.data()), 32'000'000);
    EXPECT_TRUE(panel_equals_frame());
    // A total over both programs, as nothing here resets the simulator between them.
    EXPECT_EQ(sim::frames(), 2u);
}
