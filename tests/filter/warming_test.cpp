// Warming arithmetic, colour tables and the shared helpers of the drawing paths.
#include <gtest/gtest.h>

#include "common/client_exports.h"
#include "filter/colour_tables.h"
#include "filter/pixel_warming.h"
#include "tests/support/filter_fixture.h"

namespace kv::test {
namespace {

using WarmingTest = FilterTest;

struct WarmCase {
  ULONG value, bpp, is555, expected;
};

// The expected values follow from the initial percentages 100, 85 and 65, with each product cut
// down to a whole number. At 32 bpp green is 255*85/100 = 216 (0xD8) and blue 255*65/100 = 165
// (0xA5). In 5-6-5 the white channels 31, 63, 31 become 31, 53, 20, which pack to 0xFEB4; in
// 1-5-5-5 green is 31*85/100 = 26, giving 0xFF54 with bit 15 kept.
TEST_F(WarmingTest, WarmPixelScalesEachChannelAndKeepsTheOtherBits) {
  const WarmCase cases[] = {
      {0x00FFFFFF, 32, 0, 0x00FFD8A5}, {0x12FFFFFF, 32, 0, 0x12FFD8A5},  // top byte carried along
      {0x00204060, 32, 1, 0x0020363E},  // is555 means nothing at 32 bpp
      {0x0000FFFF, 16, 0, 0x0000FEB4},  // 5-6-5
      {0x0000FFFF, 16, 1, 0x0000FF54},  // 1-5-5-5 keeps bit 15
      {0x00007FFF, 16, 1, 0x00007F54}, {0x0001FFFF, 16, 0, 0x0001FEB4},  // bits 16-31 always stay
      {0xABCD0000, 16, 0, 0xABCD0000}, {0x0000FFFF, 24, 0, 0x0000FEB4},  // any bpp but 32 is 16-bit
  };
  for (const WarmCase &c : cases)
    EXPECT_EQ(WarmPixel(c.value, c.bpp, c.is555), c.expected)
        << std::hex << c.value << " bpp " << std::dec << c.bpp << " is555 " << c.is555;
}

TEST_F(WarmingTest, WarmPixelFollowsTheCurrentPercentages) {
  KVSetConfig(1, 50, 100, 1);
  EXPECT_EQ(WarmPixel(0x00FFFFFF, 32, 0), 0x007FFF02u);
  EXPECT_EQ(WarmPixel(0x0000FFFF, 16, 0), 0x00007FE0u);  // 31*50/100=15, 63, 31/100=0
}

TEST_F(WarmingTest, TablesAtDefaultPercentagesMatchTheWorkedValues) {
  BuildColourTables();
  EXPECT_EQ(shared().fwdR[255], 255);
  EXPECT_EQ(shared().fwdG[255], 216);
  EXPECT_EQ(shared().fwdB[255], 165);
  // The least green that warms to 216 is 255, as 254*85/100 is only 215. Blue 254 already warms to
  // 165, so 255 and 254 share an entry and the inverse yields the lower one.
  EXPECT_EQ(shared().invG[216], 255);
  EXPECT_EQ(shared().invB[165], 254);
  EXPECT_EQ(shared().invB[255], 255);
  // White on the screen reads back as (255, 255, 254).
  EXPECT_EQ(shared().invR[shared().fwdR[255]], 255);
  EXPECT_EQ(shared().invG[shared().fwdG[255]], 255);
  EXPECT_EQ(shared().invB[shared().fwdB[255]], 254);
}

TEST_F(WarmingTest, TablesAtOnePercent) {
  // No BuildColourTables call follows, so the expectations below depend on KVSetConfig leaving the
  // tables in step with the new percentages.
  KVSetConfig(1, 1, 1, 1);
  EXPECT_EQ(shared().fwdR[255], 2);
  EXPECT_EQ(shared().invR[1], 100);
  EXPECT_EQ(shared().invR[2], 200);
  // Reaching 3 at one percent would take a channel value of 300, so these entries hold the ceiling
  // of 255.
  for (int i = 3; i < 256; ++i) EXPECT_EQ(shared().invR[i], 255) << i;
}

// Independent of the formulas: the forward entry is the warmed value, the inverse entry
// the least channel value whose warmed value reaches i (255 when none does).
TEST_F(WarmingTest, TablesAreForwardScalingAndItsLeastInverseForEveryPercentage) {
  // Percentages outside this range need no pass: the cross-process test shows 160 stored as 100
  // and 0 as 1.
  for (ULONG pct = 1; pct <= 100; ++pct) {
    KVSetConfig(1, pct, pct, pct);
    for (ULONG i = 0; i < 256; ++i) {
      ULONG least = 255;
      // Scaling never decreases as v grows, so the first hit of the upward scan is the least one.
      for (ULONG v = 0; v < 256; ++v)
        if (v * pct / 100 >= i) {
          least = v;
          break;
        }
      ASSERT_EQ(shared().fwdB[i], i * pct / 100) << "pct " << pct << " i " << i;
      ASSERT_EQ(shared().invB[i], least) << "pct " << pct << " i " << i;
      ASSERT_EQ(shared().invR[i], shared().invG[i]);
    }
  }
}

TEST_F(WarmingTest, ColourListIsWarmedOncePerRecordUntilTheCallerRefillsIt) {
  ULONG record[2] = {0x00FFFFFF, 0x00000000};
  ULONG *const fields[] = {&record[0], &record[1]};
  const auto key = reinterpret_cast<std::uintptr_t>(record);
  ColourCache &cache = chain().lineColourCache;

  // White becomes 0x00FFD8A5 and black stays zero; the counter rises by one for the whole list,
  // not per colour.
  WarmColourList(cache, key, fields, 2, 32, 0);
  EXPECT_EQ(record[0], 0x00FFD8A5u);
  EXPECT_EQ(word(counter::kXf), 1u);

  WarmColourList(cache, key, fields, 2, 32, 0);  // unchanged record: left alone
  EXPECT_EQ(record[0], 0x00FFD8A5u);
  EXPECT_EQ(word(counter::kXf), 1u);

  // The already warmed colour is scaled again: 216*85/100 = 183 (0xB7) and 165*65/100 = 107
  // (0x6B).
  WarmColourList(cache, key, fields, 1, 32, 0);  // another count is another list
  EXPECT_EQ(record[0], 0x00FFB76Bu);
  EXPECT_EQ(word(counter::kXf), 2u);

  record[0] = 0x00FFFFFF;  // refilled by the caller
  WarmColourList(cache, key, fields, 2, 32, 0);
  EXPECT_EQ(record[0], 0x00FFD8A5u);
  EXPECT_EQ(word(counter::kXf), 3u);
  EXPECT_EQ(cache.key, key);
  EXPECT_EQ(cache.count, 2u);
  // The cache holds the warmed result rather than the input, so a record still containing it can
  // be recognised as done.
  EXPECT_EQ(cache.values[0], 0x00FFD8A5u);
}

TEST_F(WarmingTest, SkippedRopTableKeepsTheFirstEightDistinctCodes) {
  // Codes 1 to 8 fill the eight pairs in order of arrival; 9 finds no place and is dropped.
  for (ULONG rop = 1; rop <= 9; ++rop) TallySkippedRop(rop);
  TallySkippedRop(3);
  TallySkippedRop(9);
  for (ULONG pair = 0; pair < 8; ++pair) {
    EXPECT_EQ(word(counter::kSkippedRop + 2 * pair), pair + 1);
    // Each pair is a code followed by its tally. Pair 2 holds code 3, the one counted twice.
    EXPECT_EQ(word(counter::kSkippedRop + 2 * pair + 1), pair == 2 ? 2u : 1u);
  }
  EXPECT_EQ(word(counter::kReadBackUnwarmed), 0u);  // nothing spills past the table
}

// The last two fields are the expected increases of the skip counters, not their totals.
struct DestinationCase {
  ULONG type, bpp;
  ULONG accepted, is555, skipMem, skipBpp;
};

TEST_F(WarmingTest, CheckDestinationAcceptsScreensOf16And32Bits) {
  const DestinationCase cases[] = {
      {0, 32, 1, 0, 0, 0},
      {BMAP_555, 16, 1, 1, 0, 0},
      {0, 16, 1, 0, 0, 0},
      {BMAP_MEMORY, 32, 0, 0, 1, 0},
      {0, 24, 0, 0, 0, 1},
      {0, 8, 0, 0, 0, 1},
      // A memory bitmap is refused before its depth is looked at.
      {BMAP_555 | BMAP_MEMORY, 8, 0, 0, 1, 0},
  };
  for (const DestinationCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " bpp " << c.bpp);
    // The counters run on across the cases, so each case compares against its own starting point.
    const ULONG skipMem = word(counter::kSkipMem), skipBpp = word(counter::kSkipBpp);
    BMAPINFO bitmap{};
    bitmap.ulType = c.type;
    bitmap.ulBpp = c.bpp;
    // No case expects 99, so finding it afterwards proves that a refusal leaves both outputs
    // unwritten.
    ULONG bpp = 99, is555 = 99;
    EXPECT_EQ(CheckDestination(&bitmap, &bpp, &is555), c.accepted);
    EXPECT_EQ(bpp, c.accepted ? c.bpp : 99u);
    EXPECT_EQ(is555, c.accepted ? c.is555 : 99u);
    EXPECT_EQ(word(counter::kSkipMem) - skipMem, c.skipMem);
    EXPECT_EQ(word(counter::kSkipBpp) - skipBpp, c.skipBpp);
    // The type and depth are recorded for refused bitmaps too.
    EXPECT_EQ(word(counter::kLastDstType), c.type);
    EXPECT_EQ(word(counter::kLastDstBpp), c.bpp);
  }
  ULONG bpp = 0, is555 = 0;
  EXPECT_EQ(CheckDestination(nullptr, &bpp, &is555), 0u);
  // The 8 is left from the last row of the table above, so changing which row comes last changes
  // this value.
  EXPECT_EQ(word(counter::kLastDstBpp), 8u);  // a null bitmap records nothing
}

}  // namespace
}  // namespace kv::test
