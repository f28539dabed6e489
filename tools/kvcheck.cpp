// kvcheck: reports what the filter inside the display chain has been doing, from the
// counter block it shares with every process that loads it. It changes nothing.
//
//   kvcheck [module]        (default: the filter this system ships, KELVO023)
//
// Exit codes: 0 after a full report, 1 when the library or its export cannot be had,
// 4 when the counter block is not this build's (or the chain never initialised it).
#include <array>
#include <cstdio>

#include "common/client_exports.h"
#include "common/counter_words.h"
#include "tools/filter_export.h"

namespace {

namespace counter = kv::counter;

// The counter block, word by word, as the printf directives want them: the filter's
// process writes the words while they are read, so each is loaded once into a copy that
// the report then prints from.
class Words {
 public:
  explicit Words(const ULONG *block) {
    for (ULONG k = 0; k < counter::kWords; ++k) w_[k] = counter::LoadCounterWord(block, k);
  }
  unsigned long operator[](ULONG k) const { return w_[k]; }
  // A word that holds a signed value.
  long Signed(ULONG k) const { return static_cast<LONG>(w_[k]); }

 private:
  std::array<ULONG, counter::kWords> w_;
};

// 4. The magic word tells a filter that the chain initialised, of this build. Only after
//    it matches is the block known to hold all the words of the report.
bool CheckMagic(const ULONG *block) {
  if (block == nullptr) {
    std::printf("WRONG BUILD: loaded DLL hands out no counter block, KVCHECK expects one.\n");
    return false;
  }
  const ULONG magic = counter::LoadCounterWord(block, counter::kMagic);
  if (magic == 0) {
    std::printf(
        "DLL is loaded but VMAN has not initialised it (magic=0): it is not in the GRADD "
        "chain.\n");
    std::printf("Check SET C1=GENGRADD,SBFILTER,KELVO023 in CONFIG.SYS and reboot.\n");
    return false;
  }
  if (magic != counter::kMagicValue) {
    std::printf("WRONG BUILD: loaded DLL magic=%08lX, KVCHECK expects 4B320023.\n",
                static_cast<unsigned long>(magic));
    std::printf("The old (locked) DLL is still active. Load the new DLL under its new name.\n");
    return false;
  }
  return true;
}

void PrintSamples(const Words &w) {
  for (ULONG i = 0; i < w[counter::kSampleCount] && i < counter::kSampleMax; ++i) {
    const ULONG s = counter::kSamples + counter::kSampleWords * i;
    std::printf(
        "  sample %lu: bmp %lux%lu bpl=%lu type=%08lX | rect at %ld,%ld ext %lux%lu | "
        "flags=%08lX rop=%02lX dst=%08lX n=%lu\n",
        static_cast<unsigned long>(i), w[s], w[s + 1], w[s + 2], w[s + 3], w.Signed(s + 4),
        w.Signed(s + 5), w[s + 6], w[s + 7], w[s + 8], w[s + 9], w[s + 10], w[s + 11]);
  }
}

void PrintVramSamples(const Words &w) {
  for (ULONG i = 0; i < w[counter::kVramSampleCount] && i < counter::kVramSampleMax; ++i) {
    const ULONG s = counter::kVramSamples + counter::kVramSampleWords * i;
    std::printf(
        "  vram sample %lu: %lux%lu bpl=%lu type=%08lX bpp=%lu src=%08lX dst=%08lX "
        "flags=%08lX rop=%02lX\n",
        static_cast<unsigned long>(i), w[s], w[s + 1], w[s + 2], w[s + 3], w[s + 4], w[s + 5],
        w[s + 6], w[s + 7], w[s + 8]);
  }
}

// 5. The report, line by line.
void PrintReport(const Words &w) {
  using namespace counter;
  std::printf("magic=%08lX (this build)\n", w[kMagic]);
  std::printf("gid=%lu noChain=%lu xf=%lu skipMem=%lu skipBpp=%lu\n", w[kGid], w[kNoChain], w[kXf],
              w[kSkipMem], w[kSkipBpp]);
  std::printf("BITBLT result: ok=%lu simulate=%lu unsupp=%lu error=%lu\n", w[kBltResult],
              w[kBltResult + 1], w[kBltResult + 2], w[kBltResult + 3]);
  std::printf("ropSkip=%lu\n", w[kRopSkip]);
  std::printf(
      "SRC converted=%lu pixels=%lu | skip: rop=%lu flag=%lu tooBig=%lu many=%lu clipped=%lu | "
      "stretch=%lu (converted when srcConv rises)\n",
      w[kSrcConv], w[kPixels], w[kSkipRop], w[kSkipFlag], w[kTooBig], w[kMany], w[kClipped],
      w[kStretch]);
  for (ULONG bpp = 0; bpp <= kMemSrcBppLast - kMemSrcBpp; ++bpp) {
    if (w[kMemSrcBpp + bpp] != 0)
      std::printf("  memory source %2lu bpp: %lu\n", static_cast<unsigned long>(bpp),
                  w[kMemSrcBpp + bpp]);
  }
  for (ULONG pair = 0; pair < kSkippedRopPairs; ++pair) {
    const ULONG rop = kSkippedRop + 2 * pair;
    if (w[rop + 1] != 0) std::printf("  skipped ROP %02lX x%lu\n", w[rop], w[rop + 1]);
  }
  std::printf("screen->memory reads handed back unwarmed: %lu\n", w[kReadBackUnwarmed]);
  std::printf("pointer XOR steps turned into colour source: %lu\n", w[kPtrXorToColour]);
  std::printf("DSTINVERT (ROP 55) turned into XOR with warm white: %lu\n", w[kDstInvertToXor]);
  std::printf("  of these done exactly (pixels pre-inverted, software drawing): %lu\n",
              w[kDstInvertExact]);
  std::printf("patterned XOR (focus rectangles etc.) done exactly: %lu\n", w[kPatXorExact]);
  std::printf(
      "blits with external source bits (GpiDrawBits, BF_SRC_CONVERT): %lu, with flip: %lu\n",
      w[kExtSrcBits], w[kFlipped]);
  std::printf("memory-source blits with NO rect inside the source bitmap: %lu\n", w[kNoRectInside]);
  PrintSamples(w);
  std::printf(
      "blits from an offscreen VRAM bitmap (source is not memory and not the destination): %lu\n",
      w[kVramSrc]);
  PrintVramSamples(w);
  std::printf("night mode: %s  R=%lu%% G=%lu%% B=%lu%%  (changes via KVCTL: %lu)\n",
              w[kCfgEnabled] != 0 ? "ON" : "OFF", w[kCfgR], w[kCfgG], w[kCfgB], w[kCfgChanges]);
  std::printf("lastDst: type=%08lX bpp=%lu\n", w[kLastDstType], w[kLastDstBpp]);
  for (ULONG code = 0; code < kCmdCount; ++code) {
    if (w[kCmd + code] != 0)
      std::printf("cmd[%2lu]=%lu\n", static_cast<unsigned long>(code), w[kCmd + code]);
  }
}

}  // namespace

int main(int argc, char **argv) {
  // 1. The filter library, by module name; it stays loaded until the program ends.
  // 2. KVGetCounters, by ordinal.
  const char *moduleName = argc > 1 ? argv[1] : kv::kFilterModuleName;
  const kv::client::FilterBinding filter = kv::tools::BindFilterForTool(moduleName);
  if (!filter.loaded()) return 1;
  if (!filter.getCounters) {
    std::printf("DosQueryProcAddr ordinal 2 rc=%lu\n",
                static_cast<unsigned long>(filter.getCounters.rc));
    return 1;
  }
  // 3. The counter block, read in place.
  const ULONG *block = filter.getCounters.function();
  // 4. Magic test.
  if (!CheckMagic(block)) return 4;
  // 5. Report.
  PrintReport(Words(block));
  // 6. Done.
  return 0;
}
