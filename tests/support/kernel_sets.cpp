/*
 * Filters a fixed list through Pixel_kernels_available, so the list's order is also the order of
 * the result.
 */
#include "tests/support/kernel_sets.h"

std::vector<Pixel_kernel_set> Available_kernel_sets() {
    std::vector<Pixel_kernel_set> sets;
    for (const Pixel_kernel_set set :
         {Pixel_kernel_set::Generic, Pixel_kernel_set::Vectors, Pixel_kernel_set::Vectors_ssse3}) {
        if (Pixel_kernels_available(set)) {
            sets.push_back(set);
        }
    }
    return sets;
}
