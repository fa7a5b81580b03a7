#include "app/demo.h"

// The scene and the picture arrive with the drawing operations; until then both
// phases leave the white canvas as it is.
void Demo_scene() {}

void Demo_picture() {}
