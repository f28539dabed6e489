// Every kernel set the processor runs, checked byte for byte against the tables (and
// WarmPixel for 16-bit pixels): exhaustively over percentages and channel values, and
// over run lengths and start addresses that are no multiple of a vector.
#include "filter/pixel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "common/client_exports.h"
#include "filter/colour_tables.h"
#include "filter/pixel_warming.h"
#include "tests/support/filter_fixture.h"

namespace kv::test {
namespace {

using Table = std::uint8_t[kChannelValues];

struct TableSet {
  Table red, green, blue;
};

// Three different percentages, so that each channel meets every percentage over 1..100.
Percentages PercentagesFor(ULONG pct) { return {pct, 101 - pct, pct * 37 % 100 + 1}; }

TableSet TablesFor(const Percentages &pct, bool inverse) {
  TableSet t{};
  for (ULONG i = 0; i < kChannelValues; ++i) {
    t.red[i] = inverse ? InverseTableEntry(i, pct.red) : ForwardTableEntry(i, pct.red);
    t.green[i] = inverse ? InverseTableEntry(i, pct.green) : ForwardTableEntry(i, pct.green);
    t.blue[i] = inverse ? InverseTableEntry(i, pct.blue) : ForwardTableEntry(i, pct.blue);
  }
  return t;
}

// Pixel i holds channel values i, i + 85 and i + 170 (mod 256), so that every channel
// takes every value.
std::vector<std::uint8_t> EveryChannelValue(std::size_t bytesPerPixel) {
  std::vector<std::uint8_t> pixels(kChannelValues * bytesPerPixel);
  for (std::size_t i = 0; i < kChannelValues; ++i)
    for (std::size_t k = 0; k < bytesPerPixel; ++k)
      pixels[i * bytesPerPixel + k] = static_cast<std::uint8_t>(i + 85 * k);
  return pixels;
}

// What the tables give: blue, green and red bytes looked up, a 32-bit pixel's top byte kept.
std::vector<std::uint8_t> LookedUp(const std::vector<std::uint8_t> &src, std::size_t bytesPerPixel,
                                   const TableSet &t) {
  std::vector<std::uint8_t> out(src);
  for (std::size_t at = 0; at < src.size(); at += bytesPerPixel) {
    out[at] = t.blue[src[at]];
    out[at + 1] = t.green[src[at + 1]];
    out[at + 2] = t.red[src[at + 2]];
  }
  return out;
}

std::vector<const PixelKernels *> Usable() {
  const KernelList list = UsableKernels();
  return {list.sets, list.sets + list.count};
}

TEST(PixelKernelsTest, SelectedKernelsAreTheFastestUsable) {
  const std::vector<const PixelKernels *> usable = Usable();
  ASSERT_FALSE(usable.empty());
  EXPECT_EQ(usable.front(), &ReferenceKernels());
  EXPECT_EQ(&SelectedKernels(), usable.back());
  std::printf("kernel sets:");
  for (const PixelKernels *k : usable) std::printf(" %s", k->name);
  std::printf("\n");
}

TEST(PixelKernelsTest, TableFormatsEqualTheTablesForEveryPercentChannelValueAndStart) {
  for (const std::size_t bytesPerPixel : {3u, 4u}) {
    const std::vector<std::uint8_t> src = EveryChannelValue(bytesPerPixel);
    for (const bool inverse : {false, true}) {
      for (ULONG pct = 1; pct <= 100; ++pct) {
        const TableSet t = TablesFor(PercentagesFor(pct), inverse);
        RunConversion run;
        PrepareTableRuns(run, static_cast<ULONG>(bytesPerPixel * 8), t.red, t.green, t.blue);
        ASSERT_EQ(run.arithmetic, inverse ? RunArithmetic::kInverse : RunArithmetic::kForward)
            << "percent tables must be recognised, pct " << pct;
        const std::vector<std::uint8_t> expected = LookedUp(src, bytesPerPixel, t);
        // Whole runs and runs ending mid-block, from every start within a word into a
        // destination offset differently.
        for (const std::size_t pixels : {kChannelValues, std::size_t{213}, std::size_t{97}}) {
          const std::size_t bytes = pixels * bytesPerPixel;
          for (std::size_t offset = 0; offset < 4; ++offset) {
            std::vector<std::uint8_t> in(bytes + 4), out(bytes + 4);
            std::copy_n(src.begin(), bytes, in.begin() + offset);
            for (const PixelKernels *kernels : Usable()) {
              std::fill(out.begin(), out.end(), std::uint8_t{0xA5});
              ConvertRun(*kernels, run, in.data() + offset, out.data() + 3 - offset, pixels);
              ASSERT_TRUE(
                  std::equal(expected.begin(), expected.begin() + bytes, out.begin() + 3 - offset))
                  << kernels->name << " bpp " << bytesPerPixel * 8
                  << (inverse ? " inverse" : " forward") << " pct " << pct << " pixels " << pixels
                  << " offset " << offset;
            }
          }
        }
      }
    }
  }
}

using WarmKernelsTest = FilterTest;

TEST_F(WarmKernelsTest, SixteenBitPixelsEqualWarmPixelForEveryPercentAndValue) {
  std::vector<std::uint8_t> src(2 * 65536);
  for (ULONG v = 0; v < 65536; ++v) {
    src[2 * v] = static_cast<std::uint8_t>(v);
    src[2 * v + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  std::vector<std::uint8_t> expected(src.size()), out(src.size());
  for (ULONG pct = 1; pct <= 100; ++pct) {
    const Percentages p = PercentagesFor(pct);
    KVSetConfig(1, p.red, p.green, p.blue);
    for (const ULONG is555 : {0u, 1u}) {
      for (ULONG v = 0; v < 65536; ++v) {
        const ULONG warmed = WarmPixel(v, 16, is555);
        expected[2 * v] = static_cast<std::uint8_t>(warmed);
        expected[2 * v + 1] = static_cast<std::uint8_t>(warmed >> 8);
      }
      RunConversion run;
      PrepareWarmRuns(run, is555, LoadPercentages());
      ASSERT_EQ(run.arithmetic, RunArithmetic::kForward);
      for (const PixelKernels *kernels : Usable()) {
        ConvertRun(*kernels, run, src.data(), out.data(), 65536);
        ASSERT_EQ(out, expected) << kernels->name << " pct " << pct << " is555 " << is555;
      }
    }
  }
}

// Runs of 0 to 100 pixels from every start offset within a word, into a destination
// offset differently, with guard bytes around it that must stay as they are.
void ExpectEveryLengthAndOffsetLikeReference(const RunConversion &run, std::size_t bytesPerPixel,
                                             std::mt19937 &random) {
  constexpr std::size_t kMaxPixels = 100, kSlack = 40;
  std::vector<std::uint8_t> src(kMaxPixels * bytesPerPixel + kSlack);
  for (std::uint8_t &b : src) b = static_cast<std::uint8_t>(random());
  for (std::size_t pixels = 0; pixels <= kMaxPixels; ++pixels) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      const std::size_t bytes = pixels * bytesPerPixel;
      const std::size_t dstOffset = 3 - offset;
      std::vector<std::uint8_t> expected(bytes + kSlack, 0xA5);
      ConvertRun(ReferenceKernels(), run, src.data() + offset, expected.data() + dstOffset, pixels);
      for (const PixelKernels *kernels : Usable()) {
        std::vector<std::uint8_t> out(bytes + kSlack, 0xA5);
        ConvertRun(*kernels, run, src.data() + offset, out.data() + dstOffset, pixels);
        ASSERT_EQ(out, expected) << kernels->name << " format " << static_cast<int>(run.format)
                                 << " pixels " << pixels << " offset " << offset;
      }
    }
  }
}

TEST(PixelKernelsTest, EveryRunLengthAndStartGivesTheReferenceResult) {
  std::mt19937 random(20240611);
  const Percentages defaults{100, 85, 65};
  for (const bool inverse : {false, true}) {
    const TableSet t = TablesFor(defaults, inverse);
    for (const ULONG bpp : {24u, 32u}) {
      RunConversion run;
      PrepareTableRuns(run, bpp, t.red, t.green, t.blue);
      ExpectEveryLengthAndOffsetLikeReference(run, bpp / 8, random);
    }
  }
  for (const ULONG is555 : {0u, 1u}) {
    RunConversion run;
    PrepareWarmRuns(run, is555, defaults);
    ExpectEveryLengthAndOffsetLikeReference(run, 2, random);
  }
}

// The shared tables are read a word at a time where they start on a word, else a byte at
// a time: from every start within a word, the snapshot and the arithmetic come out the same.
TEST(PixelKernelsTest, TablesReadFromAnyStartGiveTheSameRun) {
  const Percentages pct{100, 85, 65};
  for (const bool inverse : {false, true}) {
    const TableSet t = TablesFor(pct, inverse);
    for (std::size_t start = 0; start < 4; ++start) {
      alignas(4) std::uint8_t bytes[3 * kChannelValues + 4];
      std::uint8_t *red = bytes + start;
      std::uint8_t *green = red + kChannelValues, *blue = green + kChannelValues;
      std::memcpy(red, t.red, kChannelValues);
      std::memcpy(green, t.green, kChannelValues);
      std::memcpy(blue, t.blue, kChannelValues);
      RunConversion run;
      PrepareTableRuns(run, 32, red, green, blue);
      EXPECT_EQ(run.arithmetic, inverse ? RunArithmetic::kInverse : RunArithmetic::kForward)
          << "start " << start;
      EXPECT_EQ(0, std::memcmp(run.tables.red, t.red, kChannelValues)) << "start " << start;
      EXPECT_EQ(0, std::memcmp(run.tables.green, t.green, kChannelValues)) << "start " << start;
      EXPECT_EQ(0, std::memcmp(run.tables.blue, t.blue, kChannelValues)) << "start " << start;
    }
  }
}

TEST(PixelKernelsTest, TablesOfNoPercentageAreLookedUp) {
  TableSet altered = TablesFor({100, 85, 65}, false);
  altered.green[200] = 7;  // one entry off: no longer the table of 85 %
  TableSet mixed = TablesFor({100, 85, 65}, false);
  std::memcpy(mixed.red, TablesFor({50, 50, 50}, true).red, kChannelValues);
  TableSet zero{};  // as before the first build
  TableSet noise{};
  std::mt19937 random(7);
  for (Table *table : {&noise.red, &noise.green, &noise.blue})
    for (std::uint8_t &entry : *table) entry = static_cast<std::uint8_t>(random());

  for (const TableSet *t : {&altered, &mixed, &zero, &noise}) {
    for (const std::size_t bytesPerPixel : {3u, 4u}) {
      RunConversion run;
      PrepareTableRuns(run, static_cast<ULONG>(bytesPerPixel * 8), t->red, t->green, t->blue);
      EXPECT_EQ(run.arithmetic, RunArithmetic::kReference);
      const std::vector<std::uint8_t> src = EveryChannelValue(bytesPerPixel);
      for (const PixelKernels *kernels : Usable()) {
        std::vector<std::uint8_t> out(src.size());
        ConvertRun(*kernels, run, src.data(), out.data(), kChannelValues);
        EXPECT_EQ(out, LookedUp(src, bytesPerPixel, *t)) << kernels->name;
      }
    }
  }
}

}  // namespace
}  // namespace kv::test
