#pragma once
// A short name for a transfer's or an image's content, shared by the call record
// and the usage report.
#include <cstddef>
#include <cstdint>

namespace sim {

/// FNV-1a hash (32 bits) of `count` bytes at `data`.
inline uint32_t fnv1a(const void *data, std::size_t count) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) {
        h = (h ^ bytes[i]) * 16777619u;
    }
    return h;
}

}  // namespace sim
