// AVX2 kernels, 32 bytes at a time, compiled for AVX2 here only and chosen at run time
// when the processor has it.
#include "filter/pixel_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace kv {
namespace {

inline constexpr std::size_t kVectorBytes = 32;

__m128i LoadHalf(const std::uint8_t *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

__m256i Load(const std::uint8_t *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

void Store(std::uint8_t *p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v); }

__m256i LoadConstants(const std::uint16_t *p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(p));
}

// 32 bytes, each c becoming (2c * m) >> 16 with the multiplier m of its position.
__m256i ForwardBytes(const std::uint8_t *src, const std::uint16_t *multiplier) {
  __m256i lo = _mm256_cvtepu8_epi16(LoadHalf(src));
  __m256i hi = _mm256_cvtepu8_epi16(LoadHalf(src + 16));
  lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, lo), LoadConstants(multiplier));
  hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, hi), LoadConstants(multiplier + 16));
  // Packing works within 128-bit halves: put the four quarters back in order.
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
}

// Eight bytes, each c becoming trunc((100c + offset) * scale) in a 32-bit lane.
__m256i InverseLanes(const std::uint8_t *src, const float *offset, const float *scale) {
  const __m256i lanes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(src)));
  const __m256 hundredfold = _mm256_mul_ps(_mm256_cvtepi32_ps(lanes), _mm256_set1_ps(100.0f));
  const __m256 shifted = _mm256_add_ps(hundredfold, _mm256_load_ps(offset));
  return _mm256_cvttps_epi32(_mm256_mul_ps(shifted, _mm256_load_ps(scale)));
}

// Packing saturates the quotients above 255 to 255, the inverse tables' cap.
__m256i InverseBytes(const std::uint8_t *src, const float *offset, const float *scale) {
  const __m256i q0 = InverseLanes(src, offset, scale);
  const __m256i q1 = InverseLanes(src + 8, offset + 8, scale + 8);
  const __m256i q2 = InverseLanes(src + 16, offset + 16, scale + 16);
  const __m256i q3 = InverseLanes(src + 24, offset + 24, scale + 24);
  const __m256i packed =
      _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
  // Packing works within 128-bit halves: put the eight 4-byte groups back in order.
  return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Calls convert(offset) for blocks covering [0, bytes); when bytes is not a whole number
// of blocks, the last block ends at `bytes` and overlaps the one before it, which only
// writes the same values again. Needs bytes >= blockBytes.
template <typename Convert>
void ForEachBlock(std::size_t bytes, std::size_t blockBytes, Convert convert) {
  std::size_t offset = 0;
  for (; offset + blockBytes <= bytes; offset += blockBytes) convert(offset);
  if (offset < bytes) convert(bytes - blockBytes);
}

// A block is whole pixels and whole vectors, so the constants' period starts afresh at
// its first byte.
template <RunArithmetic kArithmetic>
void ConvertTableBlock(const RunConversion &run, const std::uint8_t *src, std::uint8_t *dst,
                       std::size_t blockBytes) {
  for (std::size_t j = 0; j < blockBytes; j += kVectorBytes) {
    if constexpr (kArithmetic == RunArithmetic::kForward)
      Store(dst + j, ForwardBytes(src + j, run.forwardMultiplier + j));
    else
      Store(dst + j, InverseBytes(src + j, run.inverseOffset + j, run.inverseScale + j));
  }
}

void TableRun(const RunConversion &run, const std::uint8_t *src, std::uint8_t *dst,
              std::size_t pixels, std::size_t bytesPerPixel, RunKernel reference) {
  const std::size_t blockBytes = bytesPerPixel == 4 ? kVectorBytes : 3 * kVectorBytes;
  const std::size_t bytes = pixels * bytesPerPixel;
  if (run.arithmetic == RunArithmetic::kReference || bytes < blockBytes) {
    reference(run, src, dst, pixels);
  } else if (run.arithmetic == RunArithmetic::kForward) {
    ForEachBlock(bytes, blockBytes, [&](std::size_t at) {
      ConvertTableBlock<RunArithmetic::kForward>(run, src + at, dst + at, blockBytes);
    });
  } else {
    ForEachBlock(bytes, blockBytes, [&](std::size_t at) {
      ConvertTableBlock<RunArithmetic::kInverse>(run, src + at, dst + at, blockBytes);
    });
  }
}

void Bgrx32(const RunConversion &run, const std::uint8_t *src, std::uint8_t *dst,
            std::size_t pixels) {
  TableRun(run, src, dst, pixels, 4, ReferenceKernels().bgrx32);
}

void Bgr24(const RunConversion &run, const std::uint8_t *src, std::uint8_t *dst,
           std::size_t pixels) {
  TableRun(run, src, dst, pixels, 3, ReferenceKernels().bgr24);
}

__m256i Broadcast(std::uint16_t value) { return _mm256_set1_epi16(static_cast<short>(value)); }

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

template <bool k555>
void WarmRun(const RunConversion &run, const std::uint8_t *src, std::uint8_t *dst,
             std::size_t pixels) {
  const __m256i red = Broadcast(run.redMultiplier);
  const __m256i green = Broadcast(run.greenMultiplier);
  const __m256i blue = Broadcast(run.blueMultiplier);
  ForEachBlock(pixels * 2, kVectorBytes, [&](std::size_t at) {
    Store(dst + at, WarmPixels<k555>(Load(src + at), red, green, blue));
  });
}

void Warm16(const RunConversion &run, const std::uint8_t *src, std::uint8_t *dst,
            std::size_t pixels) {
  if (run.arithmetic == RunArithmetic::kReference || pixels * 2 < kVectorBytes)
    ReferenceKernels().warm16(run, src, dst, pixels);
  else if (run.format == RunFormat::kRgb555)
    WarmRun<true>(run, src, dst, pixels);
  else
    WarmRun<false>(run, src, dst, pixels);
}

constexpr PixelKernels kAvx2{"avx2", &Bgrx32, &Bgr24, &Warm16};

}  // namespace
}  // namespace kv

#pragma GCC pop_options

const kv::PixelKernels *kv::Avx2Kernels() { return &kAvx2; }

#else

const kv::PixelKernels *kv::Avx2Kernels() { return nullptr; }

#endif
