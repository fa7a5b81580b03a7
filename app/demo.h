#pragma once
// The demo's content: what the two drawing phases of the display cycle put on
// the canvas (320 x 240 logical, rotation 3).

#include <array>
#include <cstddef>

// The banner name in GB2312: the codes of glyph entries 3 to 6 of CN_GB_24, in
// that order, then a zero byte.
std::array<char, 9> Demo_banner_gb2312();

// One drawing call of the test scene, named for reports ("circle_filled").
struct Demo_item {
    const char *name;
    void (*draw)();
};

inline constexpr std::size_t Demo_scene_length = 12;

// The test scene's calls in drawing order. Constant: usable from static
// initialisers in other files (the benchmarks register one per call).
const std::array<Demo_item, Demo_scene_length> &Demo_scene_items();

// Scene phase: the test scene, every item in order, drawn after the canvas has
// been cleared to white.
void Demo_scene();

// Picture phase: the demo picture, drawn over the scene.
void Demo_picture();
