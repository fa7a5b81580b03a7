#pragma once
// The demo's content: what the two drawing phases of the display cycle put on
// the canvas (320 x 240 logical, rotation 3).

#include <array>

// The banner name in GB2312: the codes of glyph entries 3 to 6 of CN_GB_24, in
// that order, then a zero byte.
std::array<char, 9> Demo_banner_gb2312();

// Scene phase: the test scene, drawn after the canvas has been cleared to white.
void Demo_scene();

// Picture phase: the demo picture, drawn over the scene.
void Demo_picture();
