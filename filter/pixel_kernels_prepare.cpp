// Preparing the runs of one blit: the table snapshot, and the constants that let vector
// kernels compute what the tables hold.
#include "filter/colour_tables.h"
#include "filter/pixel_kernels.h"
#include "filter/shared_state.h"

namespace kv {
namespace {

inline constexpr ULONG kIdentityPercent = 100;

bool ValidPercent(ULONG pct) { return pct >= 1 && pct <= 100; }

// ceil(pct * 2^15 / 100). For c < 256, (2c * m) >> 16 is floor(c * pct / 100) exactly: m
// exceeds pct * 2^15 / 100 by less than 1, so the product exceeds c * pct / 100 by less
// than 256 / 2^15, while that quotient's fraction is a multiple of 1/100 and at most 0.99.
std::uint16_t ForwardMultiplier(ULONG pct) {
  return static_cast<std::uint16_t>((pct * 32768 + 99) / 100);
}

void CopyTable(std::uint8_t *to, const std::uint8_t *shared) {
  for (std::size_t i = 0; i < kChannelValues; ++i) to[i] = LoadShared(shared[i]);
}

// The percentage whose forward table this is, or 0: entry 100 of that table is pct.
ULONG ForwardTablePercent(const std::uint8_t *table) {
  const ULONG pct = table[100];
  if (!ValidPercent(pct)) return 0;
  for (ULONG i = 0; i < kChannelValues; ++i)
    if (table[i] != ForwardTableEntry(i, pct)) return 0;
  return pct;
}

// The percentage whose inverse table this is, or 0: that table first reaches 100 at
// entry pct (ceil(100 i / pct) >= 100 exactly when i > 0.99 pct).
ULONG InverseTablePercent(const std::uint8_t *table) {
  ULONG pct = 1;
  while (pct <= 100 && table[pct] < 100) ++pct;
  if (pct > 100) return 0;
  for (ULONG i = 0; i < kChannelValues; ++i)
    if (table[i] != InverseTableEntry(i, pct)) return 0;
  return pct;
}

// Fills the per-byte constants of one period: byte j of a run is channel j mod bpp
// (blue, green, red, then the carried top byte).
void FillPattern(RunConversion &run, ULONG bytesPerPixel, const ULONG (&pct)[3]) {
  for (std::size_t j = 0; j < kPatternBytes; ++j) {
    const std::size_t channel = j % bytesPerPixel;
    const ULONG p = channel < 3 ? pct[channel] : kIdentityPercent;
    run.forwardMultiplier[j] = ForwardMultiplier(p);
    // (100c + p - 0.5) / p is at least 0.5 / p away from an integer, and float's error
    // on it stays below 25600 * 2^-23 / p: truncation gives ceil(100c / p) exactly.
    run.inverseOffset[j] = static_cast<float>(p) - 0.5f;
    run.inverseScale[j] = 1.0f / static_cast<float>(p);
  }
}

}  // namespace

void PrepareTableRuns(RunConversion &run, ULONG bpp, const std::uint8_t *red,
                      const std::uint8_t *green, const std::uint8_t *blue) {
  run.format = bpp == 32 ? RunFormat::kBgrx32 : RunFormat::kBgr24;
  CopyTable(run.tables.red, red);
  CopyTable(run.tables.green, green);
  CopyTable(run.tables.blue, blue);

  const ChannelTables &t = run.tables;
  const ULONG forward[3] = {ForwardTablePercent(t.blue), ForwardTablePercent(t.green),
                            ForwardTablePercent(t.red)};
  const ULONG inverse[3] = {InverseTablePercent(t.blue), InverseTablePercent(t.green),
                            InverseTablePercent(t.red)};
  const auto all = [](const ULONG(&pct)[3]) { return pct[0] && pct[1] && pct[2]; };
  const ULONG bytesPerPixel = bpp / 8;
  // Tables of 100 % are both forward and inverse; either way gives the identity.
  if (all(forward)) {
    run.arithmetic = RunArithmetic::kForward;
    FillPattern(run, bytesPerPixel, forward);
  } else if (all(inverse)) {
    run.arithmetic = RunArithmetic::kInverse;
    FillPattern(run, bytesPerPixel, inverse);
  } else {
    run.arithmetic = RunArithmetic::kReference;
  }
}

void PrepareWarmRuns(RunConversion &run, ULONG is555, const Percentages &pct) {
  run.format = is555 ? RunFormat::kRgb555 : RunFormat::kRgb565;
  run.percent = pct;
  // The percentages are 1..100 (KVSetConfig clamps them), and a field of up to 6 bits is
  // well inside the range the multiplier is exact for.
  run.arithmetic = RunArithmetic::kForward;
  run.redMultiplier = ForwardMultiplier(pct.red);
  run.greenMultiplier = ForwardMultiplier(pct.green);
  run.blueMultiplier = ForwardMultiplier(pct.blue);
}

}  // namespace kv
