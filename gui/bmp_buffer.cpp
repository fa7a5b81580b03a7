// Where the picture loader's working buffers come from (see Bmp_buffer_of).
#include <cstdlib>

#include "gui/bmp_format.h"

void *Bmp_allocate(std::size_t bytes) { return std::malloc(bytes); }
