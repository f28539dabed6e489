// The driver's blitter: every raster operation of the general path against a per-pixel
// expectation worked out bit by bit, the fast paths against the general path, source
// conversion, stretching and clipping.
#include "host/driver/blitter.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "tests/support/host_test_support.h"

namespace kv::host::test {
namespace {

// Result bit = bit ((P << 2) | (S << 1) | D) of the code, bit by bit.
ULONG ExpectedRop(ULONG rop, ULONG p, ULONG s, ULONG d, ULONG bits) {
  ULONG result = 0;
  // Bits at and above the given depth stay zero, so the result fits the destination pixel. For
  // code 0xCC with p=0, s=1, d=0 the index is 2, and bit 2 of 0xCC is set, so the result bit is 1,
  // the source bit.
  for (ULONG bit = 0; bit < bits; ++bit) {
    const ULONG index = (p >> bit & 1) << 2 | (s >> bit & 1) << 1 | (d >> bit & 1);
    result |= (rop >> index & 1) << bit;
  }
  return result;
}

// Flipping S in the index (index ^ 2) must change the result for some P and D if the source
// matters. Code 0xF0 gives equal bits for 4 and 6 and for 5 and 7, so it needs no source; 0x1B
// already differs between 0 and 2.
bool ExpectedUsesSource(ULONG rop) {
  for (ULONG index = 0; index < 8; ++index)
    if ((rop >> index & 1) != (rop >> (index ^ 2) & 1)) return true;
  return false;
}

// The record holds pointers into the other members, so a blt copied into another scene still
// refers to the first scene until each pointer is set again.
struct BlitScene {
  Bitmap dst, src, pattern;
  std::vector<BLTRECT> rects;
  std::vector<POINTL> srcOrigins, patOrigins;
  BITBLTINFO blt{};
};

struct FormatCase {
  const char *name;
  ULONG dstBpp, dstType, srcBpp, srcType;
};

// Two rectangles, one reaching past the destination's right and bottom edges, source
// origins partly outside the source, a random pattern with a random origin.
void MakeScene(std::mt19937 &random, const FormatCase &format, ULONG rop, BlitScene &scene) {
  // The destination is 11 x 7, so the second rectangle, 8 x 6 from (6, 3), would end at column 13
  // and row 8 and must be clipped on both sides. Source and destination differ in size, so a
  // mix-up of their limits shows.
  scene.dst = RandomBitmap(random, 11, 7, format.dstBpp, format.dstType);
  scene.src = RandomBitmap(random, 9, 6, format.srcBpp, format.srcType);
  scene.pattern = RandomBitmap(random, 8, 8, 1, BMAP_MEMORY);
  std::uniform_int_distribution<LONG> offset(-3, 3);
  scene.rects = {{1, 1, 5, 4}, {6, 3, 8, 6}};
  // Both vectors must be filled before their data() goes into the record, since push_back may move
  // the elements. The entries are appended, so the scene passed in has to be a fresh one.
  for (int i = 0; i < 2; ++i) {
    scene.srcOrigins.push_back({offset(random), offset(random)});
    scene.patOrigins.push_back({offset(random), offset(random)});
  }
  // All four colours are cut to the destination's depth: they enter the raster operation as
  // destination pixels, a one-bit source's colours included.
  const ULONG mask = PixelMask(format.dstBpp);
  BITBLTINFO &blt = scene.blt;
  // ulBltFlags stays 0 here, so a pattern operation takes its bits from the pattern bitmap and not
  // from one solid colour.
  blt.ulLength = sizeof(BITBLTINFO);
  blt.ulROP = rop;
  blt.cBlits = 2;
  blt.ulSrcFGColor = static_cast<ULONG>(random()) & mask;
  blt.ulSrcBGColor = static_cast<ULONG>(random()) & mask;
  blt.ulPatFGColor = static_cast<ULONG>(random()) & mask;
  blt.ulPatBGColor = static_cast<ULONG>(random()) & mask;
  blt.pSrcBmapInfo = &scene.src.info();
  blt.pDstBmapInfo = &scene.dst.info();
  blt.pPatBmapInfo = &scene.pattern.info();
  blt.aptlSrcOrg = scene.srcOrigins.data();
  blt.aptlPatOrg = scene.patOrigins.data();
  blt.abrDst = scene.rects.data();
}

// The destination as the record should leave it, rectangle after rectangle.
Bitmap Expected(const BlitScene &scene) {
  // Works on a copy, and has to run before the blitter draws, because it starts from the pixels
  // scene.dst holds at that moment. It reads the source from scene.src, so it does not model a
  // copy within one bitmap.
  Bitmap expected = Duplicate(scene.dst);
  const BMAPINFO &dst = expected.info(), &src = scene.src.info(), &pattern = scene.pattern.info();
  const BITBLTINFO &blt = scene.blt;
  for (std::size_t i = 0; i < scene.rects.size(); ++i) {
    const BLTRECT &rect = scene.rects[i];
    // Signed counters keep sums with negative origins negative; in unsigned arithmetic the test
    // for a pixel left of or above the source would not work.
    for (LONG r = 0; r < static_cast<LONG>(rect.ulYExt); ++r) {
      for (LONG c = 0; c < static_cast<LONG>(rect.ulXExt); ++c) {
        const LONG x = static_cast<LONG>(rect.ulXOrg) + c, y = static_cast<LONG>(rect.ulYOrg) + r;
        if (x >= static_cast<LONG>(dst.ulWidth) || y >= static_cast<LONG>(dst.ulHeight)) continue;
        const LONG sx = scene.srcOrigins[i].x + c, sy = scene.srcOrigins[i].y + r;
        const bool sourceInside = sx >= 0 && sy >= 0 && sx < static_cast<LONG>(src.ulWidth) &&
                                  sy < static_cast<LONG>(src.ulHeight);
        // An operation that reads the source leaves the destination pixel alone where there is no
        // source pixel. One that ignores the source still draws there, and s = 0 then cannot
        // affect the result.
        if (ExpectedUsesSource(blt.ulROP) && !sourceInside) continue;
        ULONG s = 0;
        if (sourceInside) {
          s = ReadPixel(src, static_cast<ULONG>(sx), static_cast<ULONG>(sy));
          // A one-bit source pixel selects a colour: 1 the foreground, 0 the background. Colour
          // sources are used as read, which holds because the colour formats tested here are the
          // same on both sides.
          if (src.ulBpp == 1) s = s ? blt.ulSrcFGColor : blt.ulSrcBGColor;
        }
        // The pattern is anchored to the rectangle's corner, not to the destination's. The second
        // remainder handles negative offsets, as % keeps the sign: r = 0 with origin -3 gives -3,
        // then 5, so row 5.
        const LONG patRow = ((r + scene.patOrigins[i].y) % 8 + 8) % 8;
        const LONG patCol = ((c + scene.patOrigins[i].x) % 8 + 8) % 8;
        // The leftmost pixel is the highest bit of the byte, and a row 8 pixels wide fits in the
        // first byte of its line.
        const bool patBit = (pattern.pBits[patRow * pattern.ulBytesPerLine] >> (7 - patCol)) & 1;
        const ULONG p = patBit ? blt.ulPatFGColor : blt.ulPatBGColor;
        const ULONG d = ReadPixel(dst, static_cast<ULONG>(x), static_cast<ULONG>(y));
        WritePixel(dst, static_cast<ULONG>(x), static_cast<ULONG>(y),
                   ExpectedRop(blt.ulROP, p, s, d, dst.ulBpp));
      }
    }
  }
  return expected;
}

class EveryRopTest : public testing::TestWithParam<FormatCase> {};

// One generator runs through all 256 codes, so the scene for a code depends on the seed and on the
// codes before it. The expectation is worked out before the draw, which overwrites scene.dst.
TEST_P(EveryRopTest, GeneralPathMatchesPerPixelExpectation) {
  std::mt19937 random(TestSeed());
  for (ULONG rop = 0; rop < 256; ++rop) {
    BlitScene scene;
    MakeScene(random, GetParam(), rop, scene);
    const Bitmap expected = Expected(scene);
    ASSERT_EQ(DrawBitBlt(scene.blt, BlitPath::kGeneralOnly), RC_SUCCESS);
    ASSERT_EQ(scene.dst.bytes(), expected.bytes()) << "rop 0x" << std::hex << rop;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryRopTest,
                         testing::Values(FormatCase{"bpp32", 32, 0, 32, BMAP_MEMORY},
                                         FormatCase{"bpp24", 24, 0, 24, BMAP_MEMORY},
                                         FormatCase{"bpp16_555", 16, BMAP_555, 16,
                                                    BMAP_MEMORY | BMAP_555},
                                         FormatCase{"bpp8", 8, 0, 8, BMAP_MEMORY},
                                         FormatCase{"mono_onto_565", 16, 0, 1, BMAP_MEMORY},
                                         FormatCase{"mono_onto_32", 32, 0, 1, BMAP_MEMORY}),
                         [](const auto &param) { return std::string(param.param.name); });

// Solid fills and plain copies, many random ones, each drawn by both paths.
TEST(FastPathTest, SolidFillAndCopyMatchGeneralPath) {
  std::mt19937 random(TestSeed());
  const FormatCase formats[] = {{"32", 32, 0, 32, BMAP_MEMORY},
                                {"24", 24, 0, 24, 0},
                                {"565", 16, 0, 16, BMAP_MEMORY},
                                {"8", 8, 0, 8, BMAP_MEMORY}};
  for (int round = 0; round < 400; ++round) {
    const FormatCase &format = formats[round % 4];
    const bool fill = round % 2 == 0, scroll = round % 8 == 1;
    BlitScene fast;
    MakeScene(random, format, fill ? ROP_PATCOPY : ROP_SRCCOPY, fast);
    fast.blt.ulBltFlags = fill ? BF_PAT_SOLID : BF_SRC_USED;
    std::uniform_int_distribution<ULONG> at(0, 12), extent(0, 14);
    // Origins up to 12 and extents from 0 give empty rectangles and ones that start beyond the 11
    // x 7 destination; the two may also overlap, so their order counts. Assigning in place keeps
    // the record's pointer to them valid.
    for (BLTRECT &rect : fast.rects)
      rect = {at(random), at(random), extent(random), extent(random)};
    if (scroll) fast.blt.pSrcBmapInfo = &fast.dst.info();  // copying within one bitmap
    BlitScene general;
    general.dst = Duplicate(fast.dst);
    // The copied record shares the source, pattern, rectangles and origins with the first scene;
    // only the destination is replaced, and it was duplicated before either draw. When scrolling,
    // the source must follow it, or the general path would read pixels the fast path has already
    // changed.
    general.blt = fast.blt;
    general.blt.pDstBmapInfo = &general.dst.info();
    if (scroll) general.blt.pSrcBmapInfo = &general.dst.info();

    ASSERT_EQ(DrawBitBlt(fast.blt, BlitPath::kFastest), RC_SUCCESS);
    ASSERT_EQ(DrawBitBlt(general.blt, BlitPath::kGeneralOnly), RC_SUCCESS);
    ASSERT_EQ(fast.dst.bytes(), general.dst.bytes()) << "round " << round;
  }
}

// Each pixel value is written in its own bitmap's format, as WritePixel and ReadPixel take it.
struct ConversionCase {
  const char *name;
  ULONG srcBpp, srcType, srcPixel, dstBpp, dstType, dstPixel;
};

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, ColourSourceIsConvertedToTheDestinationFormat) {
  const ConversionCase &c = GetParam();
  Bitmap src(1, 1, c.srcBpp, c.srcType | BMAP_MEMORY), dst(1, 1, c.dstBpp, c.dstType);
  WritePixel(src.info(), 0, 0, c.srcPixel);
  BLTRECT rect{0, 0, 1, 1};
  POINTL origin{0, 0};
  BITBLTINFO blt{};
  blt.ulLength = sizeof(BITBLTINFO);
  blt.ulROP = ROP_SRCCOPY;
  blt.ulBltFlags = BF_SRC_USED;
  blt.cBlits = 1;
  blt.pSrcBmapInfo = &src.info();
  blt.pDstBmapInfo = &dst.info();
  blt.aptlSrcOrg = &origin;
  blt.abrDst = &rect;
  for (BlitPath path : {BlitPath::kFastest, BlitPath::kGeneralOnly}) {
    // Cleared before each path, so that the second cannot pass on the pixel the first one left.
    WritePixel(dst.info(), 0, 0, 0);
    ASSERT_EQ(DrawBitBlt(blt, path), RC_SUCCESS);
    EXPECT_EQ(ReadPixel(dst.info(), 0, 0), c.dstPixel) << std::hex << ReadPixel(dst.info(), 0, 0);
  }
}

// Widening repeats a channel's top bits below it: 0x8410 has red 16, green 32, blue 16, which
// become 0x84, 0x82, 0x84. Narrowing drops low bits: 0x345678 gives 6, 21 and 15, packed as
// 0x32AF. Equal formats copy the pixel whole, top byte included.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ConversionTest,
    testing::Values(ConversionCase{"red565_to_32", 16, 0, 0xF800, 32, 0, 0x00FF0000},
                    ConversionCase{"green565_to_32", 16, 0, 0x07E0, 32, 0, 0x0000FF00},
                    ConversionCase{"mid565_to_32", 16, 0, 0x8410, 32, 0, 0x00848284},
                    ConversionCase{"red555_to_32", 16, BMAP_555, 0x7C00, 32, 0, 0x00FF0000},
                    ConversionCase{"topbit555_to_32", 16, BMAP_555, 0x8000, 32, 0, 0},
                    ConversionCase{"bgr24_to_32", 24, 0, 0x332211, 32, 0, 0x00332211},
                    ConversionCase{"32_to_565", 32, 0, 0x12345678, 16, 0, 0x32AF},
                    ConversionCase{"32_to_555", 32, 0, 0x00FFFFFF, 16, BMAP_555, 0x7FFF},
                    ConversionCase{"32_to_24", 32, 0, 0xFFAABBCC, 24, 0, 0xAABBCC},
                    ConversionCase{"565_to_555", 16, 0, 0xFFFF, 16, BMAP_555, 0x7FFF},
                    ConversionCase{"332_to_32", 8, 0, 0xFF, 32, 0, 0x00FFFFFF},
                    ConversionCase{"32_same_keeps_top_byte", 32, 0, 0xFF123456, 32, 0, 0xFF123456}),
    [](const auto &param) { return std::string(param.param.name); });

// A 4 x 1 row a b c d, the stretch record's source columns as given, onto a w x 1 destination.
std::vector<ULONG> Stretched(ULONG x, ULONG width, ULONG destinationWidth) {
  Bitmap src(4, 1, 32, BMAP_MEMORY), dst(destinationWidth, 1, 32, 0);
  for (ULONG i = 0; i < 4; ++i) WritePixel(src.info(), i, 0, 0xA0 + i);
  STRETCHRECORD stretch{static_cast<LONG>(x), 0, width, 1, {0, 0, 0, 0}};
  BLTRECT rect{0, 0, destinationWidth, 1};
  BITBLTINFO blt{};
  blt.ulLength = sizeof(BITBLTINFO);
  blt.ulROP = ROP_SRCCOPY;
  blt.ulBltFlags = BF_SRC_USED | BF_STRETCH;
  blt.cBlits = 1;
  blt.pSrcBmapInfo = &src.info();
  blt.pDstBmapInfo = &dst.info();
  SetStretchRecord(blt, &stretch);
  blt.abrDst = &rect;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns one.
  EXPECT_EQ(DrawBitBlt(blt), RC_SUCCESS);
  std::vector<ULONG> pixels;
  for (ULONG i = 0; i < destinationWidth; ++i) pixels.push_back(ReadPixel(dst.info(), i, 0));
  return pixels;
}

// Destination column i takes source column x + i * width / destinationWidth, rounded down. Going
// from 4 to 2, column 1 reads 1 * 4 / 2 = 2, hence 0xA2; with x = 1, going from 2 to 4, the
// columns are 1, 1, 2, 2.
TEST(StretchTest, NearestPixelOfTheStretchRectangle) {
  EXPECT_EQ(Stretched(0, 4, 8),
            (std::vector<ULONG>{0xA0, 0xA0, 0xA1, 0xA1, 0xA2, 0xA2, 0xA3, 0xA3}));
  EXPECT_EQ(Stretched(0, 4, 2), (std::vector<ULONG>{0xA0, 0xA2}));
  EXPECT_EQ(Stretched(1, 2, 4), (std::vector<ULONG>{0xA1, 0xA1, 0xA2, 0xA2}));
  // A source rectangle reaching past the source draws only what it has.
  EXPECT_EQ(Stretched(2, 4, 4), (std::vector<ULONG>{0xA2, 0xA3, 0, 0}));
}

struct ClipCase {
  const char *name;
  BLTRECT rect;
  POINTL srcOrigin;
  ULONG changedPixels;  // how many destination pixels the copy may write
};

class ClipTest : public testing::TestWithParam<ClipCase> {};

// Rows without padding, so that AddressSanitizer sees a write past the last pixel.
TEST_P(ClipTest, NeverWritesOutsideTheDestination) {
  const ClipCase &c = GetParam();
  // 0x1B has no usual name: it reads pattern, source and destination.
  for (ULONG rop : {ROP_SRCCOPY, ROP_PATCOPY, ROP_SRCINVERT, 0x1Bu}) {
    for (BlitPath path : {BlitPath::kFastest, BlitPath::kGeneralOnly}) {
      Bitmap src(4, 4, 32, BMAP_MEMORY), dst(4, 4, 32, 0), pattern(8, 8, 1, BMAP_MEMORY);
      for (ULONG y = 0; y < 4; ++y)
        for (ULONG x = 0; x < 4; ++x) WritePixel(src.info(), x, y, 0x00FFFFFF);
      BLTRECT rect = c.rect;
      POINTL origin = c.srcOrigin, patOrigin{0, 0};
      BITBLTINFO blt{};
      blt.ulLength = sizeof(BITBLTINFO);
      blt.ulROP = rop;
      blt.ulBltFlags = BF_PAT_SOLID;
      blt.ulPatFGColor = 0x00FFFFFF;
      blt.cBlits = 1;
      blt.pSrcBmapInfo = &src.info();
      blt.pDstBmapInfo = &dst.info();
      blt.pPatBmapInfo = &pattern.info();
      blt.aptlSrcOrg = &origin;
      blt.aptlPatOrg = &patOrigin;
      blt.abrDst = &rect;
      ASSERT_EQ(DrawBitBlt(blt, path), RC_SUCCESS);
      // The destination starts at zero, so a nonzero pixel is a written one. This holds for 0x1B
      // too: white pattern and source over zero clear the low 24 bits but set the top byte, giving
      // 0xFF000000.
      ULONG changed = 0;
      for (ULONG y = 0; y < 4; ++y)
        for (ULONG x = 0; x < 4; ++x) changed += ReadPixel(dst.info(), x, y) != 0 ? 1 : 0;
      // An upper bound, since one number serves all four operations: with the source origin at
      // (-3, -3) a copy has a source for a single pixel, while a pattern fill covers all 16.
      EXPECT_LE(changed, c.changedPixels) << "rop 0x" << std::hex << rop;
    }
  }
}

// Two cases overflow 32 bits if the end is computed as origin plus extent: 0xFFFFFFF0 + 0x20 wraps
// to 0x10, which looks like the whole row though nothing is visible, and 3 + 0xFFFFFFFF wraps to
// 2, though pixel (3, 3) is inside.
INSTANTIATE_TEST_SUITE_P(
    Rects, ClipTest,
    testing::Values(ClipCase{"inside", {1, 1, 2, 2}, {0, 0}, 4},
                    ClipCase{"past_right_and_bottom", {2, 2, 100, 100}, {0, 0}, 4},
                    ClipCase{"wraps_around_x", {0xFFFFFFF0u, 0, 0x20, 4}, {0, 0}, 0},
                    ClipCase{"huge_extent", {3, 3, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0, 0}, 1},
                    ClipCase{"source_left_of_bitmap", {0, 0, 4, 4}, {-3, -3}, 16},
                    ClipCase{"source_far_away", {0, 0, 4, 4}, {INT_MIN, INT_MAX}, 16}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(BlitRecordTest, RecordsMissingWhatTheOperationNeedsAreRefused) {
  Bitmap dst(4, 4, 32, 0), src(4, 4, 24, BMAP_MEMORY);
  BLTRECT rect{0, 0, 4, 4};
  POINTL origin{0, 0};
  BITBLTINFO good{};
  good.ulLength = sizeof(BITBLTINFO);
  good.ulROP = ROP_SRCCOPY;
  good.cBlits = 1;
  good.pSrcBmapInfo = &src.info();
  good.pDstBmapInfo = &dst.info();
  good.aptlSrcOrg = &origin;
  good.abrDst = &rect;
  EXPECT_EQ(DrawBitBlt(good), RC_SUCCESS);

  // Every variant starts again from the record just accepted, so a refusal can only come from the
  // one thing changed.
  BITBLTINFO blt = good;
  blt.ulLength = 72;
  EXPECT_EQ(DrawBitBlt(blt), RC_ERROR);
  blt = good;
  // The record never sets BF_SRC_USED, so the need for a source follows from the raster operation
  // alone.
  blt.pSrcBmapInfo = nullptr;
  EXPECT_EQ(DrawBitBlt(blt), RC_ERROR);
  blt = good;
  blt.aptlSrcOrg = nullptr;
  EXPECT_EQ(DrawBitBlt(blt), RC_ERROR);
  blt = good;
  blt.abrDst = nullptr;
  EXPECT_EQ(DrawBitBlt(blt), RC_ERROR);
  blt = good;
  blt.ulROP = ROP_PATCOPY;  // a pattern without BF_PAT_SOLID and without a pattern bitmap
  EXPECT_EQ(DrawBitBlt(blt), RC_UNSUPPORTED);
  blt = good;
  blt.ulROP = ROP_DSTINVERT;  // needs neither source nor pattern
  blt.pSrcBmapInfo = nullptr;
  EXPECT_EQ(DrawBitBlt(blt), RC_SUCCESS);
}

}  // namespace
}  // namespace kv::host::test
