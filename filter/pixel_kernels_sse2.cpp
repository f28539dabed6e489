// SSE2 kernels, 16 bytes at a time. SSE2 is always there on x86-64 but not on every
// 32-bit x86, so this code is compiled for it explicitly and chosen at run time.
#include "filter/pixel_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

// Every function from here to the end of the kernels is compiled for the instruction set.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

namespace kv {
namespace {

using Vector = __m128i;
inline constexpr std::size_t kVectorBytes = 16;

__m128i Load(const std::uint8_t *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

void Store(std::uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

__m128i LoadLanes(const std::uint16_t *p) {
  return _mm_load_si128(reinterpret_cast<const __m128i *>(p));
}

__m128i Broadcast(std::uint16_t value) { return _mm_set1_epi16(static_cast<short>(value)); }

__m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }

__m128i MulHi(__m128i a, __m128i b) { return _mm_mulhi_epu16(a, b); }

// 16 bytes: each byte c becomes mulhi(2c, multiplier), with the multipliers of the low
// and of the high bytes of its lanes. The results are bytes, so no packing is needed.
struct ForwardLanes {
  __m128i lowMultiplier, highMultiplier;
};

ForwardLanes ForwardLanesOf(__m128i lowMultiplier, __m128i highMultiplier) {
  return {lowMultiplier, highMultiplier};
}

__m128i ForwardBytes(__m128i bytes, const ForwardLanes &k) {
  const __m128i low = _mm_and_si128(bytes, Broadcast(0x00FF));
  const __m128i high = _mm_srli_epi16(bytes, 8);
  const __m128i scaledLow = MulHi(_mm_add_epi16(low, low), k.lowMultiplier);
  const __m128i scaledHigh = MulHi(_mm_add_epi16(high, high), k.highMultiplier);
  return _mm_or_si128(scaledLow, _mm_slli_epi16(scaledHigh, 8));
}

// Each lane's low byte times its weight w; each lane's high byte, in place (256c), by a
// high multiply with its weight as held (256w): 2^16 cw / 2^16.
__m128i LowLanes(__m128i bytes, __m128i weights) {
  return _mm_mullo_epi16(_mm_and_si128(bytes, Broadcast(0x00FF)), weights);
}
__m128i HighLanes(__m128i bytes, __m128i weights) {
  return _mm_mulhi_epu16(_mm_and_si128(bytes, Broadcast(0xFF00)), weights);
}

// Packing saturates the values above 255 to 255; the unpacking puts each low byte back
// before its high byte.
__m128i Interleave(__m128i low, __m128i high) {
  const __m128i packed = _mm_packus_epi16(low, high);
  return _mm_unpacklo_epi8(packed, _mm_srli_si128(packed, 8));
}

// Eight 16-bit pixels: each field, doubled, goes through its channel's multiplier, as the
// bytes do above; a 1-5-5-5 pixel keeps its top bit.
template <bool k555>
__m128i WarmPixels(__m128i v, __m128i red, __m128i green, __m128i blue) {
  const __m128i fiveBits = Broadcast(0x3E);
  const __m128i greenBits = Broadcast(k555 ? 0x3E : 0x7E);
  const __m128i b = _mm_mulhi_epu16(_mm_and_si128(_mm_slli_epi16(v, 1), fiveBits), blue);
  const __m128i g = _mm_mulhi_epu16(_mm_and_si128(_mm_srli_epi16(v, 4), greenBits), green);
  const __m128i r = _mm_mulhi_epu16(_mm_and_si128(_mm_srli_epi16(v, k555 ? 9 : 10), fiveBits), red);
  const __m128i channels =
      _mm_or_si128(b, _mm_or_si128(_mm_slli_epi16(g, 5), _mm_slli_epi16(r, k555 ? 10 : 11)));
  if constexpr (k555) return _mm_or_si128(channels, _mm_and_si128(v, Broadcast(0x8000)));
  return channels;
}

const PixelKernels &ShorterRuns() { return ReferenceKernels(); }

#include "filter/pixel_kernel_loops.inc"

constexpr PixelKernels kSse2{"sse2", &Bgrx32, &Bgr24, &Warm16};

}  // namespace
}  // namespace kv

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const kv::PixelKernels *kv::Sse2Kernels() { return &kSse2; }

#else

const kv::PixelKernels *kv::Sse2Kernels() { return nullptr; }

#endif
