// The fast path on the wire: what a push sends (bytes, transfers), how long that
// takes on the stand-in's clock (bytes x 8 / clock: the stand-in leaves no gaps
// between transfers), the frame rate that allows, and the CPU each push costs:
// whole frames at 8, 32 and 62.5 MHz (and the demo's Display beside them), a
// 1-pixel change, the clock example's second, and the sprite example's step.
// Display_changed's own CPU time (the diff, the framing, the copy kept) is
// measured with the transfers returning at once.
#include <lgpio.h>

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/common.h"
#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "examples/clock/clock_face.h"
#include "examples/sprite/bouncing_ball.h"
#include "gui/lcd_gui.h"
#include "sim/sim.h"

namespace {

constexpr int Frame_pixels = 240 * 320;

// What one push sent, recorded on the stand-in.
struct Wire_push {
    int speed = 0;
    double bytes = 0, transfers = 0, pixel_bytes = 0, wire_seconds = 0;
};

// By benchmark name, for the summary's table.
std::map<std::string, Wire_push> &Pushes() {
    static std::map<std::string, Wire_push> pushes;
    return pushes;
}

// The panel up at `speed` with `frame` on it, the canvas over `frame`.
void Panel_at(int speed, std::vector<uint16_t> &frame) {
    bench::Panel_up();
    Image_Init(frame.data(), Panel_width, Panel_height, 3);
    Lcd_Set_speed(speed);
    Display_changed(frame.data());
}

// One push recorded: its transfers, the pixel data among them (what follows a
// memory write command), and the time the stand-in's clock moved.
template <class Push>
Wire_push Record(int speed, Push push) {
    sim::set_recording(true);
    sim::clear_calls();
    const double start = sim::clock();
    push();
    Wire_push w;
    w.speed = speed;
    w.wire_seconds = sim::clock() - start;
    bool pixels = false;
    for (const sim::Transfer &t : sim::transfers()) {
        w.bytes += static_cast<double>(t.bytes.size());
        ++w.transfers;
        if (!t.data) {
            pixels = t.bytes.back() == 0x2C;
        } else if (pixels) {
            w.pixel_bytes += static_cast<double>(t.bytes.size());
        }
    }
    sim::set_recording(false);
    sim::clear_calls();
    return w;
}

// The figures of one push as the benchmark's counters and in the summary's table;
// then the timed loop, each iteration one push through the stand-in.
template <class Push>
void Measure(benchmark::State &state, const std::string &name, int speed, Push push) {
    const Wire_push w = Record(speed, push);
    Pushes()[name] = w;
    bench::Run(state, push);
    state.counters["bytes"] = w.bytes;
    state.counters["transfers"] = w.transfers;
    state.counters["wire_ms"] = w.wire_seconds * 1e3;
    state.counters["limit_ms"] = w.pixel_bytes * 8 / speed * 1e3;
    state.counters["frames_per_s"] = w.wire_seconds > 0 ? 1 / w.wire_seconds : 0;
}

std::vector<uint16_t> Pattern_frame() {
    std::vector<uint16_t> frame(Frame_pixels);
    for (int i = 0; i < Frame_pixels; ++i) {
        frame[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    }
    return frame;
}

void BM_Wire_display_demo(benchmark::State &state) {
    std::vector<uint16_t> frame = Pattern_frame();
    Panel_at(8000000, frame);
    Measure(state, "BM_Wire_display_demo", 8000000, [&] { Display(frame.data()); });
}
BENCHMARK(BM_Wire_display_demo);

void BM_Wire_full_frame(benchmark::State &state) {
    const int speed = static_cast<int>(state.range(0));
    std::vector<uint16_t> frame = Pattern_frame();
    Panel_at(speed, frame);
    Measure(state, "BM_Wire_full_frame/" + std::to_string(speed), speed,
            [&] { Display_area(frame.data(), 0, 0, Panel_width, Panel_height); });
}
BENCHMARK(BM_Wire_full_frame)->Arg(8000000)->Arg(32000000)->Arg(62500000);

void BM_Wire_one_pixel(benchmark::State &state) {
    std::vector<uint16_t> frame = Pattern_frame();
    Panel_at(8000000, frame);
    Measure(state, "BM_Wire_one_pixel", 8000000, [&] {
        frame[150 * 240 + 77] ^= 0x0841;
        Display_changed(frame.data());
    });
}
BENCHMARK(BM_Wire_one_pixel);

// The clock's face at two moments a second apart: 0 a plain second, 1 a new
// hour, 2 a new day (every digit of the time and most of the date).
struct Clock_second {
    const char *name;
    std::tm before;
};

std::tm Moment(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

const Clock_second Clock_seconds[] = {
    {"12:34:56 to 12:34:57", Moment(2026, 12, 21, 12, 34, 56)},
    {"09:59:59 to 10:00:00", Moment(2026, 12, 21, 9, 59, 59)},
    {"2026-12-31 23:59:59 to 2027-01-01 00:00:00", Moment(2026, 12, 31, 23, 59, 59)},
};

// The two faces of a second, in canvas byte order.
void Clock_faces(const Clock_second &s, std::vector<uint16_t> &before, std::vector<uint16_t> &after) {
    before.assign(Frame_pixels, 0);
    after.assign(Frame_pixels, 0);
    std::tm t = s.before;
    Image_Init(before.data(), Panel_width, Panel_height, 3);
    Clock_draw(t);
    ++t.tm_sec;
    std::mktime(&t);  // carried into the minute, hour, day, month and year
    Image_Init(after.data(), Panel_width, Panel_height, 3);
    Clock_draw(t);
}

void BM_Wire_clock_second(benchmark::State &state) {
    std::vector<uint16_t> before, after;
    Clock_faces(Clock_seconds[state.range(0)], before, after);
    bench::Panel_up();
    Display_changed(before.data());
    bool at_after = false;
    // Each push goes from one face to the other: the same pixels either way.
    Measure(state, "BM_Wire_clock_second/" + std::to_string(state.range(0)), 8000000, [&] {
        at_after = !at_after;
        Display_changed(at_after ? after.data() : before.data());
    });
    state.SetLabel(Clock_seconds[state.range(0)].name);
}
BENCHMARK(BM_Wire_clock_second)->Arg(0)->Arg(1)->Arg(2);

void BM_Wire_sprite(benchmark::State &state) {
    const int speed = static_cast<int>(state.range(0));
    std::vector<uint16_t> frame(Frame_pixels);
    Image_Init(frame.data(), Panel_width, Panel_height, 3);
    Ball_pattern();
    const std::vector<uint16_t> background = frame;
    Panel_at(speed, frame);
    Ball ball;
    Measure(state, "BM_Wire_sprite/" + std::to_string(speed), speed, [&] {
        const Gui_Area a = Ball_step(ball, background);
        Display_area(frame.data(), a.xs, a.ys, a.xe, a.ye);
    });
}
BENCHMARK(BM_Wire_sprite)->Arg(8000000)->Arg(62500000);

// Display_changed's own CPU: SPI_handle pointing at no device, so every transfer
// returns at once. 0 nothing changed, 1 one pixel, 2 the clock's plain second.
void BM_Changed_cpu(benchmark::State &state) {
    std::vector<uint16_t> before, after;
    Clock_faces(Clock_seconds[0], before, after);
    bench::Panel_up();
    Display_changed(before.data());
    SPI_handle = 99;
    bool at_after = false;
    switch (state.range(0)) {
    case 0: bench::Run(state, [&] { Display_changed(before.data()); }); break;
    case 1:
        bench::Run(state, [&] {
            before[150 * 240 + 77] ^= 0x0841;
            Display_changed(before.data());
        });
        break;
    default:
        bench::Run(state, [&] {
            at_after = !at_after;
            Display_changed(at_after ? after.data() : before.data());
        });
    }
}
BENCHMARK(BM_Changed_cpu)->Arg(0)->Arg(1)->Arg(2);

std::string Fixed(double v, int digits) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(digits) << v;
    return text.str();
}

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    if (Pushes().empty()) {
        return;
    }
    const std::vector<std::pair<std::string, std::string>> names = {
        {"BM_Wire_display_demo", "whole frame, Display (the demo's)"},
        {"BM_Wire_full_frame/8000000", "whole frame, Display_area"},
        {"BM_Wire_full_frame/32000000", "whole frame, Display_area"},
        {"BM_Wire_full_frame/62500000", "whole frame, Display_area"},
        {"BM_Wire_one_pixel", "1-pixel change, Display_changed"},
        {"BM_Wire_clock_second/0", "clock, a plain second"},
        {"BM_Wire_clock_second/1", "clock, a new hour"},
        {"BM_Wire_clock_second/2", "clock, a new day"},
        {"BM_Wire_sprite/8000000", "sprite step, Display_area"},
        {"BM_Wire_sprite/62500000", "sprite step, Display_area"},
    };
    out << "| push | clock | bytes | of a frame | transfers | wire time | limit (pixel bytes x 8 / clock) | over the limit | "
           "frames/s | CPU per push on the stand-in |\n|---|---|---|---|---|---|---|---|---|---|\n";
    for (const auto &[name, text] : names) {
        const auto w = Pushes().find(name);
        const auto r = results.find(name);
        if (w == Pushes().end() || r == results.end()) {
            continue;
        }
        const Wire_push &p = w->second;
        const double limit = p.pixel_bytes * 8 / p.speed;
        out << "| " << text << " | " << Fixed(p.speed / 1e6, 1) << " MHz | " << Fixed(p.bytes, 0) << " | "
            << Percent(p.bytes / 153600) << " | " << Fixed(p.transfers, 0) << " | " << Milliseconds(p.wire_seconds)
            << " | " << Milliseconds(limit) << " | " << Percent(limit > 0 ? p.wire_seconds / limit - 1 : 0) << " | "
            << Fixed(1 / p.wire_seconds, 0) << " | " << Milliseconds(r->second) << " |\n";
    }
    const char *cpu_names[] = {"nothing changed", "one pixel", "the clock's plain second"};
    for (int i = 0; i < 3; ++i) {
        const auto r = results.find("BM_Changed_cpu/" + std::to_string(i));
        if (r != results.end()) {
            out << "Display_changed CPU, " << cpu_names[i] << ": " << Milliseconds(r->second) << "\n";
        }
    }
}
