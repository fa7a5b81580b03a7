// UTF-8 by the table of well-formed byte sequences: a lead byte fixes the length
// and the range of the second byte (which excludes overlong forms, surrogates and
// values beyond U+10FFFF); the later bytes are any continuation byte.
#include "text/utf8.h"

namespace {

constexpr bool Continuation(uint8_t byte) { return (byte & 0xC0u) == 0x80u; }

struct Lead {
    uint8_t length;  // 0: not a lead byte
    uint8_t low;     // the second byte's range
    uint8_t high;
    uint8_t bits;    // the lead byte's payload mask
};

constexpr Lead Lead_of(uint8_t byte) {
    if (byte < 0xC2) {
        return {0, 0, 0, 0};  // continuation bytes, and C0 C1 (always overlong)
    }
    if (byte < 0xE0) {
        return {2, 0x80, 0xBF, 0x1F};
    }
    if (byte == 0xE0) {
        return {3, 0xA0, 0xBF, 0x0F};  // below A0: overlong
    }
    if (byte == 0xED) {
        return {3, 0x80, 0x9F, 0x0F};  // above 9F: surrogates
    }
    if (byte < 0xF0) {
        return {3, 0x80, 0xBF, 0x0F};
    }
    if (byte == 0xF0) {
        return {4, 0x90, 0xBF, 0x07};  // below 90: overlong
    }
    if (byte < 0xF4) {
        return {4, 0x80, 0xBF, 0x07};
    }
    if (byte == 0xF4) {
        return {4, 0x80, 0x8F, 0x07};  // above 8F: beyond U+10FFFF
    }
    return {0, 0, 0, 0};  // F5 to FF start nothing
}

}  // namespace

Utf8_step Utf8_next(const uint8_t *text, std::size_t left) {
    const uint8_t first = text[0];
    if (first < 0x80) {
        return {first, 1};
    }
    const Lead lead = Lead_of(first);
    if (lead.length == 0) {
        return {Utf8_replacement, 1};
    }
    char32_t code = first & lead.bits;
    for (uint8_t i = 1; i < lead.length; ++i) {
        if (i >= left) {
            return {Utf8_replacement, i};  // cut short by the end
        }
        const uint8_t byte = text[i];
        const bool fits = i == 1 ? byte >= lead.low && byte <= lead.high : Continuation(byte);
        if (!fits) {
            return {Utf8_replacement, i};  // the bytes so far were a maximal subpart
        }
        code = (code << 6) | (byte & 0x3Fu);
    }
    return {code, lead.length};
}
