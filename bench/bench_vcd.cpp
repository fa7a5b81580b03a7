// Cost of the wires' VCD (KVSIM_VCD): one frame pushed through the stand-in with
// its panel model, without the VCD and with it written to /dev/null (what the
// writer costs, not the disk).
#include <lgpio.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "bench/common.h"
#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "sim/sim.h"

namespace {

void Push_frames(benchmark::State &state, bool vcd) {
    sim::set_virtual_time(true);
    sim::reset();
    if (vcd && !sim::start_vcd("/dev/null", std::numeric_limits<uint64_t>::max())) {
        state.SkipWithError("cannot write /dev/null");
        return;
    }
    Gpio_handle = lgGpiochipOpen(0);
    Lcd_Init();
    std::vector<uint16_t> frame(240 * 320);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint16_t>(i * 2654435761u >> 16);  // every bit pattern, not one colour
    }
    bench::Run(state, [&] {
        Display(frame.data());
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 153600);
    sim::end_vcd();
}

void BM_Frame_without_vcd(benchmark::State &state) { Push_frames(state, false); }
BENCHMARK(BM_Frame_without_vcd);

void BM_Frame_with_vcd(benchmark::State &state) { Push_frames(state, true); }
BENCHMARK(BM_Frame_with_vcd);

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    const auto off = results.find("BM_Frame_without_vcd");
    const auto on = results.find("BM_Frame_with_vcd");
    if (off != results.end() && on != results.end()) {
        out << "a frame with the wires' VCD written: " << Milliseconds(on->second) << ", "
            << Milliseconds(on->second.median - off->second.median) << " more than without, "
            << Percent(on->second.median / Wire_seconds) << " of the " << Milliseconds(Wire_seconds)
            << " wire time\n";
    }
}
