// The two XOR blits prepared in the staging area: a monochrome source expanded into warm
// colours, and a pattern XOR computed exactly during software drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "blit_fixture.h"
#include "filter/pixel_warming.h"

namespace kv::test {
namespace {

constexpr ULONG kWarmWhite = 0x00FFD8A5;  // 100 / 85 / 65

// The source bit at (x, y); bit 7 of a byte is its leftmost pixel.
bool MonoBit(Bitmap &source, ULONG x, ULONG y) {
  // Pixel 10, for example, is in byte 1 at bit 7 - 2 = 5.
  return (source.At(0, y, 1)[x / 8] >> (7 - x % 8)) & 1;
}

// ---------------------------------------------------------------- monochrome source

class MonoSourceTest : public BlitTest {
 protected:
  // One pixel is enough although the rectangles run up to 256 x 256: the recording driver draws
  // nothing, and this expansion does not measure the rectangle against the destination.
  Bitmap screen = Bitmap::Screen(1, 1, 32);
  BLTRECT rect{};
  POINTL origin{};

  // The record points at the members rect and origin, so a second call changes the rectangle of a
  // record made earlier. Only one such record can be in use at a time.
  BITBLTINFO MonoXor(Bitmap &source, LONG sx, LONG sy, ULONG w, ULONG h) {
    BITBLTINFO blt = MakeBlit(ROP_SRCINVERT, BF_SRC_USED, &screen.info);
    rect = BLTRECT{0, 0, w, h};
    origin = POINTL{sx, sy};
    blt.cBlits = 1;
    blt.abrDst = &rect;
    blt.aptlSrcOrg = &origin;
    blt.pSrcBmapInfo = &source.info;
    return blt;
  }
};

// The bytes 0x80 and 0x01 set the leftmost and the rightmost of 16 pixels. Columns 0 and 15 of the
// staged image must therefore hold the warmed foreground and the others the background.
TEST_F(MonoSourceTest, BitsBecomeTheWarmedColoursAndTheRecordKeepsItsOwn) {
  Bitmap source(BMAP_MEMORY, 16, 1, 1, 2);
  source.bits = {0x80, 0x01};
  BITBLTINFO blt = MonoXor(source, 0, 0, 16, 1);
  blt.ulSrcFGColor = 0x12FFFFFF;  // only the low 24 bits are warmed
  blt.ulSrcBGColor = 0;

  const BITBLTINFO received = Send(blt);
  BITBLTINFO expected = blt;
  // Only the two source pointers may change. The colours stay as the caller gave them, because the
  // warmed ones are already in the staged pixels.
  expected.pSrcBmapInfo = &staging().stagingBitmap;
  expected.aptlSrcOrg = staging().stagingOrigins;
  ExpectSameRecord(received, expected);
  EXPECT_EQ(received.ulSrcFGColor, 0x12FFFFFFu);

  const BMAPINFO &image = staging().stagingBitmap;
  EXPECT_EQ(image.ulLength, sizeof(BMAPINFO));
  EXPECT_EQ(image.ulType, BMAP_MEMORY);
  EXPECT_EQ(image.ulWidth, 16u);
  EXPECT_EQ(image.ulHeight, 1u);
  EXPECT_EQ(image.ulBpp, 32u);
  // Rows are packed without padding: 16 pixels of 4 bytes.
  EXPECT_EQ(image.ulBytesPerLine, 64u);
  EXPECT_EQ(image.pBits, staging().stagingPixels);
  EXPECT_EQ(staging().stagingOrigins[0].x, 0);
  EXPECT_EQ(staging().stagingOrigins[0].y, 0);
  for (ULONG c = 0; c < 16; ++c)
    EXPECT_EQ(StagingPixel(c, 0), c == 0 || c == 15 ? kWarmWhite : 0u) << "column " << c;
  ExpectCounters(&screen.info, {{counter::kPtrXorToColour, 1}});

  // Never put back: the same record passes again as it is.
  ExpectSameRecord(Send(blt), expected);
}

// The origin is signed, unlike the sizes, so negative origins and those near the limits of 32 bits
// can be tested.
struct MonoAreaCase {
  const char *name;
  ULONG width, height, bytesPerLine;  // of the source
  bool bits;
  LONG sx, sy;
  ULONG w, h;
  bool expanded;
};

// An accepted area is 1 to 256 pixels each way, lies inside the source and has rows with enough
// bytes for its last bit. An area ending at column 9 needs two bytes a row, while one ending at
// column 8 fits in one, even if the source claims a width of 16.
TEST_F(MonoSourceTest, TheSourceAreaMustLieInsideTheSourceAndItsRows) {
  const MonoAreaCase cases[] = {
      {"256 x 256", 256, 256, 32, true, 0, 0, 256, 256, true},
      {"257 wide", 264, 1, 33, true, 0, 0, 257, 1, false},
      {"257 high", 8, 257, 1, true, 0, 0, 8, 257, false},
      {"ending at the right edge", 20, 3, 3, true, 4, 0, 16, 3, true},
      {"ending at the bottom edge", 8, 3, 1, true, 3, 1, 5, 2, true},
      {"one beyond the right edge", 20, 3, 3, true, 5, 0, 16, 3, false},
      {"one beyond the bottom edge", 8, 3, 1, true, 0, 2, 8, 2, false},
      {"origin x -1", 8, 1, 1, true, -1, 0, 4, 1, false},
      {"origin y -1", 8, 1, 1, true, 0, -1, 4, 1, false},
      {"origin x INT32_MIN", 8, 1, 1, true, INT32_MIN, 0, 4, 1, false},
      {"origin x INT32_MAX", 8, 1, 1, true, INT32_MAX, 0, 1, 1, false},
      {"origin y INT32_MAX", 8, 1, 1, true, 0, INT32_MAX, 1, 1, false},
      {"width 0", 8, 1, 1, true, 0, 0, 0, 1, false},
      {"height 0", 8, 1, 1, true, 0, 0, 1, 0, false},
      {"no bits", 8, 1, 1, false, 0, 0, 8, 1, false},
      {"rows shorter than the area", 16, 2, 1, true, 0, 0, 9, 2, false},
      {"short rows holding the area", 16, 2, 1, true, 0, 0, 8, 2, true},
      {"rows just long enough", 9, 2, 2, true, 1, 0, 8, 2, true},
  };
  std::mt19937 random(7);
  for (const MonoAreaCase &c : cases) {
    SCOPED_TRACE(c.name);
    ZeroCounters();
    Bitmap source(BMAP_MEMORY, c.width, c.height, 1, c.bytesPerLine);
    for (auto &byte : source.bits) byte = static_cast<std::uint8_t>(random());
    if (!c.bits) source.info.pBits = nullptr;
    BITBLTINFO blt = MonoXor(source, c.sx, c.sy, c.w, c.h);
    blt.ulSrcFGColor = 0x00FFFFFF;
    // A background that is neither black nor white shows each channel's own percentage: 0x20 stays
    // 32, 0x40 becomes 64 * 85 / 100 = 54 (0x36) and 0x60 becomes 96 * 65 / 100 = 62 (0x3E).
    blt.ulSrcBGColor = 0x00204060;
    // Taken right before the call so that a declined blit can be shown to have written nothing.
    const Untouched before = FillAndKeep();

    const BITBLTINFO received = Send(blt);
    if (!c.expanded) {
      // Declined: the record passes unchanged and is counted as skipped.
      ExpectSameRecord(received, blt);
      ExpectUntouched(before);
      ExpectCounters(&screen.info, Skipped(ROP_SRCINVERT));
      continue;
    }
    EXPECT_EQ(received.pSrcBmapInfo, &staging().stagingBitmap);
    // These stop the test on failure, because the loops below read staged pixels using these
    // sizes.
    ASSERT_EQ(staging().stagingBitmap.ulWidth, c.w);
    ASSERT_EQ(staging().stagingBitmap.ulHeight, c.h);
    for (ULONG r = 0; r < c.h; ++r)
      for (ULONG col = 0; col < c.w; ++col) {
        // The casts lose nothing here: cases with a negative origin are declined and never reach
        // this loop.
        const bool set =
            MonoBit(source, static_cast<ULONG>(c.sx) + col, static_cast<ULONG>(c.sy) + r);
        ASSERT_EQ(StagingPixel(col, r), set ? kWarmWhite : 0x0020363Eu) << col << "," << r;
      }
    ExpectCounters(&screen.info, {{counter::kPtrXorToColour, 1}});
  }
}

// ---------------------------------------------------------------- pattern XOR

// The pattern XOR's result for one pixel, worked out independently: each colour byte is warm
// white's minus the pixel's, or 0 where the pixel's is the greater; the top byte stays.
ULONG InvertedUnderWarmWhite(ULONG pixel) {
  // For 0x00E0E0E0 only red has something left, 0xFF - 0xE0 = 0x1F, while green and blue are
  // brighter than warm white and end at 0, giving 0x001F0000.
  ULONG result = pixel & 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) {
    const int w = static_cast<int>(kWarmWhite >> shift & 0xFF);
    const int d = static_cast<int>(pixel >> shift & 0xFF);
    result |= static_cast<ULONG>(std::max(0, w - d)) << shift;
  }
  return result;
}

// In C++ the remainder takes the sign of the dividend, so -3 % 8 is -3; adding 8 and reducing
// again gives 5. The 64-bit argument lets an origin of INT32_MAX take a further offset without
// overflow.
int Mod8(std::int64_t v) { return static_cast<int>(((v % 8) + 8) % 8); }

class PatternXorTest : public BlitTest {
 protected:
  PatternXorTest() { StartSoftwareDrawing(); }

  Bitmap screen = Bitmap::Screen(16, 8, 32);
  Bitmap pattern{BMAP_MEMORY, 8, 8, 1, 1};
  // Seventeen entries, one more than the sixteen that are accepted, so the case over the limit has
  // room.
  BLTRECT rects[17] = {};
  POINTL origins[17] = {};
  // The pattern XOR does not read a source. This one gives the record a source pointer that can be
  // recognised among the saved values afterwards.
  BMAPINFO callerSource{};

  // The record points at the members rects, origins and pattern, so a test may fill them before or
  // after this call, as long as it does so before sending.
  BITBLTINFO PatternXor(ULONG count) {
    // 0x03: two low flag bits without a name, which the rewrite keeps.
    BITBLTINFO blt = MakeBlit(ROP_PATINVERT, BF_PAT_USED | 0x03, &screen.info);
    blt.ulPatFGColor = 0x00FFFFFF;
    blt.ulPatBGColor = 0;
    blt.pPatBmapInfo = &pattern.info;
    blt.pSrcBmapInfo = &callerSource;
    blt.aptlPatOrg = origins;
    blt.abrDst = rects;
    blt.cBlits = count;
    return blt;
  }

  void FillScreen(std::mt19937 &random) {
    for (auto &byte : screen.bits) byte = static_cast<std::uint8_t>(random());
  }

  // Sends blt: it must become a copy from the staging image, which holds the XOR's result of
  // every rectangle at its place in the bounding box; the screen is not written.
  void SendAndExpectStagedExactly(BITBLTINFO &sent) {
    const BITBLTINFO blt = sent;  // as the caller filled it
    const auto screenBefore = screen.bits;
    const BITBLTINFO received = Send(sent);
    BITBLTINFO expected = blt;
    // The driver now gets a plain copy, so the three pattern flags go and BF_SRC_USED comes in,
    // while the unrelated low bits 0x03 must survive.
    expected.ulROP = ROP_SRCCOPY;
    expected.ulBltFlags =
        (blt.ulBltFlags & ~(BF_PAT_USED | BF_PAT_SOLID | BF_PAT_KEEP_COLOURS)) | BF_SRC_USED;
    expected.pSrcBmapInfo = &staging().stagingBitmap;
    expected.aptlSrcOrg = staging().stagingOrigins;
    ExpectSameRecord(received, expected);
    EXPECT_EQ(screen.bits, screenBefore);

    // The smallest box around the rectangles becomes the staged image. For {2, 1, 3, 2} and {5, 4,
    // 4, 3} it runs from (2, 1) to (9, 7), so the image is 7 x 6 with 28 bytes a row, and the
    // second rectangle starts at (3, 3) in it.
    ULONG left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
    for (ULONG i = 0; i < blt.cBlits; ++i) {
      left = std::min(left, rects[i].ulXOrg);
      top = std::min(top, rects[i].ulYOrg);
      right = std::max(right, rects[i].ulXOrg + rects[i].ulXExt);
      bottom = std::max(bottom, rects[i].ulYOrg + rects[i].ulYExt);
    }
    const BMAPINFO &image = staging().stagingBitmap;
    EXPECT_EQ(image.ulWidth, right - left);
    EXPECT_EQ(image.ulHeight, bottom - top);
    EXPECT_EQ(image.ulBytesPerLine, (right - left) * 4);
    EXPECT_EQ(image.ulType, BMAP_MEMORY);
    EXPECT_EQ(image.ulBpp, 32u);

    // A colour inverts when its low 24 bits are not all zero; the top byte plays no part. Staged
    // blits have only black or white there, so testing for non-zero is enough.
    const bool invertOne = (blt.ulPatFGColor & 0xFFFFFF) != 0;
    const bool invertZero = (blt.ulPatBGColor & 0xFFFFFF) != 0;
    for (ULONG i = 0; i < blt.cBlits; ++i) {
      const BLTRECT &rect = rects[i];
      const POINTL place = staging().stagingOrigins[i];
      ASSERT_EQ(place.x, static_cast<LONG>(rect.ulXOrg - left)) << "rectangle " << i;
      ASSERT_EQ(place.y, static_cast<LONG>(rect.ulYOrg - top)) << "rectangle " << i;
      for (ULONG r = 0; r < rect.ulYExt; ++r)
        for (ULONG c = 0; c < rect.ulXExt; ++c) {
          // The origin names the pattern cell under the rectangle's first pixel and the pattern
          // repeats every 8 pixels. With origin (3, 5) that pixel uses column 3 of row 5.
          const int row = Mod8(std::int64_t{origins[i].y} + r);
          const int column = Mod8(std::int64_t{origins[i].x} + c);
          const bool set = (pattern.bits[row] >> (7 - column)) & 1;
          const ULONG pixel = screen.Pixel32(rect.ulXOrg + c, rect.ulYOrg + r);
          // Pixels that are not inverted are staged as they are, so that copying the whole
          // rectangle leaves them unchanged.
          const ULONG want = (set ? invertOne : invertZero) ? InvertedUnderWarmWhite(pixel) : pixel;
          ASSERT_EQ(StagingPixel(place.x + c, place.y + r), want)
              << "rectangle " << i << " column " << c << " row " << r;
        }
    }

    const ChainState &s = chain();
    // The filter must remember the record's address, the original fields it replaced and the flags
    // it put in their place.
    EXPECT_EQ(s.patSavedBlit, reinterpret_cast<std::uintptr_t>(&sent));
    EXPECT_EQ(s.patSavedRop, blt.ulROP);
    EXPECT_EQ(s.patSavedFlags, blt.ulBltFlags);
    EXPECT_EQ(s.patSavedSrcBmap, reinterpret_cast<std::uintptr_t>(blt.pSrcBmapInfo));
    EXPECT_EQ(s.patSavedSrcOrg, reinterpret_cast<std::uintptr_t>(blt.aptlSrcOrg));
    EXPECT_EQ(s.patSavedNewFlags, expected.ulBltFlags);
    ExpectCounters(&screen.info, {{counter::kPatXorExact, 1}});
  }
};

// With all pattern bits set and a white foreground each pixel is inverted. White ends at 0 in all
// three colours, since none of warm white's bytes exceeds 0xFF.
TEST_F(PatternXorTest, InvertedPixelsMatchTheWorkedValues) {
  pattern.bits.assign(8, 0xFF);
  const ULONG pixels[] = {0x00204060, 0x00E0E0E0, 0xFF204060, 0x00FFFFFF};
  const ULONG results[] = {0x00DF9845, 0x001F0000, 0xFFDF9845, 0x00000000};
  for (ULONG x = 0; x < 4; ++x) screen.SetPixel32(x, 0, pixels[x]);
  rects[0] = BLTRECT{0, 0, 4, 1};
  BITBLTINFO blt = PatternXor(1);
  SendAndExpectStagedExactly(blt);
  for (ULONG x = 0; x < 4; ++x) EXPECT_EQ(StagingPixel(x, 0), results[x]);
}

// Negative origins wrap upwards: -3 and -11 both fall on pattern cell 5. INT32_MAX falls on cell 7
// and INT32_MIN on cell 0.
TEST_F(PatternXorTest, PatternBitsColoursAndOriginsChooseWhichPixelsAreInverted) {
  struct Case {
    const char *name;
    ULONG fg, bg;
    LONG ox, oy;
  } const cases[] = {
      {"white on black", 0x00FFFFFF, 0, 0, 0},
      {"only the low 24 bits count", 0xFF000000, 0xFFFFFFFF, 0, 0},
      {"both white", 0x00FFFFFF, 0x00FFFFFF, 0, 0},
      {"origin (3, 5)", 0x00FFFFFF, 0, 3, 5},
      {"negative origin", 0x00FFFFFF, 0, -3, -11},
      {"origin at INT32_MAX", 0x00FFFFFF, 0, INT32_MAX, INT32_MAX},
      {"origin at INT32_MIN", 0, 0x00FFFFFF, INT32_MIN, INT32_MIN + 1},
  };
  pattern.bits = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x01};
  std::mt19937 random(11);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZeroCounters();
    FillScreen(random);
    // Thirteen columns are more than one pattern width, so the pattern has to repeat within the
    // rectangle.
    rects[0] = BLTRECT{2, 0, 13, 8};
    origins[0] = POINTL{c.ox, c.oy};
    BITBLTINFO blt = PatternXor(1);
    blt.ulPatFGColor = c.fg;
    blt.ulPatBGColor = c.bg;
    SendAndExpectStagedExactly(blt);
  }
}

TEST_F(PatternXorTest, RectanglesAreStagedAtTheirPlaceInTheBoundingBox) {
  struct Case {
    const char *name;
    std::vector<BLTRECT> rects;
  } const cases[] = {
      {"two apart", {{2, 1, 3, 2}, {5, 4, 4, 3}}},
      {"touching along edges", {{4, 2, 4, 2}, {0, 2, 4, 2}, {2, 0, 4, 2}, {2, 4, 4, 1}}},
      {"at the bottom right corner", {{12, 4, 4, 4}}},
      {"the whole screen", {{0, 0, 16, 8}}},
      {"sixteen",
       {{0, 0, 1, 1},
        {1, 0, 1, 1},
        {2, 0, 1, 1},
        {3, 0, 1, 1},
        {4, 0, 1, 1},
        {5, 0, 1, 1},
        {6, 0, 1, 1},
        {7, 0, 1, 1},
        {8, 0, 1, 1},
        {9, 0, 1, 1},
        {10, 0, 1, 1},
        {11, 0, 1, 1},
        {12, 0, 1, 1},
        {13, 0, 1, 1},
        {14, 0, 1, 1},
        {15, 7, 1, 1}}},
  };
  pattern.bits = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55};
  std::mt19937 random(5);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ZeroCounters();
    FillScreen(random);
    for (std::size_t i = 0; i < c.rects.size(); ++i) {
      rects[i] = c.rects[i];
      // Each rectangle gets a different origin, so using another rectangle's origin would show up
      // in the pixels.
      origins[i] = POINTL{static_cast<LONG>(i), static_cast<LONG>(2 * i)};
    }
    BITBLTINFO blt = PatternXor(static_cast<ULONG>(c.rects.size()));
    SendAndExpectStagedExactly(blt);
  }
}

TEST_F(PatternXorTest, RandomRectanglesMatchAnIndependentExpectation) {
  // The seed differs on each run and is printed with a failure; putting the printed number here
  // repeats that run.
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  auto below = [&](ULONG n) { return static_cast<ULONG>(random() % n); };
  const ULONG kColours[] = {0x00FFFFFF, 0, 0xFFFFFFFF, 0x7F000000};
  for (int round = 0; round < 40; ++round) {
    ZeroCounters();
    FillScreen(random);
    for (auto &byte : pattern.bits) byte = static_cast<std::uint8_t>(random());
    // Up to 16 rectangles, one in each of 16 cells of 4 x 2 pixels, in random order.
    ULONG cells[16];
    for (ULONG i = 0; i < 16; ++i) cells[i] = i;
    std::shuffle(cells, cells + 16, random);
    const ULONG count = 1 + below(16);
    // The screen divides into 4 x 2 cells, and each rectangle stays within its own, because an
    // overlap would be declined. Cell 6 starts at (8, 2); with x = 10 the width is 1 + below(2),
    // so the right edge is at most 12, the cell's end.
    for (ULONG i = 0; i < count; ++i) {
      const ULONG cx = cells[i] % 4 * 4, cy = cells[i] / 4 * 2;
      const ULONG x = cx + below(4), y = cy + below(2);
      rects[i] = BLTRECT{x, y, 1 + below(cx + 4 - x), 1 + below(cy + 2 - y)};
      origins[i] = POINTL{static_cast<LONG>(random()), static_cast<LONG>(random())};
    }
    BITBLTINFO blt = PatternXor(count);
    blt.ulPatFGColor = kColours[below(4)];
    blt.ulPatBGColor = kColours[below(4)];
    // Two black colours would be declined as an XOR that inverts nothing, so one of them is made
    // white.
    if (((blt.ulPatFGColor | blt.ulPatBGColor) & 0xFFFFFF) == 0) blt.ulPatFGColor = 0x00FFFFFF;
    SendAndExpectStagedExactly(blt);
    // A failed ASSERT returns only from the helper, so the loop has to stop by itself.
    if (HasFatalFailure()) return;
  }
}

// What a declining case changes in an otherwise staged pattern XOR.
struct XorParts {
  BITBLTINFO &blt;
  BMAPINFO &screen, &pattern;
  BLTRECT *rects;
};

struct DeclineCase {
  const char *name;
  void (*change)(XorParts &);
};

// Each case spoils one condition of a blit that would otherwise be staged. Falling back then means
// the usual warming of the pattern colours, with the operation, flags and pointers unchanged.
TEST_F(PatternXorTest, DeclinedXorsWriteNothingAndHaveTheirColoursWarmedInstead) {
  const DeclineCase cases[] = {
      {"grey foreground", [](XorParts &x) { x.blt.ulPatFGColor = 0x808080; }},
      {"grey background", [](XorParts &x) { x.blt.ulPatBGColor = 0x010000; }},
      {"both black", [](XorParts &x) { x.blt.ulPatFGColor = 0xFF000000; }},
      {"seventeen rectangles",
       [](XorParts &x) {
         // Sixteen single pixels fill row 0 and the last lies at (0, 1), so they do not overlap
         // and only their number is at fault.
         for (ULONG i = 0; i < 17; ++i) x.rects[i] = BLTRECT{i % 16, i / 16, 1, 1};
         x.blt.cBlits = 17;
       }},
      {"no rectangles", [](XorParts &x) { x.blt.cBlits = 0; }},
      {"two sharing a pixel",
       [](XorParts &x) {
         // The first rectangle covers columns and rows 1 to 4, so this one shares the pixels from
         // (3, 3) to (4, 4) with it.
         x.rects[1] = BLTRECT{3, 3, 2, 2};
         x.blt.cBlits = 2;
       }},
      {"height 0", [](XorParts &x) { x.rects[0].ulYExt = 0; }},
      {"width 0", [](XorParts &x) { x.rects[0].ulXExt = 0; }},
      {"one beyond the right edge",
       [](XorParts &x) {
         x.rects[0] = BLTRECT{13, 0, 4, 8};
       }},
      {"one beyond the bottom edge",
       [](XorParts &x) {
         x.rects[0] = BLTRECT{0, 5, 16, 4};
       }},
      {"x wrapping past 2^32",
       [](XorParts &x) {
         // In 32 bits 0xFFFFFFF8 + 16 is 8, which looks like a right edge inside the screen.
         x.rects[0] = BLTRECT{0xFFFFFFF8, 0, 16, 1};
       }},
      {"y wrapping past 2^32",
       [](XorParts &x) {
         x.rects[0] = BLTRECT{0, 0xFFFFFFFF, 1, 2};
       }},
      {"extent wrapping past 2^32",
       [](XorParts &x) {
         // Here the start is valid and the extent is not: 4 + 0xFFFFFFFE wraps to 2, which is less
         // than the start.
         x.rects[0] = BLTRECT{4, 0, 0xFFFFFFFE, 1};
       }},
      // Rows of four pixels; the rectangle reaches the fifth.
      {"rows shorter than the rectangle", [](XorParts &x) { x.screen.ulBytesPerLine = 16; }},
      {"pattern of 7 rows", [](XorParts &x) { x.pattern.ulHeight = 7; }},
      {"pattern without bits", [](XorParts &x) { x.pattern.pBits = nullptr; }},
      {"pattern rows of no bytes", [](XorParts &x) { x.pattern.ulBytesPerLine = 0; }},
      {"no pattern origins", [](XorParts &x) { x.blt.aptlPatOrg = nullptr; }},
      {"no rectangle array", [](XorParts &x) { x.blt.abrDst = nullptr; }},
      {"destination with BMAP_NO_DIRECT_ACCESS",
       [](XorParts &x) { x.screen.ulType |= BMAP_NO_DIRECT_ACCESS; }},
      {"destination without bits", [](XorParts &x) { x.screen.pBits = nullptr; }},
  };
  std::mt19937 random(3);
  for (const DeclineCase &c : cases) {
    SCOPED_TRACE(c.name);
    ZeroCounters();
    // A cache filled by the previous case could take this record for one already warmed, and the
    // count of 1 expected below would then fail.
    chain().bltColourCache = ColourCache{};
    // Bitmaps of their own, since the cases change their descriptions.
    Bitmap freshScreen = Bitmap::Screen(16, 8, 32);
    Bitmap freshPattern(BMAP_MEMORY, 8, 8, 1, 1);
    freshPattern.bits.assign(8, 0xA5);
    for (auto &byte : freshScreen.bits) byte = static_cast<std::uint8_t>(random());
    rects[0] = BLTRECT{1, 1, 4, 4};
    BITBLTINFO blt = PatternXor(1);
    blt.pDstBmapInfo = &freshScreen.info;
    blt.pPatBmapInfo = &freshPattern.info;
    XorParts parts{blt, freshScreen.info, freshPattern.info, rects};
    // The change comes before the snapshots and before the expected record is built, so both
    // include it.
    c.change(parts);
    const auto screenBefore = freshScreen.bits;
    const Untouched before = FillAndKeep();

    BITBLTINFO expected = blt;
    expected.ulPatFGColor = WarmPixel(blt.ulPatFGColor, 32, 0);
    expected.ulPatBGColor = WarmPixel(blt.ulPatBGColor, 32, 0);
    ExpectSameRecord(Send(blt), expected);
    ExpectUntouched(before);
    EXPECT_EQ(freshScreen.bits, screenBefore);
    ExpectCounters(&freshScreen.info, {{counter::kXf, 1}});
  }
}

TEST_F(PatternXorTest, WithoutSoftwareDrawingThePatternColoursAreWarmedInstead) {
  // An ordinary success is not RC_SIMULATE, so this blit ends the software drawing begun by the
  // constructor.
  FakeDriver::result = RC_SUCCESS;
  HWEntry(kOtherGid, GHI_CMD_BITBLT, nullptr, nullptr);
  ZeroCounters();
  rects[0] = BLTRECT{0, 0, 4, 4};
  BITBLTINFO blt = PatternXor(1);
  const Untouched before = FillAndKeep();
  BITBLTINFO expected = blt;
  // Only the foreground needs adjusting, since the background is black and stays black.
  expected.ulPatFGColor = kWarmWhite;
  ExpectSameRecord(Send(blt), expected);
  ExpectUntouched(before);
  ExpectCounters(&screen.info, {{counter::kXf, 1}});
}

TEST_F(PatternXorTest, TheBoundingBoxMustFitTheStagingPixels) {
  // 2048 x 1152 pixels of 4 bytes fill the staging pixels exactly.
  Bitmap large = Bitmap::Screen(2048, 1153, 32);
  pattern.bits.assign(8, 0xFF);
  // The box is limited by its size, not by the area drawn. A last row of 1151 gives 1152 rows and
  // just fits, while 1152 gives one row too many, although both cases draw only two pixels.
  for (const auto &[bottomRow, staged] : {std::pair{1151u, true}, std::pair{1152u, false}}) {
    SCOPED_TRACE(bottomRow);
    ZeroCounters();
    rects[0] = BLTRECT{0, 0, 1, 1};
    rects[1] = BLTRECT{2047, bottomRow, 1, 1};
    BITBLTINFO blt = PatternXor(2);
    blt.pDstBmapInfo = &large.info;
    const BITBLTINFO received = Send(blt);
    EXPECT_EQ(received.ulROP, staged ? ROP_SRCCOPY : ROP_PATINVERT);
    EXPECT_EQ(word(counter::kPatXorExact), staged ? 1u : 0u);
    if (staged) {
      EXPECT_EQ(staging().stagingBitmap.ulHeight, 1152u);
      // The last staging pixel is really written: warm white minus a black screen pixel is warm
      // white itself.
      EXPECT_EQ(StagingPixel(2047, 1151), kWarmWhite);
    }
  }
}

}  // namespace
}  // namespace kv::test
