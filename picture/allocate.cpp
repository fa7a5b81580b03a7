// Where the picture module's buffers come from (see Picture_buffer_of), alone in
// its file so that a test can link a failing allocator in its place.
#include <cstdlib>

#include "picture/decoder.h"

void *Picture_allocate(std::size_t bytes) { return std::malloc(bytes); }
