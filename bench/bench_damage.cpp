// The damage planner's cost: an unchanged frame against a plain memcmp of the
// two frames (the least any comparison can cost), and a frame with a small
// change, both without a wire.
#include <cstring>
#include <vector>

#include "bench/common.h"
#include "board/lcd_damage.h"
#include "board/panel_geometry.h"

namespace {

struct Frames {
    std::vector<uint16_t> sent = std::vector<uint16_t>(std::size_t{Panel_width} * Panel_height);
    std::vector<uint16_t> now;
    Frames() {
        for (std::size_t i = 0; i < sent.size(); ++i) {
            sent[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
        }
        now = sent;
    }
};

void BM_Plain_memcmp(benchmark::State &state) {
    const Frames f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memcmp(f.now.data(), f.sent.data(), f.now.size() * sizeof(uint16_t)));
    }
}
BENCHMARK(BM_Plain_memcmp);

void BM_Plan_unchanged(benchmark::State &state) {
    const Frames f;
    std::vector<Panel_area> out;
    for (auto _ : state) {
        Lcd_plan_damage(f.now.data(), f.sent.data(), Panel_width, Panel_height, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Plan_unchanged);

// A clock's second: a few rows of text changed in the middle.
void BM_Plan_small_change(benchmark::State &state) {
    Frames f;
    for (int y = 150; y < 174; ++y) {
        for (int x = 60; x < 180; x += 3) {
            f.now[std::size_t(y) * Panel_width + x] ^= 0xFFFF;
        }
    }
    std::vector<Panel_area> out;
    for (auto _ : state) {
        Lcd_plan_damage(f.now.data(), f.sent.data(), Panel_width, Panel_height, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Plan_small_change);

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    const auto plain = results.find("BM_Plain_memcmp");
    const auto plan = results.find("BM_Plan_unchanged");
    if (plain != results.end() && plan != results.end() && plain->second.median > 0) {
        out << "damage planner, unchanged frame: " << plan->second.median / plain->second.median
            << " x a plain memcmp of the two frames (" << Milliseconds(plan->second) << ")\n";
    }
}
