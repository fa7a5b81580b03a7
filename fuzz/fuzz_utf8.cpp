// libFuzzer target of outline text's UTF-8 walker: any bytes are walked to their
// end, each step checked against a reference built another way (a sequence decoded
// by its bit pattern is valid when encoding the value gives the same bytes back and
// the value is a scalar value). A valid sequence must be decoded as itself; where
// none starts, the walker must give U+FFFD for the maximal subpart: the longest
// prefix that some valid sequence starts with, at least one byte. Reading past the
// input is caught by AddressSanitizer (the input is an exact-size heap copy).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/utf8.h"

namespace {

// The UTF-8 bytes of a scalar value.
std::size_t Encode(char32_t v, uint8_t *out) {
    if (v < 0x80) {
        out[0] = static_cast<uint8_t>(v);
        return 1;
    }
    if (v < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (v >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (v & 0x3F));
        return 2;
    }
    if (v < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (v >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((v >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (v & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (v >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((v >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((v >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (v & 0x3F));
    return 4;
}

// The length a lead byte's bit pattern claims (0 for a continuation or 0xF8 up).
std::size_t Claimed(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    return 0;
}

bool Scalar(char32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// Whether bytes[0 .. n) is exactly one valid sequence; its value in *value.
bool Valid(const uint8_t *bytes, std::size_t n, char32_t *value) {
    if (n == 0 || Claimed(bytes[0]) != n) {
        return false;
    }
    char32_t v = n == 1 ? bytes[0] : bytes[0] & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return false;
        }
        v = (v << 6) | (bytes[i] & 0x3F);
    }
    uint8_t again[4];
    if (!Scalar(v) || Encode(v, again) != n || std::memcmp(again, bytes, n) != 0) {
        return false;
    }
    *value = v;
    return true;
}

// Whether some valid sequence starts with bytes[0 .. m).
bool Valid_prefix(const uint8_t *bytes, std::size_t m) {
    const std::size_t n = Claimed(bytes[0]);
    if (n == 0 || m > n) {
        return false;
    }
    uint8_t trial[4];
    std::memcpy(trial, bytes, m);
    char32_t ignored = 0;
    for (unsigned second = 0x80; second <= 0xBF; ++second) {
        for (std::size_t i = m; i < n; ++i) {
            trial[i] = i == 1 ? static_cast<uint8_t>(second) : 0x80;
        }
        if (Valid(trial, n, &ignored)) {
            return true;
        }
        if (m >= 2) {
            break;  // the second byte is given: one completion tells
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::vector<uint8_t> exact(data, data + size);
    const uint8_t *bytes = exact.data();
    for (std::size_t at = 0; at < size;) {
        const std::size_t left = size - at;
        const Utf8_step step = Utf8_next(bytes + at, left);
        if (step.length < 1 || step.length > 4 || step.length > left || !Scalar(step.code)) {
            std::abort();
        }
        const std::size_t n = Claimed(bytes[at]);
        char32_t value = 0;
        if (n != 0 && n <= left && Valid(bytes + at, n, &value)) {
            if (step.code != value || step.length != n) {
                std::abort();  // a valid sequence not decoded as itself
            }
        } else {
            std::size_t subpart = 1;
            while (subpart < left && subpart < 4 && Valid_prefix(bytes + at, subpart + 1)) {
                ++subpart;
            }
            if (step.code != Utf8_replacement || step.length != subpart) {
                std::abort();  // invalid input not replaced by its maximal subpart
            }
        }
        at += step.length;
    }
    return 0;
}
