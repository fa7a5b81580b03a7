// Cost of pushing one frame: Display through the stand-in with its panel model,
// and through the stand-in with no SPI device open (the driver's own framing).
#include <benchmark/benchmark.h>
#include <lgpio.h>

#include <vector>

#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "sim/sim.h"

namespace {

void bring_up() {
    sim::set_virtual_time(true);
    sim::reset();
    Gpio_handle = lgGpiochipOpen(0);
    Lcd_Init();
}

void push_frames(benchmark::State &state) {
    std::vector<uint16_t> frame(240 * 320, 0x1234);
    for (auto _ : state) {
        Display(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 153600);
}

void BM_Display_panel_model(benchmark::State &state) {
    bring_up();
    push_frames(state);
}
BENCHMARK(BM_Display_panel_model);

// SPI_handle pointing at no device: every transfer returns at once.
void BM_Display_driver_only(benchmark::State &state) {
    bring_up();
    SPI_handle = 99;
    push_frames(state);
}
BENCHMARK(BM_Display_driver_only);

}  // namespace

BENCHMARK_MAIN();
