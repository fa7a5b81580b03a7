#pragma once
// A framebuffer as a source: a Linux framebuffer device (/dev/fbN, its geometry
// and pixel format from its ioctls, read through a mapping of its memory) or a
// plain file of the geometry given (read whole each time). Neither tells what
// changed: each capture compares the picture with the one before, row by row.
#include <cstdint>
#include <memory>
#include <string>

#include "mirror/source.h"

// Opens `path`; for a plain file `width` x `height` pixels of `bits` (16, 24 or
// 32) are its geometry, ignored for a device (0 when not given). Null, with the
// reason, when it cannot.
std::unique_ptr<Mirror_source> Mirror_open_framebuffer(const std::string &path, uint32_t width, uint32_t height,
                                                       uint32_t bits, std::string &why);
