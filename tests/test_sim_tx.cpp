// The stand-in's tx: PWM requests, their queue and timing on the clock, the backlight.
#include <lgpio.h>

#include <gtest/gtest.h>

#include <cmath>

#include "sim/sim.h"
#include "tests/support/sim_table.h"

namespace {

// A request that succeeds returns the room left in the line's queue of ten: 9 after the first, 8
// after the second, 0 after the tenth, and LG_TX_QUEUE_FULL for the eleventh. A stop, which is
// frequency 0, returns 0 if it ended a PWM and LG_BAD_PWM_MICROS if none was running.
TEST_F(Stand_in, TxPwm) {
    const char *const open_drain = "the library claimed GPIO 24 as an output, open drain (flags 8)";
    // Frequency is checked before duty, and both before the handle, as the rows with the unopened
    // handle 5 show. Times follow from the period: five cycles at 1000 Hz end at 5 ms, so a sleep
    // of 5.2 ms is past them, and at 5.5 ms a queued 100 Hz request is in its first 5 ms high
    // phase. At 25 % duty, 3.1 ms is 0.1 ms into a cycle and high, 3.5 ms low. Mode 523 is the 515
    // of a plain output plus the open-drain flag, 8.
    run_table({
        {"under 0.1 Hz, before the handle", nothing, [] { return lgTxPwm(5, 24, 0.05f, 50, 0, 0); }, LG_BAD_PWM_FREQ},
        {"over 10,000 Hz", chip, [] { return lgTxPwm(0, 24, 10001, 50, 0, 0); }, LG_BAD_PWM_FREQ},
        {"a negative frequency", chip, [] { return lgTxPwm(0, 24, -5, 50, 0, 0); }, LG_BAD_PWM_FREQ},
        {"a frequency that is not a number", chip, [] { return lgTxPwm(0, 24, std::nanf(""), 50, 0, 0); },
         LG_BAD_PWM_FREQ},
        {"duty over 100, before the handle", nothing, [] { return lgTxPwm(5, 24, 1000, 101, 0, 0); },
         LG_BAD_PWM_DUTY},
        {"a negative duty", chip, [] { return lgTxPwm(0, 24, 1000, -1, 0, 0); }, LG_BAD_PWM_DUTY},
        {"unknown handle", chip, [] { return lgTxPwm(3, 24, 1000, 90, 0, 0); }, LG_BAD_HANDLE},
        {"beyond the chip", chip, [] { return lgTxPwm(0, 54, 1000, 90, 0, 0); }, LG_BAD_GPIO_NUMBER},
        {"a first request on an unclaimed line claims it open drain", chip,
         [] { return lgTxPwm(0, 24, 1000, 90, 0, 0); }, 9, [=] { return last_note() == open_drain; }},
        {"the limits themselves", chip, [] { return lgTxPwm(0, 24, 10000, 100, 0, 0); }, 9},
        {"an input line through this handle", [] { chip(); lgGpioClaimInput(0, 0, 24); },
         [] { return lgTxPwm(0, 24, 1000, 90, 0, 0); }, 9, [=] { return last_note() == open_drain; }},
        {"an output keeps its claim", [] { chip(); lgGpioClaimOutput(0, 0, 24, 0); },
         [] { return lgTxPwm(0, 24, 1000, 90, 0, 0); }, 9, [] { return last_note().empty(); }},
        {"another request on a running line", [] { chip(); lgTxPwm(0, 24, 1000, 90, 0, 0); },
         [] { return lgTxPwm(0, 24, 500, 50, 0, 0); }, 8, [] { return last_note().empty(); }},
        {"frequency 0 stops it", [] { chip(); lgTxPwm(0, 24, 1000, 90, 0, 0); },
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, 0, [] { return lgTxPwm(0, 24, 1000, 90, 0, 0) == 9; }},
        {"a stop with no PWM running still claims the line open drain, low", chip,
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS,
         [=] { return last_note() == open_drain && lgGpioGetMode(0, 24) == 523 && sim::line_level(24) == 0; }},
        {"a stop after a stop", [] { chip(); lgTxPwm(0, 24, 1000, 90, 0, 0); lgTxPwm(0, 24, 0, 0, 0, 0); },
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS},
        {"a stop checks no duty", [] { chip(); lgTxPwm(0, 24, 1000, 90, 0, 0); },
         [] { return lgTxPwm(0, 24, 0, 150, 0, 0); }, 0},
        {"cycles: the first request", chip, [] { return lgTxPwm(0, 24, 1000, 50, 0, 5); }, 9},
        {"cycles: asked again while they run", [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); },
         [] { return lgTxPwm(0, 24, 1000, 50, 0, 5); }, 8},
        {"cycles: the tenth request", [] { chip(); for (int i = 0; i < 9; ++i) lgTxPwm(0, 24, 1000, 50, 0, 5); },
         [] { return lgTxPwm(0, 24, 1000, 50, 0, 5); }, 0},
        {"cycles: the eleventh", [] { chip(); for (int i = 0; i < 10; ++i) lgTxPwm(0, 24, 1000, 50, 0, 5); },
         [] { return lgTxPwm(0, 24, 1000, 50, 0, 5); }, LG_TX_QUEUE_FULL},
        {"cycles: a request for ever waits behind them", [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); },
         [] { return lgTxPwm(0, 24, 1000, 50, 0, 0); }, 8, [] { return lgTxPwm(0, 24, 500, 50, 0, 0) == 8; }},
        {"cycles done: driven low, the backlight dark",
         [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); lguSleep(0.0052); },
         [] { return lgGpioRead(0, 24); }, 0, [] { return !sim::backlight_lit(); }},
        {"cycles done: a new start", [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); lguSleep(0.0052); },
         [] { return lgTxPwm(0, 24, 1000, 50, 0, 5); }, 9},
        {"cycles done: a stop finds none running", [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); lguSleep(0.0052); },
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS},
        {"cycles: the queued request runs after them",
         [] { chip(); lgTxPwm(0, 24, 1000, 50, 0, 5); lgTxPwm(0, 24, 100, 50, 0, 2); lguSleep(0.0055); },
         [] { return lgGpioRead(0, 24); }, 1, [] { return sim::backlight_lit(); }},
        {"a read in the high phase", [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lguSleep(0.0031); },
         [] { return lgGpioRead(0, 24); }, 1},
        {"a read in the low phase", [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lguSleep(0.0035); },
         [] { return lgGpioRead(0, 24); }, 0},
        {"a read before the offset's first high phase", [] { chip(); lgTxPwm(0, 24, 1000, 50, 300, 0); lguSleep(0.0002); },
         [] { return lgGpioRead(0, 24); }, 0, [] { lguSleep(0.0002); return lgGpioRead(0, 24) == 1; }},
        {"stopped in the high phase: the line stays high, the backlight lit",
         [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lguSleep(0.0031); }, [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, 0,
         [] { return lgGpioRead(0, 24) == 1 && sim::backlight_lit(); }},
        {"stopped in the low phase: the line stays low, the backlight dark",
         [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lguSleep(0.0035); }, [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, 0,
         [] { return lgGpioRead(0, 24) == 0 && !sim::backlight_lit(); }},
        {"freed in the high phase: the line stays high",
         [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lguSleep(0.0031); }, [] { return lgGpioFree(0, 24); }, 0,
         [] { return sim::line_level(24) == 1 && sim::backlight_lit(); }},
        {"an input claim stops it", [] { chip(); lgTxPwm(0, 24, 1000, 25, 0, 0); lgGpioClaimInput(0, 0, 24); },
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, LG_BAD_PWM_MICROS},
        {"held through another handle", [] { chip(); chip(); lgGpioClaimOutput(1, 0, 24, 0); },
         [] { return lgTxPwm(0, 24, 1000, 90, 0, 0); }, LG_GPIO_NOT_AN_OUTPUT,
         [] { return lgGpioGetMode(1, 24) == 1 + 2 + 512 && !sim::backlight_lit(); }},
        {"GPIO 8, held by the kernel", chip, [] { return lgTxPwm(0, 8, 1000, 50, 0, 0); }, LG_GPIO_NOT_AN_OUTPUT},
        {"GPIO 7, held by the kernel", chip, [] { return lgTxPwm(0, 7, 1000, 50, 0, 0); }, LG_GPIO_NOT_AN_OUTPUT},
        {"a stop on a line held through another handle", [] { chip(); chip(); lgTxPwm(1, 24, 1000, 90, 0, 0); },
         [] { return lgTxPwm(0, 24, 0, 0, 0, 0); }, LG_GPIO_NOT_AN_OUTPUT, [] { return sim::backlight_lit(); }},
    });
}

// A PWM that runs for ever, replaced by another: the old waveform runs to the end
// of its cycle, the new one's first period starts about 20 ms after that.
TEST_F(Stand_in, ReplacedPwmEndsItsCycleAndTheNewOneWaitsTheLibrarysDelay) {
    chip();
    ASSERT_EQ(lgTxPwm(0, 5, 2, 50, 0, 0), 9);  // 500 ms periods, high for the first 250 ms
    // Stops inside the first high phase, so that the replacement arrives in the middle of a cycle.
    lguSleep(0.14);
    // 8, not 9: the running waveform still counts until its cycle ends, and the new one waits
    // behind it.
    EXPECT_EQ(lgTxPwm(0, 5, 2, 10, 0, 0), 8);
    const auto level_at = [](double t) {
        lguSleep(t - sim::clock());
        return lgGpioRead(0, 5);
    };
    // Tells the two waveforms apart: had the 10 % one taken over at 0.14 s, its 50 ms high phase
    // would have ended at 0.19 s and this would read 0.
    EXPECT_EQ(level_at(0.2), 1);    // still the old waveform's high phase
    EXPECT_EQ(level_at(0.3), 0);    // and its low phase
    EXPECT_EQ(level_at(0.51), 0);   // its cycle ended at 0.5 s: low in the library's delay
    EXPECT_EQ(level_at(0.525), 1);  // the new one from 0.52 s: high for 50 ms
    // The new high phase ended at 0.57 s; at the old duty of 50 % the line would still be high.
    EXPECT_EQ(level_at(0.575), 0);
    // The second period starts at 0.52 + 0.5 = 1.02 s and is high until 1.07 s.
    EXPECT_EQ(level_at(1.025), 1);  // its next period
    // Replaced again while the replacement waits: it waits as long.
    sim::reset();
    // The reset put the clock back to 0, so the times below count from here, and the chip has to
    // be opened again to have handle 0.
    chip();
    lgTxPwm(0, 5, 2, 50, 0, 0);
    lguSleep(0.1);
    lgTxPwm(0, 5, 2, 10, 0, 0);
    // Still 8 after a third request: it takes the place of the one that waits instead of queueing
    // behind it.
    EXPECT_EQ(lgTxPwm(0, 5, 2, 90, 0, 0), 8);
    EXPECT_EQ(level_at(0.51), 0);
    // High from 0.52 s to 0.97 s. The 10 % request it replaced would have gone low at 0.57 s, so
    // this shows which of the two ran.
    EXPECT_EQ(level_at(0.9), 1);  // 90 % from 0.52 s
    // One still in its offset is replaced at once, as a first request.
    sim::reset();
    chip();
    // The offset is in microseconds: the first high phase would come only at 0.1 s.
    lgTxPwm(0, 5, 2, 50, 100000, 0);
    lguSleep(0.05);
    EXPECT_EQ(lgTxPwm(0, 5, 100, 50, 0, 0), 8);
    // At 100 Hz and 50 % the line is high from 0.05 s to 0.055 s. Had the request waited for the
    // old offset or a cycle's end, it would still be low.
    EXPECT_EQ(level_at(0.052), 1);
}

// The library claims the backlight line open drain: the module's pull-up lights
// the high phase, so PWM with some duty lights the panel, as on a board.
TEST_F(Stand_in, BacklightLitThroughThePullUpOfAnOpenDrainLine) {
    // The line is not claimed here on purpose: the first lgTxPwm has to do it, since a line that
    // is already an output keeps its own claim and would not become open drain.
    lgGpiochipOpen(0);
    EXPECT_FALSE(sim::backlight_lit());
    lgTxPwm(0, 24, 1000, 90, 0, 0);
    EXPECT_TRUE(sim::backlight_lit());
    // A duty of 0 is a valid request and not a stop, which takes frequency 0.
    lgTxPwm(0, 24, 1000, 0, 0, 0);
    EXPECT_FALSE(sim::backlight_lit());
    lgTxPwm(0, 24, 1000, 10, 0, 0);
    // At 10 % of a 1 ms period the high phase lasts 0.1 ms, so 0.5 ms is well inside the low phase
    // when the stop comes.
    lguSleep(0.0005);
    lgTxPwm(0, 24, 0, 0, 0, 0);
    EXPECT_FALSE(sim::backlight_lit());  // stopped in the low phase: driven low
    // Works without a claim of its own because the stop ends the waveform but leaves the line
    // claimed as an output.
    lgGpioWrite(0, 24, 1);               // floats high: the pull-up
    EXPECT_TRUE(sim::backlight_lit());
}

}  // namespace
