#pragma once
// The module's working buffers: from Picture_allocate (std::malloc), released when
// they go out of scope; a failed allocation is a null buffer, never an exception,
// since decoders run inside the C libraries' error jumps.
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>

#include "picture/decoder.h"

struct Picture_free {
    void operator()(void *p) const noexcept { std::free(p); }
};

template <class T>
using Picture_buffer = std::unique_ptr<T[], Picture_free>;

// `count` uninitialised T, or null.
template <class T>
Picture_buffer<T> Picture_buffer_of(std::size_t count) {
    if (count == 0) {
        count = 1;
    }
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
        return nullptr;
    }
    return Picture_buffer<T>(static_cast<T *>(Picture_allocate(count * sizeof(T))));
}
