// Cost of the canvas operations in the demo's rotation 3: clearing, the pixel
// writer over the whole canvas, each drawing call of the test scene on its own,
// a line of text in each font, and the scene phase as the display cycle runs it.
#include <array>

#include "app/demo.h"
#include "bench/common.h"
#include "gui/colours.h"
#include "gui/lcd_gui.h"

namespace {

constexpr int32_t Solid = 0;
constexpr int32_t Dotted = 1;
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

// The scene's drawing calls with its arguments, one benchmark each.
void Dot_18() { Gui_draw_point(20, 200, Colour::Yellow, 18); }
void Line_solid() { Gui_draw_line(310, 175, 180, 190, Colour::Blue, 1, Solid); }
void Line_dotted_steep() { Gui_draw_line(310, 110, 230, 10, Colour::Blue, 2, Dotted); }
void Line_dotted_flat() { Gui_draw_line(180, 195, 310, 215, Colour::Red, 2, Dotted); }
void Rectangle_outline() { Gui_draw_rectangle(200, 210, 230, 235, Colour::Blue, 1, 0); }
void Rectangle_filled() { Gui_draw_rectangle(50, 200, 70, 230, Colour::Yellow, 1, 1); }
void Circle_outline() { Gui_draw_circle(110, 210, 20, Colour::Red, 1, 0); }
void Circle_filled() { Gui_draw_circle(170, 220, 15, Colour::Red, 1, 1); }
void Text_digits() { Gui_draw_str(10, 30, "876543210!", &Font24, Colour::Black, Colour::White); }
void Text_name() { Gui_draw_str(10, 80, "kavrendol!", &Font24, Colour::Blue, Colour::White); }
void Text_capitals() { Gui_draw_str(10, 120, "KAVRENDOL!", &Font24, Colour::Green, Colour::White); }
// Prints "draw chinese:..." on every call, as in the scene.
void Text_gb2312() {
    static const std::array<char, 9> banner = Demo_banner_gb2312();
    Gui_draw_str_cn(10, 160, banner.data(), &CN_Font24, Colour::Green, Colour::White);
}
// A line of text on a painted background: every cell pixel written.
void Text_name_on_background() { Gui_draw_str(10, 80, "kavrendol!", &Font24, Colour::Blue, Colour::Yellow); }

void BM_scene_call(benchmark::State &state, void (*draw)()) {
    bench::Demo_canvas();
    Gui_Clear(Colour::White);
    bench::Run(state, [&] {
        draw();
    });
}
BENCHMARK_CAPTURE(BM_scene_call, point_18x18, Dot_18);
BENCHMARK_CAPTURE(BM_scene_call, line_solid, Line_solid);
BENCHMARK_CAPTURE(BM_scene_call, line_dotted_steep, Line_dotted_steep);
BENCHMARK_CAPTURE(BM_scene_call, line_dotted_flat, Line_dotted_flat);
BENCHMARK_CAPTURE(BM_scene_call, rectangle_outline, Rectangle_outline);
BENCHMARK_CAPTURE(BM_scene_call, rectangle_filled, Rectangle_filled);
BENCHMARK_CAPTURE(BM_scene_call, circle_outline, Circle_outline);
BENCHMARK_CAPTURE(BM_scene_call, circle_filled, Circle_filled);
BENCHMARK_CAPTURE(BM_scene_call, text_Font24_digits, Text_digits);
BENCHMARK_CAPTURE(BM_scene_call, text_Font24_name, Text_name);
BENCHMARK_CAPTURE(BM_scene_call, text_Font24_capitals, Text_capitals);
BENCHMARK_CAPTURE(BM_scene_call, text_CN_Font24_banner, Text_gb2312);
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
