#pragma once
// Eight pixels at a time: 128-bit vectors of the compiler's vector extension, which
// become SSE2 on the PC and NEON on 64-bit Pis. Where the target has no vector unit
// (a 32-bit Pi OS built without NEON), the compiler would emulate every element
// through memory, slower than the plain loops, so the pixel paths test
// Have_vectors and keep their scalar loops there.
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gui_vectors {

#if defined(__SSE2__) || defined(__ARM_NEON)
inline constexpr bool Have_vectors = true;
#else
inline constexpr bool Have_vectors = false;
#endif

using U8x16 = uint8_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U32x4 = uint32_t __attribute__((vector_size(16)));
using U64x2 = uint64_t __attribute__((vector_size(16)));

// Sixteen bytes from or to any address (no alignment needed).
template <class Vector>
inline Vector Load(const void *from) {
    Vector v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
inline void Store(void *to, U16x8 v) { std::memcpy(to, &v, sizeof v); }

inline uint64_t Load_u64(const uint8_t *from) {
    uint64_t v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

#if defined(__SSE2__)
// table[indices[0]] .. table[indices[7]] as one vector, each entry loaded straight
// into its element (SSE2's pinsrw): two instructions a pixel, where packing them
// into words by shifts takes four. The compiler's vector extension has no such
// build, so this one is written with SSE2's own calls.
inline U16x8 Looked_up(const uint16_t *table, const uint8_t *indices) {
    __m128i v = _mm_cvtsi32_si128(table[indices[0]]);
    v = _mm_insert_epi16(v, table[indices[1]], 1);
    v = _mm_insert_epi16(v, table[indices[2]], 2);
    v = _mm_insert_epi16(v, table[indices[3]], 3);
    v = _mm_insert_epi16(v, table[indices[4]], 4);
    v = _mm_insert_epi16(v, table[indices[5]], 5);
    v = _mm_insert_epi16(v, table[indices[6]], 6);
    v = _mm_insert_epi16(v, table[indices[7]], 7);
    return reinterpret_cast<U16x8>(v);
}
#endif

// Elements 0, 2, .. 14 and 1, 3, .. 15 of a followed by b.
inline U16x8 Evens(U16x8 a, U16x8 b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14); }
inline U16x8 Odds(U16x8 a, U16x8 b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15); }

// The elements in the opposite order: the halves of each 32-bit element swapped by
// shifts, then the 32-bit elements reversed (one shuffle SSE2 has, where a reversal
// of 16-bit elements would be built element by element).
inline U16x8 Reversed(U16x8 v) {
    auto pairs = reinterpret_cast<U32x4>(v);
    pairs = (pairs << 16) | (pairs >> 16);
    return reinterpret_cast<U16x8>(__builtin_shufflevector(pairs, pairs, 3, 2, 1, 0));
}

// The 8 x 8 block whose rows are r[0] .. r[7], turned so that r[j] holds what was
// column j (r[j][k] = old r[k][j]): pairs of 16-bit elements, then of 32-bit, then
// of 64-bit are interleaved, three steps of eight two-input shuffles.
inline void Transpose(std::array<U16x8, 8> &r) {
    const auto low16 = [](U16x8 a, U16x8 b) { return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11); };
    const auto high16 = [](U16x8 a, U16x8 b) { return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15); };
    const auto low32 = [](U16x8 a, U16x8 b) { return __builtin_shufflevector(a, b, 0, 1, 8, 9, 2, 3, 10, 11); };
    const auto high32 = [](U16x8 a, U16x8 b) { return __builtin_shufflevector(a, b, 4, 5, 12, 13, 6, 7, 14, 15); };
    const auto low64 = [](U16x8 a, U16x8 b) { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11); };
    const auto high64 = [](U16x8 a, U16x8 b) { return __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15); };
    // t: rows k and k + 1 interleaved (columns 0-3, then 4-7).
    const U16x8 t0 = low16(r[0], r[1]), t1 = high16(r[0], r[1]);
    const U16x8 t2 = low16(r[2], r[3]), t3 = high16(r[2], r[3]);
    const U16x8 t4 = low16(r[4], r[5]), t5 = high16(r[4], r[5]);
    const U16x8 t6 = low16(r[6], r[7]), t7 = high16(r[6], r[7]);
    // u: four rows' elements of two columns each (0-1, 2-3, 4-5, 6-7).
    const U16x8 u0 = low32(t0, t2), u1 = high32(t0, t2), u2 = low32(t1, t3), u3 = high32(t1, t3);
    const U16x8 u4 = low32(t4, t6), u5 = high32(t4, t6), u6 = low32(t5, t7), u7 = high32(t5, t7);
    r = {low64(u0, u4), high64(u0, u4), low64(u1, u5), high64(u1, u5),
         low64(u2, u6), high64(u2, u6), low64(u3, u7), high64(u3, u7)};
}

}  // namespace gui_vectors
