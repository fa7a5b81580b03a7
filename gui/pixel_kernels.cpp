// The pixel kernels' forms and the one choice among their sets (see
// gui/pixel_kernels.h). The vector forms are written with the compiler's vector
// extension (128-bit vectors, which become SSE2 on the PC and NEON on 64-bit Pis)
// and, where the extension has no such operation, with SSE2's and SSSE3's own
// calls. A target without a vector unit (a 32-bit Pi OS built without NEON) would
// emulate every element through memory, slower than the generic loops, so it has
// the generic set alone.
#include "gui/pixel_kernels.h"

#include <array>
#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// --- Generic forms ------------------------------------------------------------

// Four pixels gathered into one 8-byte store: the stores, not the lookups, bound
// a plain loop of one store a pixel.
void Look_up_generic(const uint16_t *colours, const uint8_t *indices, uint32_t count, uint16_t *out) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4, indices += 4) {
        pixels::Put_four(out + i, pixels::Four(colours[indices[0]], colours[indices[1]], colours[indices[2]],
                                               colours[indices[3]]));
    }
    for (; i < count; ++i, ++indices) {
        out[i] = colours[*indices];
    }
}

template <uint32_t Bytes, uint16_t (*Convert)(uint32_t)>
void Groups_generic(const uint8_t *p, uint32_t groups, uint16_t *out) {
    // 3-byte pixels read as 4-byte words: the last one takes a byte of the pixel
    // after the groups.
    constexpr uint32_t Read = Bytes == 3 ? 4 : Bytes;
    for (uint32_t i = 0; i < 8 * groups; ++i, p += Bytes) {
        out[i] = Convert(pixels::Le_word<Read>(p));
    }
}

void Reverse_generic(const uint16_t *line, uint32_t count, uint16_t *last) {
    for (uint32_t i = 0; i < count; ++i) {
        last[-static_cast<std::ptrdiff_t>(i)] = line[i];
    }
}

// A column's stores one after the other along the buffer, with the step fixed.
template <std::ptrdiff_t Down>
void Turn_columns(const uint16_t *lines, std::size_t line_step, uint32_t rows, uint32_t width, uint16_t *column,
                  std::ptrdiff_t across) {
    for (uint32_t i = 0; i < width; ++i, column += across) {
        uint16_t *at = column;
        for (uint32_t k = 0; k < rows; ++k, at += Down) {
            *at = lines[k * line_step + i];
        }
    }
}

void Turn_generic(const uint16_t *lines, std::size_t line_step, uint32_t rows, uint32_t width, uint16_t *column,
                  std::ptrdiff_t across, std::ptrdiff_t down) {
    if (down > 0) {
        Turn_columns<1>(lines, line_step, rows, width, column, across);
    } else {
        Turn_columns<-1>(lines, line_step, rows, width, column, across);
    }
}

constexpr Pixel_kernels Generic = {
    "generic",
    Look_up_generic,
    Groups_generic<3, pixels::From_888>,
    Groups_generic<4, pixels::From_888>,
    Groups_generic<2, pixels::From_555>,
    Groups_generic<2, pixels::From_565>,
    Reverse_generic,
    Turn_generic,
};

// --- Vector forms -------------------------------------------------------------

#if defined(__SSE2__) || defined(__ARM_NEON)
constexpr bool Have_vectors = true;
#else
constexpr bool Have_vectors = false;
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
// Eight entries at a time, each loaded straight into its element (SSE2's pinsrw):
// two instructions a pixel, where packing them into words by shifts takes four.
// The compiler's vector extension has no such build, so this one is written with
// SSE2's own calls.
void Look_up_sse2(const uint16_t *colours, const uint8_t *indices, uint32_t count, uint16_t *out) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8, indices += 8) {
        __m128i v = _mm_cvtsi32_si128(colours[indices[0]]);
        v = _mm_insert_epi16(v, colours[indices[1]], 1);
        v = _mm_insert_epi16(v, colours[indices[2]], 2);
        v = _mm_insert_epi16(v, colours[indices[3]], 3);
        v = _mm_insert_epi16(v, colours[indices[4]], 4);
        v = _mm_insert_epi16(v, colours[indices[5]], 5);
        v = _mm_insert_epi16(v, colours[indices[6]], 6);
        v = _mm_insert_epi16(v, colours[indices[7]], 7);
        Store(out + i, reinterpret_cast<U16x8>(v));
    }
    Look_up_generic(colours, indices, count - i, out + i);
}
constexpr auto Look_up_vectors = Look_up_sse2;
#else
// NEON has no faster build of a vector from eight table entries than the four
// pixels a store of the generic form.
constexpr auto Look_up_vectors = Look_up_generic;
#endif

// Elements 0, 2, .. 14 and 1, 3, .. 15 of a followed by b.
inline U16x8 Evens(U16x8 a, U16x8 b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14); }
inline U16x8 Odds(U16x8 a, U16x8 b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15); }

// Stored colours of eight 8-8-8 pixels from their blue and green bytes (`low`, blue
// in the low byte) and their red bytes (low byte of `high`). The stored colour is
// RGB565 with its bytes swapped: red's top five bits and green's top three in the
// low byte, green's next three and blue's top five in the high byte.
inline U16x8 Stored_from_halves(U16x8 low, U16x8 high) {
    return (high & 0xF8) | (low >> 13) | ((low << 3) & 0xE000) | ((low << 5) & 0x1F00);
}

template <U16x8 (*Eight)(const uint8_t *), uint32_t Bytes>
void Groups_vectors(const uint8_t *p, uint32_t groups, uint16_t *out) {
    for (uint32_t g = 0; g < groups; ++g, p += 8 * Bytes, out += 8) {
        Store(out, Eight(p));
    }
}

// 24 bits: two pixels of each 8-byte load move into 32-bit lanes of their own; the
// last load takes two bytes of the ninth pixel.
U16x8 Eight_888_in_3(const uint8_t *p) {
    const auto spread = [](U64x2 pair) { return (pair & 0xFFFFFF) | ((pair << 8) & 0xFFFFFF00000000); };
    const U64x2 first = spread(U64x2{Load_u64(p), Load_u64(p + 6)});
    const U64x2 second = spread(U64x2{Load_u64(p + 12), Load_u64(p + 18)});
    const auto a = reinterpret_cast<U16x8>(first);
    const auto b = reinterpret_cast<U16x8>(second);
    return Stored_from_halves(Evens(a, b), Odds(a, b));
}

U16x8 Eight_888_in_4(const uint8_t *p) {
    const auto a = Load<U16x8>(p);
    const auto b = Load<U16x8>(p + 16);
    return Stored_from_halves(Evens(a, b), Odds(a, b));
}

U16x8 Eight_555(const uint8_t *p) {
    const auto pixels = Load<U16x8>(p);
    const U16x8 colours = ((pixels & 0x7FE0) << 1) | (pixels & 0x001F);
    return (colours << 8) | (colours >> 8);
}

U16x8 Eight_565(const uint8_t *p) {
    const auto pixels = Load<U16x8>(p);
    return (pixels << 8) | (pixels >> 8);
}

// The elements in the opposite order: the halves of each 32-bit element swapped by
// shifts, then the 32-bit elements reversed (one shuffle SSE2 has, where a reversal
// of 16-bit elements would be built element by element).
inline U16x8 Reversed(U16x8 v) {
    auto pairs = reinterpret_cast<U32x4>(v);
    pairs = (pairs << 16) | (pairs >> 16);
    return reinterpret_cast<U16x8>(__builtin_shufflevector(pairs, pairs, 3, 2, 1, 0));
}

void Reverse_vectors(const uint16_t *line, uint32_t count, uint16_t *last) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Store(last - i - 7, Reversed(Load<U16x8>(line + i)));
    }
    Reverse_generic(line + i, count - i, last - i);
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

// Eight columns of a full band: lines stepping down the buffer (down -1) go in
// backwards, so that each turned column reads in address order.
template <std::ptrdiff_t Down>
void Turn_blocks(const uint16_t *lines, std::size_t line_step, uint32_t blocks, uint16_t *column,
                 std::ptrdiff_t across) {
    for (uint32_t b = 0; b < blocks; ++b, lines += 8, column += 8 * across) {
        std::array<U16x8, 8> block;
        for (uint32_t k = 0; k < 8; ++k) {
            block[Down > 0 ? k : 7 - k] = Load<U16x8>(lines + k * line_step);
        }
        Transpose(block);
        uint16_t *lowest = Down > 0 ? column : column + 7 * Down;
        for (uint32_t j = 0; j < 8; ++j, lowest += across) {
            Store(lowest, block[j]);
        }
    }
}

void Turn_vectors(const uint16_t *lines, std::size_t line_step, uint32_t rows, uint32_t width, uint16_t *column,
                  std::ptrdiff_t across, std::ptrdiff_t down) {
    uint32_t done = 0;
    if (rows == 8) {
        const uint32_t blocks = width / 8;
        if (down > 0) {
            Turn_blocks<1>(lines, line_step, blocks, column, across);
        } else {
            Turn_blocks<-1>(lines, line_step, blocks, column, across);
        }
        done = 8 * blocks;
    }
    Turn_generic(lines + done, line_step, rows, width - done, column + static_cast<std::ptrdiff_t>(done) * across, across, down);
}

// The direct-colour groups are written for little-endian pixels in memory; a
// big-endian target with a vector unit keeps their generic forms.
constexpr Pixel_kernels Vectors = {
    "vectors",
    Look_up_vectors,
    Host_is_little_endian ? Groups_vectors<Eight_888_in_3, 3> : Generic.groups_888_in_3,
    Host_is_little_endian ? Groups_vectors<Eight_888_in_4, 4> : Generic.groups_888_in_4,
    Host_is_little_endian ? Groups_vectors<Eight_555, 2> : Generic.groups_555,
    Host_is_little_endian ? Groups_vectors<Eight_565, 2> : Generic.groups_565,
    Reverse_vectors,
    Turn_vectors,
};

#if defined(__x86_64__) || defined(__i386__)
// The PC's SSE2 has no byte shuffle; SSSE3 (nearly every PC processor since 2008)
// picks a group's blue-green pairs and red bytes out of two loads in four shuffles,
// in place of the eleven steps of the SSE2 form.
[[gnu::target("ssse3")]] void Groups_888_in_3_ssse3(const uint8_t *p, uint32_t groups, uint16_t *out) {
    for (uint32_t g = 0; g < groups; ++g, p += 24, out += 8) {
        // Bytes 0-15 and 8-23 of the group: row byte n is a[n], or b[n - 8] at index n + 8.
        const auto a = Load<U8x16>(p);
        const auto b = Load<U8x16>(p + 8);
        const U8x16 blue_green = __builtin_shufflevector(a, b, 0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, 24, 26, 27, 29, 30);
        // Red bytes in the low byte of each element; the high byte is masked off.
        const U8x16 red = __builtin_shufflevector(a, b, 2, 2, 5, 5, 8, 8, 11, 11, 14, 14, 25, 25, 28, 28, 31, 31);
        Store(out, Stored_from_halves(reinterpret_cast<U16x8>(blue_green), reinterpret_cast<U16x8>(red)));
    }
}

constexpr Pixel_kernels Vectors_ssse3 = {
    "vectors with SSSE3",   Vectors.look_up, Groups_888_in_3_ssse3, Vectors.groups_888_in_4,
    Vectors.groups_555,     Vectors.groups_565, Vectors.reverse, Vectors.turn,
};

bool Have_ssse3() { return Have_vectors && __builtin_cpu_supports("ssse3"); }
#else
constexpr const Pixel_kernels &Vectors_ssse3 = Vectors;
bool Have_ssse3() { return false; }
#endif

const Pixel_kernels *Fastest() {
    if (Have_ssse3()) {
        return &Vectors_ssse3;
    }
    return Have_vectors ? &Vectors : &Generic;
}

// The choice, made at the first use (relaxed: every thread that makes it makes the
// same one, and a forced set is set before the paths run).
std::atomic<const Pixel_kernels *> Chosen{nullptr};

}  // namespace

bool Pixel_kernels_available(Pixel_kernel_set set) {
    switch (set) {
    case Pixel_kernel_set::Generic:
        return true;
    case Pixel_kernel_set::Vectors:
        return Have_vectors;
    case Pixel_kernel_set::Vectors_ssse3:
        return Have_ssse3();
    }
    return false;
}

const Pixel_kernels &Pixel_kernels_of(Pixel_kernel_set set) {
    switch (set) {
    case Pixel_kernel_set::Vectors:
        return Vectors;
    case Pixel_kernel_set::Vectors_ssse3:
        return Vectors_ssse3;
    case Pixel_kernel_set::Generic:
        break;
    }
    return Generic;
}

const Pixel_kernels &Pixel_kernels_active() {
    const Pixel_kernels *chosen = Chosen.load(std::memory_order_relaxed);
    if (chosen == nullptr) {
        chosen = Fastest();
        Chosen.store(chosen, std::memory_order_relaxed);
    }
    return *chosen;
}

bool Pixel_kernels_use(Pixel_kernel_set set) {
    if (!Pixel_kernels_available(set)) {
        return false;
    }
    Chosen.store(&Pixel_kernels_of(set), std::memory_order_relaxed);
    return true;
}

void Pixel_kernels_reset() { Chosen.store(Fastest(), std::memory_order_relaxed); }
