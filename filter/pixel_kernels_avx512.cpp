// AVX-512 (F and BW) kernels, 64 bytes at a time, compiled for it here only and chosen at
// run time when the processor has it. Whole 64-byte stores into a staging row that starts
// on a 64-byte boundary are what let a conversion run about as fast as a copy. Runs too
// short for a block go to the AVX2 kernels, which any processor with AVX-512 runs.
#include "filter/pixel_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Every function from here to the end of the kernels is compiled for the instruction set.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#endif

namespace kv {
namespace {

using Vector = __m512i;
inline constexpr std::size_t kVectorBytes = 64;

__m512i Load(const std::uint8_t *p) { return _mm512_loadu_si512(p); }

void Store(std::uint8_t *p, __m512i v) { _mm512_storeu_si512(p, v); }

__m512i LoadLanes(const std::uint16_t *p) { return _mm512_load_si512(p); }

__m512i Broadcast(std::uint16_t value) { return _mm512_set1_epi16(static_cast<short>(value)); }

__m512i Add(__m512i a, __m512i b) { return _mm512_add_epi16(a, b); }

__m512i MulHi(__m512i a, __m512i b) { return _mm512_mulhi_epu16(a, b); }

// The byte of each 16-bit lane that the weights' nonzero byte picks, times that weight
// (a weight of at most 127, so the product never saturates).
__m512i LowLanes(__m512i bytes, __m512i weights) { return _mm512_maddubs_epi16(bytes, weights); }
__m512i HighLanes(__m512i bytes, __m512i weights) { return _mm512_maddubs_epi16(bytes, weights); }

// Two vectors of one byte value per 16-bit lane: packed, saturating above 255, and each
// low byte put back before its high byte (packing works within 128-bit quarters, and so
// does the shuffle).
alignas(64) constexpr std::uint8_t kInterleaveOrder[64] = {
    0, 8,  1, 9,  2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8,  1, 9,  2, 10,
    3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8,  1, 9,  2, 10, 3, 11, 4, 12, 5, 13,
    6, 14, 7, 15, 0, 8,  1, 9,  2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

__m512i Interleave(__m512i low, __m512i high) {
  return _mm512_shuffle_epi8(_mm512_packus_epi16(low, high), _mm512_load_si512(kInterleaveOrder));
}

// (mask AND a) OR (NOT mask AND b), bit by bit.
__m512i Select(std::uint16_t mask, __m512i a, __m512i b) {
  return _mm512_ternarylogic_epi32(Broadcast(mask), a, b, 0xCA);
}

// The forward arithmetic of one vector of a block. A low byte c becomes mulhi(2c, m), as
// in the other kernels. A high byte is scaled where it stands, so that no packing or
// shuffle is needed: with X = 256c + fill, mulhi(X, M) holds the result in its high byte
// and junk below, which the low byte's result replaces. M = 2m (saturated): for pct < 100
// it exceeds 2^16 pct / 100 by less than 2, so X M / 2^24 exceeds c pct / 100 by less
// than 255 * 2 / 2^16 < 1/100, less than the gap to the next whole number. For 100 %
// (m = 2^15) M is 65535 and fill 255: (256c + 255) * 65535 / 2^24 lies in [c + 0.99, c + 1).
struct ForwardLanes {
  __m512i lowMultiplier, highMultiplier, highFill;
};

ForwardLanes ForwardLanesOf(__m512i lowMultiplier, __m512i highMultiplier) {
  const __mmask32 hundred = _mm512_cmpeq_epi16_mask(highMultiplier, Broadcast(0x8000));
  return {lowMultiplier, _mm512_adds_epu16(highMultiplier, highMultiplier),
          _mm512_maskz_mov_epi16(hundred, Broadcast(0x00FF))};
}

// 64 bytes, each byte c becoming floor(c * pct / 100).
__m512i ForwardBytes(__m512i bytes, const ForwardLanes &k) {
  const __m512i low = MulHi(_mm512_maddubs_epi16(bytes, Broadcast(0x0002)), k.lowMultiplier);
  // (bytes AND 0xFF00) OR fill
  const __m512i high = MulHi(_mm512_ternarylogic_epi32(bytes, Broadcast(0xFF00), k.highFill, 0xEA),
                             k.highMultiplier);
  return Select(0xFF00, high, low);
}

// 32 16-bit pixels. Each field, at twice its value and put where mulhi by its channel's
// multiplier leaves the result at the field's own place (junk below, masked away), as
// mulhi(2c, multiplier) = floor(mulhi(2c << k, multiplier) / 2^k).
template <bool k555>
__m512i WarmPixels(__m512i v, __m512i red, __m512i green, __m512i blue) {
  const __m512i twice = _mm512_add_epi16(v, v);
  const __m512i b = _mm512_mulhi_epu16(_mm512_and_si512(twice, Broadcast(0x003E)), blue);
  const __m512i g =
      _mm512_mulhi_epu16(_mm512_and_si512(twice, Broadcast(k555 ? 0x07C0 : 0x0FC0)), green);
  if constexpr (k555) {
    // Red, doubled, is 2048r: the result lands at bits 10-14.
    const __m512i r = _mm512_mulhi_epu16(_mm512_and_si512(twice, Broadcast(0xF800)), red);
    return Select(0x8000, v, Select(0x001F, b, Select(0x03E0, g, r)));
  }
  // Red at bits 11-15 cannot be doubled in place: 2048r lands at bits 10-14, then doubles.
  __m512i r = _mm512_mulhi_epu16(_mm512_and_si512(v, Broadcast(0xF800)), red);
  r = _mm512_add_epi16(r, r);
  return Select(0x001F, b, Select(0x07E0, g, r));
}

const PixelKernels &ShorterRuns() { return *Avx2Kernels(); }

#include "filter/pixel_kernel_loops.inc"

constexpr PixelKernels kAvx512{"avx512", &Bgrx32, &Bgr24, &Warm16};

}  // namespace
}  // namespace kv

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const kv::PixelKernels *kv::Avx512Kernels() { return &kAvx512; }

#else

const kv::PixelKernels *kv::Avx512Kernels() { return nullptr; }

#endif
