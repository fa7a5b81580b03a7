// Cost of pushing one frame: Display through the stand-in with its panel model,
// and through the stand-in with no SPI device open, where every transfer returns
// at once (the driver's own framing: the window, the data/command line and 320
// row transfers).
#include <lgpio.h>

#include <vector>

#include "bench/common.h"
#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "sim/sim.h"

namespace {

void BM_Display_panel_model(benchmark::State &state) {
    bench::Panel_up();
    bench::Push_frames(state);
}
BENCHMARK(BM_Display_panel_model);

// SPI_handle pointing at no device: every transfer returns at once.
void BM_Display_driver_only(benchmark::State &state) {
    bench::Panel_up();
    SPI_handle = 99;
    bench::Push_frames(state);
}
BENCHMARK(BM_Display_driver_only);

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    const auto driver = results.find("BM_Display_driver_only");
    if (driver != results.end()) {
        out << "push framing (Display, transfers that do nothing): " << Milliseconds(driver->second) << ", "
            << Percent(driver->second.median / Wire_seconds) << " of the " << Milliseconds(Wire_seconds)
            << " wire time\n";
    }
}
