// Cost of the canvas operations in the demo's rotation 3: clearing, the pixel
// writer over the whole canvas, each drawing call of the test scene on its own,
// a line of text in each font, and the scene phase as the display cycle runs it.
#include <string>

#include "app/demo.h"
#include "bench/common.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"

namespace {

constexpr int64_t Canvas_pixels = 320 * 240;

void BM_Gui_Clear(benchmark::State &state) {
    bench::Demo_canvas();
    bench::Run(state, [&] {
        Gui_Clear(Colour::White);
    });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Canvas_pixels);
}
BENCHMARK(BM_Gui_Clear);

// Row by row of the logical view (x across), as a picture is stored: in rotation 3
// each step to the right moves one panel row up, 480 bytes on in the frame.
void BM_Gui_set_pix_whole_canvas(benchmark::State &state) {
    bench::Demo_canvas();
    bench::Run(state, [&] {
        for (uint16_t y = 0; y < 240; ++y) {
            for (uint16_t x = 0; x < 320; ++x) {
                Gui_set_pix(x, y, static_cast<uint16_t>(x ^ y));
            }
        }
    });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Canvas_pixels);
}
BENCHMARK(BM_Gui_set_pix_whole_canvas);

// Column by column of the logical view (y down): in rotation 3 this is the frame
// buffer's own order, one element after the other.
void BM_Gui_set_pix_whole_canvas_frame_order(benchmark::State &state) {
    bench::Demo_canvas();
    bench::Run(state, [&] {
        for (uint16_t x = 320; x-- > 0;) {
            for (uint16_t y = 0; y < 240; ++y) {
                Gui_set_pix(x, y, static_cast<uint16_t>(x ^ y));
            }
        }
    });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * Canvas_pixels);
}
BENCHMARK(BM_Gui_set_pix_whole_canvas_frame_order);

// A line of text on a painted background: every cell pixel written.
void Text_name_on_background() { Gui_draw_str(10, 80, "kavrendol!", &Font24, Colour::Blue, Colour::Yellow); }

void BM_scene_call(benchmark::State &state, void (*draw)()) {
    bench::Demo_canvas();
    Gui_Clear(Colour::White);
    bench::Run(state, [&] {
        draw();
    });
}

// Each drawing call of the test scene on its own, named after the scene's items
// ("text_CN_Font24_banner" prints "draw chinese:..." on every call, as in the scene).
const bool Scene_calls_registered = [] {
    for (const Demo_item &item : Demo_scene_items()) {
        benchmark::RegisterBenchmark((std::string("BM_scene_call/") + item.name).c_str(), BM_scene_call, item.draw);
    }
    return true;
}();
BENCHMARK_CAPTURE(BM_scene_call, text_Font24_name_on_background, Text_name_on_background);

// The scene phase of the display cycle: clear to white, then the scene.
void BM_scene_phase(benchmark::State &state) {
    bench::Demo_canvas();
    bench::Run(state, [&] {
        Gui_Clear(Colour::White);
        Demo_scene();
    });
}
BENCHMARK(BM_scene_phase);

// Demo_scene alone, over a canvas that already holds the scene.
void BM_Demo_scene(benchmark::State &state) {
    bench::Demo_canvas();
    Gui_Clear(Colour::White);
    bench::Run(state, [&] {
        Demo_scene();
    });
}
BENCHMARK(BM_Demo_scene);

}  // namespace

void bench::Summary(const Results &results, std::ostream &out) {
    const auto scene = results.find("BM_scene_phase");
    if (scene != results.end()) {
        out << "scene phase (Gui_Clear + Demo_scene): " << Milliseconds(scene->second) << ", "
            << Percent(scene->second.median / Wire_seconds) << " of the " << Milliseconds(Wire_seconds)
            << " wire time\n";
    }
}
