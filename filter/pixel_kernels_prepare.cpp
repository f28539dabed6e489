// Preparing the runs of one blit: the table snapshot, and the constants that let vector
// kernels compute what the tables hold.
#include <array>
#include <cstdint>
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

// min(255, ceil(100c / pct)) for a byte c, as floor((c * weight + offset) * multiplier /
// 2^16): one byte-pair multiply, one add and one high-half multiply per lane. The product
// weight * multiplier lies within about one part in 2^16 of 2^16 * 100 / pct, and the
// offset stands for the rounding up; for pct up to 100 no one multiplier is exact enough,
// so each percentage takes the largest weight (at most 127, a signed byte) with which a
// multiplier near 2^16 * 100 / (pct * weight) and an offset give every result below 255
// exactly, and at least 255 but below 2^15 (so that packing saturates it to 255) for the
// rest. Found by that search; the kernel tests check every entry against the tables for
// every byte.
struct InverseSteps {
  std::uint8_t weight;
  std::uint16_t multiplier;
  std::uint8_t offset;
};

constexpr InverseSteps kInverseSteps[101] = {
    {0, 0, 0},  // no percentage 0
    {127, 51601, 1}, {127, 25799, 1}, {127, 17199, 3}, {127, 12898, 1}, {127, 10318, 1},
    {127, 8598, 6},  {127, 7370, 8},  {127, 6448, 6},  {127, 5732, 11}, {127, 5158, 2},
    {127, 4691, 13}, {127, 4298, 13}, {127, 3969, 16}, {127, 3685, 17}, {127, 3438, 16},
    {127, 3223, 19}, {125, 3084, 21}, {127, 2866, 22}, {127, 2716, 23}, {127, 2578, 6},
    {126, 2477, 26}, {127, 2345, 27}, {127, 2244, 28}, {127, 2149, 30}, {127, 2062, 9},
    {127, 1985, 31}, {127, 1911, 34}, {127, 1842, 35}, {125, 1808, 35}, {127, 1718, 38},
    {126, 1678, 38}, {127, 1612, 40}, {120, 1655, 39}, {127, 1518, 41}, {127, 1474, 41},
    {127, 1433, 44}, {125, 1417, 45}, {127, 1358, 46}, {118, 1424, 46}, {127, 1288, 47},
    {121, 1321, 49}, {122, 1279, 49}, {127, 1200, 54}, {127, 1173, 51}, {127, 1147, 51},
    {124, 1149, 55}, {127, 1098, 59}, {127, 1075, 57}, {125, 1070, 60}, {127, 1030, 33},
    {125, 1028, 63}, {126, 1000, 65}, {121, 1022, 63}, {125, 971, 65},  {127, 938, 68},
    {126, 929, 66},  {105, 1095, 59}, {125, 904, 70},  {121, 918, 71},  {127, 859, 75},
    {127, 846, 76},  {126, 839, 76},  {103, 1010, 64}, {125, 819, 80},  {127, 794, 77},
    {126, 788, 83},  {119, 822, 79},  {127, 759, 81},  {121, 785, 82},  {127, 737, 82},
    {100, 923, 71},  {124, 734, 86},  {124, 724, 90},  {123, 720, 90},  {127, 688, 65},
    {127, 679, 92},  {63, 1351, 48},  {118, 712, 91},  {124, 669, 97},  {127, 645, 78},
    {113, 716, 91},  {120, 666, 97},  {120, 658, 99},  {111, 703, 89},  {127, 607, 106},
    {127, 600, 109}, {119, 633, 103}, {126, 591, 109}, {118, 624, 105}, {126, 578, 101},
    {52, 1385, 47},  {116, 614, 106}, {90, 783, 83},   {127, 549, 117}, {120, 575, 108},
    {123, 555, 114}, {127, 532, 122}, {125, 535, 120}, {118, 561, 116}, {127, 515, 65},
};

// Four table bytes as one word, which may alias them.
using TableWord [[gnu::may_alias]] = std::uint32_t;

// Copies a table that another process may be rewriting, with each entry read once: the
// shared tables start on words, and are read a word at a time (a quarter of the loads,
// which made up most of preparing a blit); anything else a byte at a time.
void CopyTable(std::uint8_t *to, const std::uint8_t *shared) {
  if (reinterpret_cast<std::uintptr_t>(shared) % alignof(TableWord) != 0) {
    for (std::size_t i = 0; i < kChannelValues; ++i) to[i] = LoadShared(shared[i]);
    return;
  }
  const auto *words = reinterpret_cast<const TableWord *>(shared);
  for (std::size_t i = 0; i < kChannelValues / sizeof(TableWord); ++i) {
    const std::uint32_t word = __atomic_load_n(words + i, __ATOMIC_RELAXED);
    std::memcpy(to + i * sizeof word, &word, sizeof word);
  }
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
// entry pct (ceil(100 i / pct) >= 100 exactly when i > 0.99 pct), found by halving, as
// the table only grows.
ULONG InverseTablePercent(const std::uint8_t *table) {
  // Taken as table[below] < 100 and table[reached] >= 100; the comparison decides.
  ULONG below = 0, reached = 101;
  while (reached - below > 1) {
    const ULONG middle = (below + reached) / 2;
    (table[middle] < 100 ? below : reached) = middle;
  }
  const ULONG pct = reached;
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

// Lanes after which the constants of 24- and of 32-bit pixels repeat: whole pixels in
// whole lanes (12 lanes hold 8 three-byte or 6 four-byte pixels).
inline constexpr std::size_t kRepeatLanes = 12;
static_assert(kPatternLanes % kRepeatLanes == 0);

// Sets the constants of every byte j of the period to value(j, pct of its channel: blue,
// green, red, then the carried top byte): the first kRepeatLanes lanes, then copies of
// them.
template <typename Value>
void FillPattern(LaneConstants &constants, ULONG bytesPerPixel, const ULONG (&pct)[3],
                 Value value) {
  for (std::size_t j = 0; j < 2 * kRepeatLanes; ++j) {
    const std::size_t channel = j % bytesPerPixel;
    std::uint16_t *half = j % 2 == 0 ? constants.low : constants.high;
    half[j / 2] = value(j, channel < 3 ? pct[channel] : kIdentityPercent);
  }
  for (std::uint16_t *half : {constants.low, constants.high}) {
    for (std::size_t lane = kRepeatLanes; lane < kPatternLanes; lane += kRepeatLanes)
      std::memcpy(half + lane, half, kRepeatLanes * sizeof *half);
  }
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
    FillPattern(run.multiplier, bytesPerPixel, pct,
                [](std::size_t, ULONG p) { return ForwardMultiplier(p); });
  } else if (TablesArePercentages<InverseTablePercent>(run.tables, pct)) {
    run.arithmetic = RunArithmetic::kInverse;
    FillPattern(run.weight, bytesPerPixel, pct, [](std::size_t j, ULONG p) {
      return static_cast<std::uint16_t>(kInverseSteps[p].weight << (j % 2 == 0 ? 0 : 8));
    });
    FillPattern(run.offset, bytesPerPixel, pct,
                [](std::size_t, ULONG p) { return std::uint16_t{kInverseSteps[p].offset}; });
    FillPattern(run.multiplier, bytesPerPixel, pct,
                [](std::size_t, ULONG p) { return kInverseSteps[p].multiplier; });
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
