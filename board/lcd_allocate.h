#pragma once
// The panel driver's one allocation: the copy of what the panel was last sent,
// which Display_changed keeps.
#include <cstddef>

/// `bytes` of memory from std::malloc, or null when there is none. Alone in its
/// file (board/lcd_allocate.cpp) so that a test program can link its own in
/// place of it and make it fail.
void *Lcd_allocate(std::size_t bytes);
