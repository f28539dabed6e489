// The driver's lines, text and polygons, clipped to their destination.
#include "host/driver/shapes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "host/driver/bitmap.h"
#include "host/driver/pixel_format.h"

namespace kv::host {
namespace {

// Has to differ from 0, the value of an untouched pixel, or Picture could not tell drawn from
// blank.
constexpr ULONG kInk = 0x00ABCDEF;

// The screen as rows of '#' (kInk) and '.' (0), for readable expectations.
std::vector<std::string> Picture(const Bitmap &bitmap) {
  std::vector<std::string> rows;
  for (ULONG y = 0; y < bitmap.height(); ++y) {
    std::string row;
    for (ULONG x = 0; x < bitmap.width(); ++x) {
      const ULONG pixel = ReadPixel(bitmap.info(), x, y);
      // A third value shows as '?', so a test can tell pixels left alone from those painted with
      // background 0.
      row += pixel == kInk ? '#' : pixel == 0 ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The record only borrows the bitmap's info and the points; both outlive the DrawPolyline call,
// since `points` is this function's own copy.
ULONG Polyline(Bitmap &screen, std::vector<POINTL> points, ULONG mix = ROP_PATCOPY) {
  HostLine line{};
  line.info.ulLength = sizeof(LINEINFO);
  line.info.ulFGColor = kInk;
  line.info.ulFGMix = mix;
  line.info.pDstBmapInfo = &screen.info();
  line.cPoints = static_cast<ULONG>(points.size());
  line.aptlPoints = points.data();
  return DrawPolyline(line);
}

TEST(LineTest, PolylineIncludesBothEndsAndIsClipped) {
  Bitmap screen(6, 4, 32, 0);
  // The last segment runs on to x = -20, so the bottom row must be filled right up to column 0.
  ASSERT_EQ(Polyline(screen, {{0, 0}, {5, 0}, {5, 3}, {-20, 3}}), RC_SUCCESS);
  EXPECT_EQ(Picture(screen), (std::vector<std::string>{"######", ".....#", ".....#", "######"}));
  Bitmap diagonal(4, 4, 32, 0);
  // Of the diagonal from (-2, -2) only (0, 0) to (3, 3) lies on the bitmap. The second segment
  // starts on its last pixel and adds nothing visible, however far it goes.
  ASSERT_EQ(Polyline(diagonal, {{-2, -2}, {3, 3}, {INT_MAX / 2, 3}}), RC_SUCCESS);
  EXPECT_EQ(Picture(diagonal), (std::vector<std::string>{"#...", ".#..", "..#.", "...#"}));
}

TEST(LineTest, XorMixDrawsEveryPixelOnceSoTwiceIsNothing) {
  Bitmap screen(5, 5, 32, 0);
  // Each corner belongs to two segments, and (0, 0) is both first and last point. Inverting a
  // shared pixel once per segment would cancel it and leave '.' at the corners.
  const std::vector<POINTL> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
  Polyline(screen, square, ROP_PATINVERT);
  EXPECT_EQ(Picture(screen),
            (std::vector<std::string>{"#####", "#...#", "#...#", "#...#", "#####"}));
  Polyline(screen, square, ROP_PATINVERT);
  EXPECT_EQ(Picture(screen),
            (std::vector<std::string>{".....", ".....", ".....", ".....", "....."}));
}

TEST(PolygonTest, FillsPixelsWhoseCentresLieInside) {
  Bitmap screen(6, 5, 32, 0);
  // Centres lie at half coordinates: between the edges 1 and 4 fall 1.5, 2.5 and 3.5, so columns
  // and rows 1 to 3 are filled and 4 is not.
  const POINTL square[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
  HostPolygon polygon{};
  polygon.info.ulLength = sizeof(POLYGONINFO);
  polygon.info.ulFlags = BF_PAT_USED | BF_PAT_SOLID;
  polygon.info.ulPatFGColor = kInk;
  polygon.info.pDstBmapInfo = &screen.info();
  polygon.cPoints = 4;
  polygon.aptlPoints = square;
  ASSERT_EQ(FillPolygon(polygon), RC_SUCCESS);
  EXPECT_EQ(Picture(screen),
            (std::vector<std::string>{"......", ".###..", ".###..", ".###..", "......"}));

  // Patterned, partly off the bitmap: the pattern is anchored to the bitmap's origin.
  Bitmap pattern(8, 8, 1, BMAP_MEMORY);
  // 0xAA sets the even columns and 0x55 the odd ones, giving ink where x + y is even.
  for (ULONG y = 0; y < 8; ++y) pattern.row(y)[0] = y % 2 == 0 ? 0xAA : 0x55;
  const POINTL large[] = {{-10, -10}, {100, -10}, {100, 100}, {-10, 100}};
  polygon.info.ulFlags = BF_PAT_USED;
  polygon.info.pPatBmapInfo = &pattern.info();
  polygon.aptlPoints = large;
  ASSERT_EQ(FillPolygon(polygon), RC_SUCCESS);
  // The pattern's 0 bits are painted too: (2, 1) was ink after the solid fill and is '.' now.
  EXPECT_EQ(Picture(screen),
            (std::vector<std::string>{"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#."}));
}

TEST(TextTest, MaskDrawsForegroundAndOptionallyBackground) {
  Bitmap screen(5, 3, 32, 0), mask(3, 2, 1, BMAP_MEMORY);
  mask.row(0)[0] = 0xA0;  // #.#
  mask.row(1)[0] = 0x40;  // .#.
  // 0x11 is neither ink nor background, so pixels the text leaves alone read '?'.
  for (ULONG y = 0; y < 3; ++y)
    for (ULONG x = 0; x < 5; ++x) WritePixel(screen.info(), x, y, 0x11);
  HostText text{};
  text.info.ulLength = sizeof(TEXTBLTINFO);
  text.info.ulFGColor = kInk;
  text.info.ulBGColor = 0;
  text.info.pDstBmapInfo = &screen.info();
  // The mask's columns land on 3, 4 and 5, and 5 is off the screen: row 1 keeps "#." and row 2
  // keeps ".#".
  text.x = 3;
  text.y = 1;
  text.pGlyphMask = &mask.info();
  ASSERT_EQ(DrawGlyphs(text), RC_SUCCESS);  // transparent, clipped at the right edge
  EXPECT_EQ(Picture(screen), (std::vector<std::string>{"?????", "???#?", "????#"}));
  // Now mask column 0 is cut off and columns 1 and 2 land on 0 and 1. Opaque drawing writes the 0
  // bits as background, hence '.' where the first call left '?'.
  text.x = -1;
  text.y = 0;
  text.fOpaque = 1;
  ASSERT_EQ(DrawGlyphs(text), RC_SUCCESS);
  EXPECT_EQ(Picture(screen), (std::vector<std::string>{".#???", "#.?#?", "????#"}));
}

// A null point list or glyph mask is an error, while a fill with neither a solid colour nor a
// pattern counts as unsupported, even though this polygon has no points either.
TEST(ShapeRecordTest, MissingPiecesAreRefused) {
  Bitmap screen(2, 2, 32, 0);
  HostLine line{};
  line.info.pDstBmapInfo = &screen.info();
  line.cPoints = 2;
  EXPECT_EQ(DrawPolyline(line), RC_ERROR);
  HostText text{};
  text.info.pDstBmapInfo = &screen.info();
  EXPECT_EQ(DrawGlyphs(text), RC_ERROR);
  HostPolygon polygon{};
  polygon.info.pDstBmapInfo = &screen.info();
  polygon.info.ulFlags = BF_PAT_USED;  // patterned, but no pattern
  EXPECT_EQ(FillPolygon(polygon), RC_UNSUPPORTED);
}

TEST(PixelFormatTest, PixelsLieInMemoryAsTheFormatsSay) {
  Bitmap mono(16, 1, 1, BMAP_MEMORY), bgr(1, 1, 24, BMAP_MEMORY), word(1, 1, 16, BMAP_MEMORY);
  WritePixel(mono.info(), 0, 0, 1);
  // Pixel 9 is in byte 9 / 8 = 1, at bit 7 - 9 % 8 = 6, which is 0x40.
  WritePixel(mono.info(), 9, 0, 1);
  EXPECT_EQ(mono.row(0)[0], 0x80);  // bit 7 is the leftmost pixel
  EXPECT_EQ(mono.row(0)[1], 0x40);
  WritePixel(bgr.info(), 0, 0, 0x112233);
  EXPECT_EQ(bgr.row(0)[0], 0x33);  // blue, green, red
  EXPECT_EQ(bgr.row(0)[2], 0x11);
  WritePixel(word.info(), 0, 0, 0xF800);
  EXPECT_EQ(word.row(0)[1], 0xF8);  // little-endian
}

}  // namespace
}  // namespace kv::host
