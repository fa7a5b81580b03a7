#pragma once
// The sets of pixel kernels this build and processor run (gui/pixel_kernels.h), for
// tests that run a path with each.
#include <vector>

#include "gui/pixel_kernels.h"

// Generic first, the fastest (the one the processor would pick) last.
std::vector<Pixel_kernel_set> Available_kernel_sets();
