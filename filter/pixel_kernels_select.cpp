// Choosing the kernels: the fastest set the processor runs, once per process.
#include "filter/pixel_kernels.h"

namespace kv {

KernelList UsableKernels() {
  // Needs no processor feature, so the list is never empty. Sets are appended from narrowest to
  // widest, which lets SelectedKernels take the last.
  KernelList list{{&ReferenceKernels()}, 1};
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (Sse2Kernels() != nullptr && __builtin_cpu_supports("sse2"))
    list.sets[list.count++] = Sse2Kernels();
  if (Avx2Kernels() != nullptr && __builtin_cpu_supports("avx2")) {
    list.sets[list.count++] = Avx2Kernels();
    // Nested under AVX2 because the AVX-512 set hands its shorter runs to Avx2Kernels() and
    // dereferences that pointer.
    if (Avx512Kernels() != nullptr && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw"))
      list.sets[list.count++] = Avx512Kernels();
  }
#endif
  return list;
}

const PixelKernels &SelectedKernels() {
  // A function-local static: the processor is probed on the first call only, even if several
  // threads arrive together.
  static const PixelKernels *const selected = [] {
    const KernelList usable = UsableKernels();
    return usable.sets[usable.count - 1];
  }();
  return *selected;
}

void ConvertRun(const PixelKernels &kernels, const RunConversion &run, const std::uint8_t *src,
                std::uint8_t *dst, std::size_t pixels) {
  switch (run.format) {
    case RunFormat::kBgrx32:
      kernels.bgrx32(run, src, dst, pixels);
      return;
    case RunFormat::kBgr24:
      kernels.bgr24(run, src, dst, pixels);
      return;
    // Both 16-bit layouts share one kernel.
    case RunFormat::kRgb565:
    case RunFormat::kRgb555:
      kernels.warm16(run, src, dst, pixels);
      return;
  }
}

}  // namespace kv
