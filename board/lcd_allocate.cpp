// The panel driver's allocation, replaceable at link time (board/lcd_allocate.h).
#include "board/lcd_allocate.h"

#include <cstdlib>

void *Lcd_allocate(std::size_t bytes) { return std::malloc(bytes); }
