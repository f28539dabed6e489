// AVX2 kernels, 32 bytes at a time, compiled for AVX2 here only and chosen at run time
// when the processor has it.
#include "filter/pixel_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// Every function from here to the end of the kernels is compiled for the instruction set.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace kv {
namespace {

using Vector = __m256i;
inline constexpr std::size_t kVectorBytes = 32;

__m256i Load(const std::uint8_t *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

void Store(std::uint8_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

__m256i LoadLanes(const std::uint16_t *p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(p));
}

__m256i Broadcast(std::uint16_t value) { return _mm256_set1_epi16(static_cast<short>(value)); }

__m256i Add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }

__m256i MulHi(__m256i a, __m256i b) { return _mm256_mulhi_epu16(a, b); }

// The byte of each 16-bit lane that the weights' nonzero byte picks, times that weight
// (a weight of at most 127, so the product never saturates).
__m256i LowLanes(__m256i bytes, __m256i weights) { return _mm256_maddubs_epi16(bytes, weights); }
__m256i HighLanes(__m256i bytes, __m256i weights) { return _mm256_maddubs_epi16(bytes, weights); }

// Two vectors of one byte value per 16-bit lane: packed, saturating above 255, and each
// low byte put back before its high byte (packing works within 128-bit halves, and so
// does the shuffle).
__m256i Interleave(__m256i low, __m256i high) {
  const __m256i order = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8,
                                         1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
  return _mm256_shuffle_epi8(_mm256_packus_epi16(low, high), order);
}

// 32 bytes: each byte c becomes mulhi(2c, multiplier), with the multipliers of the low
// and of the high bytes of its lanes.
struct ForwardLanes {
  __m256i lowMultiplier, highMultiplier;
};

ForwardLanes ForwardLanesOf(__m256i lowMultiplier, __m256i highMultiplier) {
  return {lowMultiplier, highMultiplier};
}

__m256i ForwardBytes(__m256i bytes, const ForwardLanes &k) {
  const __m256i low = MulHi(_mm256_maddubs_epi16(bytes, Broadcast(0x0002)), k.lowMultiplier);
  const __m256i high = MulHi(_mm256_maddubs_epi16(bytes, Broadcast(0x0200)), k.highMultiplier);
  return Interleave(low, high);
}

// Sixteen 16-bit pixels: each field, doubled, goes through its channel's multiplier, as
// the bytes do above; a 1-5-5-5 pixel keeps its top bit.
template <bool k555>
__m256i WarmPixels(__m256i v, __m256i red, __m256i green, __m256i blue) {
  const __m256i fiveBits = Broadcast(0x3E);
  const __m256i greenBits = Broadcast(k555 ? 0x3E : 0x7E);
  const __m256i b = _mm256_mulhi_epu16(_mm256_and_si256(_mm256_slli_epi16(v, 1), fiveBits), blue);
  const __m256i g = _mm256_mulhi_epu16(_mm256_and_si256(_mm256_srli_epi16(v, 4), greenBits), green);
  const __m256i r =
      _mm256_mulhi_epu16(_mm256_and_si256(_mm256_srli_epi16(v, k555 ? 9 : 10), fiveBits), red);
  const __m256i channels = _mm256_or_si256(
      b, _mm256_or_si256(_mm256_slli_epi16(g, 5), _mm256_slli_epi16(r, k555 ? 10 : 11)));
  if constexpr (k555) return _mm256_or_si256(channels, _mm256_and_si256(v, Broadcast(0x8000)));
  return channels;
}

const PixelKernels &ShorterRuns() { return ReferenceKernels(); }

#include "filter/pixel_kernel_loops.inc"

constexpr PixelKernels kAvx2{"avx2", &Bgrx32, &Bgr24, &Warm16};

}  // namespace
}  // namespace kv

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const kv::PixelKernels *kv::Avx2Kernels() { return &kAvx2; }

#else

const kv::PixelKernels *kv::Avx2Kernels() { return nullptr; }

#endif
