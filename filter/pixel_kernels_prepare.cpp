// Preparing the runs of one blit: the table snapshot, and the constants that let vector
// kernels compute what the tables hold.
#include <array>
#include <cstring>

#include "filter/colour_tables.h"
#include "filter/pixel_kernels.h"
#include "filter/shared_state.h"

namespace kv {
namespace {

inline constexpr ULONG kIdentityPercent = 100;

// ceil(pct * 2^15 / 100). For c < 256, mulhi(2c, m) is floor(c * pct / 100) exactly: m
// exceeds pct * 2^15 / 100 by less than 1, so the product exceeds c * pct / 100 by less
// than 256 / 2^15, while that quotient's fraction is a multiple of 1/100 and at most 0.99.
std::uint16_t ForwardMultiplier(ULONG pct) {
  return static_cast<std::uint16_t>((pct * 32768 + 99) / 100);
}

struct InverseSteps {
  std::uint16_t offset, multiplier, rescale;
};

// min(255, ceil(100c / pct)) is floor(x / pct) for x = 100c + pct - 1 < 2^15, saturated.
// With s = ceil(log2 pct) - 1 and m = ceil(2^(16+s) / pct), floor(x * m / 2^(16+s)) is
// that quotient for every x < 2^15, as m * pct - 2^(16+s) < pct <= 2^(s+1) (Granlund and
// Montgomery); m < 2^16 as pct > 2^s; the two multiplications give it as
// mulhi(mulhi(x, m), 2^(16-s)). Percentages 1 and 2 have s < 1 and use that
// mulhi(x, 65535) = x - 1 for 0 < x < 2^16: 1 % takes x = 100c + 2 through it twice,
// 2 % takes the odd x = 100c + 1 through it once and then halves it.
InverseSteps InverseStepsFor(ULONG pct) {
  if (pct == 1) return {2, 65535, 65535};
  if (pct == 2) return {1, 65535, 32768};
  ULONG s = 0;
  while ((2u << s) < pct) ++s;  // 2^s < pct <= 2^(s+1)
  const ULONG multiplier = ((1u << (16 + s)) + pct - 1) / pct;
  return {static_cast<std::uint16_t>(pct - 1), static_cast<std::uint16_t>(multiplier),
          static_cast<std::uint16_t>(1u << (16 - s))};
}

void CopyTable(std::uint8_t *to, const std::uint8_t *shared) {
  for (std::size_t i = 0; i < kChannelValues; ++i) to[i] = LoadShared(shared[i]);
}

using Table = std::array<std::uint8_t, kChannelValues>;

// Every forward or inverse table there is, indexed by percentage, made at compile time so
// that telling a table's percentage costs one comparison.
template <std::uint8_t (*kEntry)(ULONG, ULONG)>
constexpr std::array<Table, 101> EveryTable() {
  std::array<Table, 101> tables{};
  for (ULONG pct = 1; pct <= 100; ++pct)
    for (ULONG i = 0; i < kChannelValues; ++i) tables[pct][i] = kEntry(i, pct);
  return tables;
}

constexpr std::array<Table, 101> kForwardTables = EveryTable<ForwardTableEntry>();
constexpr std::array<Table, 101> kInverseTables = EveryTable<InverseTableEntry>();

bool Equal(const std::uint8_t *table, const Table &expected) {
  return std::memcmp(table, expected.data(), kChannelValues) == 0;
}

// The percentage whose forward table this is, or 0: entry 100 of that table is pct.
ULONG ForwardTablePercent(const std::uint8_t *table) {
  const ULONG pct = table[100];
  return pct >= 1 && pct <= 100 && Equal(table, kForwardTables[pct]) ? pct : 0;
}

// The percentage whose inverse table this is, or 0: that table first reaches 100 at
// entry pct (ceil(100 i / pct) >= 100 exactly when i > 0.99 pct).
ULONG InverseTablePercent(const std::uint8_t *table) {
  ULONG pct = 1;
  while (pct <= 100 && table[pct] < 100) ++pct;
  return pct <= 100 && Equal(table, kInverseTables[pct]) ? pct : 0;
}

// Percentages of blue, green and red whose tables these are, or false.
template <ULONG (*kTablePercent)(const std::uint8_t *)>
bool TablesArePercentages(const ChannelTables &t, ULONG (&pct)[3]) {
  pct[0] = kTablePercent(t.blue);
  pct[1] = pct[0] ? kTablePercent(t.green) : 0;
  pct[2] = pct[1] ? kTablePercent(t.red) : 0;
  return pct[2] != 0;
}

// Calls fill(j, pct) for every byte j of the constants' period with the percentage of its
// channel: blue, green, red, then the carried top byte.
template <typename Fill>
void ForEachPatternByte(ULONG bytesPerPixel, const ULONG (&pct)[3], Fill fill) {
  for (std::size_t pixel = 0; pixel < kPatternBytes; pixel += bytesPerPixel)
    for (std::size_t channel = 0; channel < bytesPerPixel; ++channel)
      fill(pixel + channel, channel < 3 ? pct[channel] : kIdentityPercent);
}

void SetLane(LaneConstants &constants, std::size_t j, std::uint16_t value) {
  std::uint16_t *half = j % 2 == 0 ? constants.low : constants.high;
  half[j / 2] = value;
}

}  // namespace

void PrepareTableRuns(RunConversion &run, ULONG bpp, const std::uint8_t *red,
                      const std::uint8_t *green, const std::uint8_t *blue) {
  run.format = bpp == 32 ? RunFormat::kBgrx32 : RunFormat::kBgr24;
  CopyTable(run.tables.red, red);
  CopyTable(run.tables.green, green);
  CopyTable(run.tables.blue, blue);

  const ULONG bytesPerPixel = bpp / 8;
  ULONG pct[3];
  // Tables of 100 % are both forward and inverse; either way gives the identity.
  if (TablesArePercentages<ForwardTablePercent>(run.tables, pct)) {
    run.arithmetic = RunArithmetic::kForward;
    ForEachPatternByte(bytesPerPixel, pct, [&](std::size_t j, ULONG p) {
      SetLane(run.multiplier, j, ForwardMultiplier(p));
    });
  } else if (TablesArePercentages<InverseTablePercent>(run.tables, pct)) {
    run.arithmetic = RunArithmetic::kInverse;
    ForEachPatternByte(bytesPerPixel, pct, [&](std::size_t j, ULONG p) {
      const InverseSteps steps = InverseStepsFor(p);
      SetLane(run.offset, j, steps.offset);
      SetLane(run.multiplier, j, steps.multiplier);
      SetLane(run.rescale, j, steps.rescale);
    });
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
