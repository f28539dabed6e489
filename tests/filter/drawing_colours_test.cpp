// Colours of lines, text and polygons, warmed in the record on their way to the driver.
#include <gtest/gtest.h>

#include "common/client_exports.h"
#include "tests/support/filter_fixture.h"

namespace kv::test {
namespace {

// The tests run with warming on at 100, 85 and 65 percent for red, green and blue, so 0x00FFFFFF
// becomes 0x00FFD8A5.
class DrawingColoursTest : public FilterTest {
 protected:
  DrawingColoursTest() {
    InitWithFakeDriver();
    KVSetConfig(1, 100, 85, 65);
  }
};

// The last three members are the expected increments of the counters for one record. Each case
// sends two records, a line and a text, so the checks double them.
struct ScreenCase {
  const char *name;
  ULONG type, bpp;
  ULONG fg, bg;              // as the caller fills them
  ULONG warmedFg, warmedBg;  // as the driver must receive them
  ULONG skipMem, skipBpp, xf;
};

// Bits outside the colour fields pass through: 0x12 stays in the top byte, and in 1-5-5-5 the two
// whites 0xFFFF and 0x7FFF differ only in bit 15 before and after. Memory bitmaps and 24-bit
// screens keep their colours and raise a skip count instead.
const ScreenCase kScreens[] = {
    {"32 bpp", 0, 32, 0x00FFFFFF, 0x12000000, 0x00FFD8A5, 0x12000000, 0, 0, 1},
    {"5-6-5", 0, 16, 0xFFFF, 0x0000, 0xFEB4, 0x0000, 0, 0, 1},
    {"1-5-5-5", BMAP_555, 16, 0xFFFF, 0x7FFF, 0xFF54, 0x7F54, 0, 0, 1},
    {"memory bitmap", BMAP_MEMORY, 32, 0x00FFFFFF, 0, 0x00FFFFFF, 0, 1, 0, 0},
    {"24-bit screen", 0, 24, 0x00FFFFFF, 0, 0x00FFFFFF, 0, 0, 1, 0},
};

TEST_F(DrawingColoursTest, LineAndTextColoursAreWarmedOnlyOnScreensOf16And32Bits) {
  for (const ScreenCase &c : kScreens) {
    SCOPED_TRACE(c.name);
    // Counters run on from case to case, so each case compares differences.
    const ULONG skipMem = word(counter::kSkipMem), skipBpp = word(counter::kSkipBpp);
    const ULONG xf = word(counter::kXf);
    // The bitmap has no bits: warming colours needs only its type and depth.
    BMAPINFO screen{sizeof(BMAPINFO), c.type, 64, 64, c.bpp, 256, nullptr};
    LINEINFO line{};
    line.ulFGColor = c.fg;
    line.ulBGColor = c.bg;
    line.pDstBmapInfo = &screen;
    TEXTBLTINFO text{};
    text.ulFGColor = c.fg;
    text.ulBGColor = c.bg;
    text.pDstBmapInfo = &screen;
    HWEntry(kOtherGid, GHI_CMD_LINE, &line, nullptr);
    HWEntry(kOtherGid, GHI_CMD_TEXT, &text, nullptr);
    EXPECT_EQ(line.ulFGColor, c.warmedFg);
    EXPECT_EQ(line.ulBGColor, c.warmedBg);
    EXPECT_EQ(text.ulFGColor, c.warmedFg);
    EXPECT_EQ(text.ulBGColor, c.warmedBg);
    EXPECT_EQ(word(counter::kSkipMem) - skipMem, 2 * c.skipMem);
    EXPECT_EQ(word(counter::kSkipBpp) - skipBpp, 2 * c.skipBpp);
    EXPECT_EQ(word(counter::kXf) - xf, 2 * c.xf);
    // The depth is noted even when the colours are left alone, as with the memory bitmap and the
    // 24-bit screen.
    EXPECT_EQ(word(counter::kLastDstBpp), c.bpp);
  }
}

// Warming changes the caller's own record, so a second pass over it must recognise its own result.
// Warming 0x00FFD8A5 again would take green from 216 to 216 * 85 / 100 = 183.
TEST_F(DrawingColoursTest, ARecordPassedTwiceUnchangedIsWarmedOnce) {
  BMAPINFO screen{sizeof(BMAPINFO), 0, 64, 64, 32, 256, nullptr};
  TEXTBLTINFO text{};
  text.ulFGColor = 0x00FFFFFF;
  text.pDstBmapInfo = &screen;
  HWEntry(kOtherGid, GHI_CMD_TEXT, &text, nullptr);
  HWEntry(kOtherGid, GHI_CMD_TEXT, &text, nullptr);
  EXPECT_EQ(text.ulFGColor, 0x00FFD8A5u);
  EXPECT_EQ(word(counter::kXf), 1u);
  // A line record at the same address has a cache of its own.
  auto *line = reinterpret_cast<LINEINFO *>(&text);
  line->pDstBmapInfo = &screen;
  line->ulFGColor = 0x00FFFFFF;
  HWEntry(kOtherGid, GHI_CMD_LINE, line, nullptr);
  EXPECT_EQ(line->ulFGColor, 0x00FFD8A5u);
  EXPECT_EQ(word(counter::kXf), 2u);
}

TEST_F(DrawingColoursTest, NothingIsWarmedWithNightModeOffOrWithoutARecord) {
  KVSetConfig(0, 100, 85, 65);
  BMAPINFO screen{sizeof(BMAPINFO), 0, 64, 64, 32, 256, nullptr};
  LINEINFO line{};
  line.ulFGColor = 0x00FFFFFF;
  line.pDstBmapInfo = &screen;
  HWEntry(kOtherGid, GHI_CMD_LINE, &line, nullptr);
  EXPECT_EQ(line.ulFGColor, 0x00FFFFFFu);
  // Warming is switched on again so that the null polygon record meets the code that would
  // otherwise read it.
  KVSetConfig(1, 100, 85, 65);
  HWEntry(kOtherGid, GHI_CMD_POLYGON, nullptr, nullptr);
  EXPECT_EQ(FakeDriver::calls.size(), 2u);
  // Still 0 after both calls, so neither the line sent with warming off nor the null record had
  // its destination looked at, though both reached the driver.
  EXPECT_EQ(word(counter::kLastDstBpp), 0u);
}

// cacheCount is the number of colours warmed: 1 for the foreground alone, 2 for both, 0 for none.
struct PolygonCase {
  const char *name;
  ULONG flags;
  ULONG patternBpp;  // 0: no pattern bitmap
  ULONG warmedFg, warmedBg, cacheCount;
};

// BF_PAT_USED is needed before anything is warmed. BF_PAT_SOLID then warms the foreground alone,
// even beside BF_PAT_KEEP_COLOURS; without it, both colours are warmed only for a 1-bit pattern
// and only if BF_PAT_KEEP_COLOURS is absent.
TEST_F(DrawingColoursTest, PolygonPatternColoursFollowTheFlags) {
  const PolygonCase cases[] = {
      {"solid", BF_PAT_USED | BF_PAT_SOLID, 0, 0x00FFD8A5, 0x00FFFFFF, 1},
      {"solid with mono pattern", BF_PAT_KEEP_COLOURS | BF_PAT_SOLID | BF_PAT_USED, 1, 0x00FFD8A5,
       0x00FFFFFF, 1},
      {"mono pattern", BF_PAT_USED, 1, 0x00FFD8A5, 0x00FFD8A5, 2},
      {"8-bit pattern", BF_PAT_USED, 8, 0x00FFFFFF, 0x00FFFFFF, 0},
      {"no pattern bitmap", BF_PAT_USED, 0, 0x00FFFFFF, 0x00FFFFFF, 0},
      {"BF_PAT_KEEP_COLOURS without solid", BF_PAT_KEEP_COLOURS | BF_PAT_USED, 1, 0x00FFFFFF,
       0x00FFFFFF, 0},
      {"pattern unused", BF_PAT_SOLID, 1, 0x00FFFFFF, 0x00FFFFFF, 0},
  };
  for (const PolygonCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each round's polygon may sit at the same address with the same colours as the last, so a
    // cache left filled could make it pass for a record already warmed.
    chain().polygonColourCache = ColourCache{};
    const ULONG xf = word(counter::kXf);
    BMAPINFO screen{sizeof(BMAPINFO), 0, 64, 64, 32, 256, nullptr};
    BMAPINFO pattern{sizeof(BMAPINFO), BMAP_MEMORY, 8, 8, c.patternBpp, 4, nullptr};
    POLYGONINFO polygon{};
    polygon.ulFlags = c.flags;
    polygon.ulPatFGColor = polygon.ulPatBGColor = 0x00FFFFFF;
    polygon.pDstBmapInfo = &screen;
    polygon.pPatBmapInfo = c.patternBpp ? &pattern : nullptr;
    screen.ulBpp = 32;
    HWEntry(kOtherGid, GHI_CMD_POLYGON, &polygon, nullptr);
    EXPECT_EQ(polygon.ulPatFGColor, c.warmedFg);
    EXPECT_EQ(polygon.ulPatBGColor, c.warmedBg);
    EXPECT_EQ(chain().polygonColourCache.count, c.cacheCount);
    // Counted once per record, whether one colour was warmed or two.
    EXPECT_EQ(word(counter::kXf) - xf, c.cacheCount ? 1u : 0u);
    EXPECT_EQ(word(counter::kLastDstBpp), 32u);  // the destination is always recorded
  }
}

}  // namespace
}  // namespace kv::test
