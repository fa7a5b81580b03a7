#pragma once
// The UTF-8 walker of outline text: one character at a time from a byte range,
// never reading beyond its end, invalid input as U+FFFD.
#include <cstddef>
#include <cstdint>

// The character that stands for any invalid part of a string.
inline constexpr char32_t Utf8_replacement = 0xFFFD;

// One step of the walk: the character and how many bytes it took (1 to 4).
struct Utf8_step {
    char32_t code;
    uint8_t length;
};

// Decodes the character at text[0] of a range of `left` bytes (at least 1). A
// valid sequence gives its scalar value; otherwise U+FFFD for the maximal subpart
// of an ill-formed sequence (Unicode's recommended practice, which Python's
// decode(errors="replace") follows): a lead byte and the continuation bytes that
// could still have completed it, or a single byte that can start nothing.
Utf8_step Utf8_next(const uint8_t *text, std::size_t left);
