// The live window's cost to the stand-in: one frame pushed through the stand-in
// with the window off and on (in virtual time, so the window is redrawn once per
// frame, when it completes), and one redraw alone (the picture turned, widened to
// 8 bits, zoomed and handed to the display). Needs a display: make bench starts
// Xvfb when there is none.
#include <lgpio.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "bench/common.h"
#include "board/kv_lgpio.h"
#include "board/lcd_2inch.h"
#include "sim/sim.h"
#include "sim/watch/watch.h"
#include "sim/watch/window.h"

namespace {

constexpr int Rotate = 90;  // as make run turns it
// While a frame fills the window at the board's pace it is redrawn this often.
constexpr double Redraws_per_second = 60;

// The windows are kept open across a benchmark's repetitions, so that either
// every repetition has its window or none has (the benchmark library's statistics
// need repetitions alike): a window the display refuses (an X connection fails
// now and then on a loaded machine, and the window asks again a few times) leaves
// that benchmark skipped in each repetition while the others go on. One window
// is open at a time.
int Watched_zoom = 0;                     // the stand-in's window (watch_window), open at this zoom
std::unique_ptr<sim::Panel_window> Redraw_window;  // the redraw benchmark's own
int Redraw_zoom = 0;
std::set<std::pair<int, int>> Refused;    // (benchmark, zoom) whose window did not open

void Close_windows() {
    if (Watched_zoom != 0) {
        sim::watch_window(false, 1, Rotate);
        Watched_zoom = 0;
    }
    Redraw_window.reset();
    Redraw_zoom = 0;
}

void BM_Display_window_off(benchmark::State &state) {
    Close_windows();
    bench::Panel_up();
    bench::Push_frames(state);
}
BENCHMARK(BM_Display_window_off);

void BM_Display_window(benchmark::State &state) {
    const int zoom = static_cast<int>(state.range(0));
    bench::Panel_up();
    if (Watched_zoom != zoom) {
        Close_windows();
        if (!Refused.count({0, zoom}) && sim::watch_window(true, zoom, Rotate)) {
            Watched_zoom = zoom;
        } else {
            Refused.insert({0, zoom});
        }
    }
    if (Watched_zoom != zoom || !sim::watch_window(true, zoom, Rotate)) {
        state.SkipWithError("no window can be opened");
        return;
    }
    bench::Push_frames(state);
}
BENCHMARK(BM_Display_window)->Arg(1)->Arg(2);

void BM_Window_redraw(benchmark::State &state) {
    const int zoom = static_cast<int>(state.range(0));
    if (Redraw_zoom != zoom) {
        Close_windows();
        auto window = std::make_unique<sim::Panel_window>();
        if (!Refused.count({1, zoom}) && window->open(zoom, Rotate)) {
            Redraw_window = std::move(window);
            Redraw_zoom = zoom;
        } else {
            Refused.insert({1, zoom});
        }
    }
    if (Redraw_zoom != zoom) {
        state.SkipWithError("no window can be opened");
        return;
    }
    std::vector<uint16_t> image(240 * 320);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    }
    bench::Run(state, [&] { Redraw_window->show(image); });
}
BENCHMARK(BM_Window_redraw)->Arg(1)->Arg(2);

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    const auto off = results.find("BM_Display_window_off");
    for (const char *zoom : {"1", "2"}) {
        const auto on = results.find(std::string("BM_Display_window/") + zoom);
        const auto redraw = results.find(std::string("BM_Window_redraw/") + zoom);
        if (off == results.end() || on == results.end() || redraw == results.end()) {
            continue;
        }
        const double extra = on->second.median - off->second.median;
        // At the board's pace the frame fills the window over its wire time, with
        // a redraw every 1/60 s and one when it completes.
        const double redraws = std::ceil(Wire_seconds * Redraws_per_second) + 1;
        const double paced = redraws * redraw->second.median;
        out << "window at zoom " << zoom << ": one redraw " << Milliseconds(redraw->second)
            << "; a frame pushed costs " << Milliseconds(extra) << " more CPU with the window on (one redraw)"
            << "; at the board's pace, " << redraws << " redraws a frame: " << Milliseconds(paced) << ", "
            << Percent(paced / Wire_seconds) << " of the frame's " << Milliseconds(Wire_seconds) << " on the wire\n";
    }
}
