#pragma once
// The demo's content: what the two drawing phases of the display cycle put on
// the canvas (320 x 240 logical, rotation 3).

// Scene phase: the test scene, drawn after the canvas has been cleared to white.
void Demo_scene();

// Picture phase: the demo picture, drawn over the scene.
void Demo_picture();
