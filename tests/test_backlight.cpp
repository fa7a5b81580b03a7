// Lcd_Set_backlight: the backlight line's PWM duty, and duties it refuses.
#include <gtest/gtest.h>
#include <lgpio.h>

#include <string>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "tests/support/capture.h"
#include "tests/support/sim_fixture.h"

using Backlight = Sim_test;

TEST_F(Backlight, TheDutyGoesToTheBacklightLineAndADutyOutsideTheRangeIsRefused) {
    Gpio_handle = lgGpiochipOpen(0);
    Lcd_Init();
    // Drops the calls recorded during setup, so that indices 0 and 1 below are the two duties.
    sim::clear_calls();
    Lcd_Set_backlight(0);
    Lcd_Set_backlight(100);
    ASSERT_EQ(sim::calls().size(), 2u);
    // rfind from position 0 matches only a prefix, so any text after the closing bracket is not
    // compared.
    EXPECT_EQ(sim::describe(sim::calls()[0]).rfind("lgTxPwm(0, 24, 1000, 0, 0, 0)", 0), 0u)
        << sim::describe(sim::calls()[0]);
    EXPECT_EQ(sim::describe(sim::calls()[1]).rfind("lgTxPwm(0, 24, 1000, 100, 0, 0)", 0), 0u)
        << sim::describe(sim::calls()[1]);
    // The nearest integers outside the range: 0 and 100 were accepted above.
    for (const int duty : {-1, 101}) {
        const std::string said = capture_stdout([duty] { Lcd_Set_backlight(duty); });
        EXPECT_EQ(said, "ERR:backlight " + std::to_string(duty) + "% is not 0 to 100!\r\n");
    }
    // Still two calls, so neither refused duty reached the line.
    EXPECT_EQ(sim::calls().size(), 2u);
}
