// Destination inversions during software drawing: the screen's pixels are prepared so that
// the driver's XOR with warm white leaves exactly warm white minus each pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "blit_fixture.h"

namespace kv::test {
namespace {

// A field is read by shifting first and masking afterwards, in the order red, green, blue.
// otherBits are the bits outside those fields: the top byte at 32 bits, bit 15 in 1-5-5-5 and none
// in 5-6-5.
struct Format {
  const char *name;
  ULONG bpp, type, warmWhite;
  ULONG fieldShift[3], fieldMask[3];
  ULONG otherBits;
};

// Warm white is each field's maximum at 100, 85 and 65 percent, rounded down: 255 gives 0xFF, 0xD8
// and 0xA5. In 5-6-5 the fields are 31, 63 * 85 / 100 = 53 and 31 * 65 / 100 = 20, which pack to
// 0xFEB4.
const Format k32{"32 bpp", 32, 0, 0x00FFD8A5, {16, 8, 0}, {0xFF, 0xFF, 0xFF}, 0xFF000000};
const Format k565{"5-6-5", 16, 0, 0xFEB4, {11, 5, 0}, {0x1F, 0x3F, 0x1F}, 0};
const Format k555{"1-5-5-5", 16, BMAP_555, 0xFF54, {10, 5, 0}, {0x1F, 0x1F, 0x1F}, 0x8000};

// The constructor enters software drawing because pixels are prepared only in that state; a test
// that needs the other state must leave it first.
class DestinationInvertTest : public BlitTest {
 protected:
  DestinationInvertTest() { StartSoftwareDrawing(); }

  static ULONG Pixel(Bitmap &screen, const Format &f, ULONG x, ULONG y) {
    return f.bpp == 32 ? screen.Pixel32(x, y) : screen.Pixel16(x, y);
  }

  // What the driver's XOR leaves must be, in every field, warm white's value minus the
  // former pixel's, or 0; the other bits end as the pixel's XOR warm white's.
  static void ExpectExactAfterXor(const Format &f, ULONG before, ULONG after) {
    // Applying the XOR here stands in for the driver, since the recording driver draws nothing.
    const ULONG ends = after ^ f.warmWhite;
    // Bits outside the colour fields are not subtracted but simply flipped where warm white has
    // them set. In 1-5-5-5 warm white has bit 15 set, so 0x7FFF ends as 0x8000.
    ULONG want = (before ^ f.warmWhite) & f.otherBits;
    for (int i = 0; i < 3; ++i) {
      const int w = static_cast<int>(f.warmWhite >> f.fieldShift[i] & f.fieldMask[i]);
      const int d = static_cast<int>(before >> f.fieldShift[i] & f.fieldMask[i]);
      // A pixel brighter than warm white in some field would give a negative difference, so that
      // field ends at 0: blue 0xE0 against 0xA5 gives 0.
      want |= static_cast<ULONG>(std::max(0, w - d)) << f.fieldShift[i];
    }
    EXPECT_EQ(ends, want) << std::hex << f.name << " pixel " << before << " rewritten " << after;
  }

  // The record keeps only the pointer, so the array must outlive the call to Send. count is
  // separate from the array's real length, which lets a test send zero rectangles.
  BITBLTINFO Invert(Bitmap &screen, BLTRECT *rects, ULONG count) {
    BITBLTINFO blt = MakeBlit(ROP_DSTINVERT, 0, &screen.info);
    blt.abrDst = rects;
    blt.cBlits = count;
    return blt;
  }
};

// ends is always rewritten XOR warm white; the middle value is what the filter must store in the
// screen before the driver runs.
struct WorkedPixel {
  ULONG before, rewritten, ends;
};

// For 0x00204060 the differences are 0xFF - 0x20 = 0xDF, 0xD8 - 0x40 = 0x98 and 0xA5 - 0x60 =
// 0x45. XOR with warm white then gives the pixel to store: 0xDF ^ 0xFF = 0x20, 0x98 ^ 0xD8 = 0x40
// and 0x45 ^ 0xA5 = 0xE0, so 0x002040E0.
TEST_F(DestinationInvertTest, PixelsAreRewrittenToTheWorkedValues) {
  // clang-format off
  const std::pair<const Format *, std::vector<WorkedPixel>> cases[] = {
      {&k32,
       {{0x00204060, 0x002040E0, 0x00DF9845},
        {0x00E0E0E0, 0x00E0D8A5, 0x001F0000},
        {0xFF204060, 0xFF2040E0, 0xFFDF9845}}},
      {&k565,
       {{0x0000, 0x0000, 0xFEB4},
        {0xFFFF, 0xFEB4, 0x0000},
        {0x8410, 0x8410, 0x7AA4},
        {0x4208, 0x4218, 0xBCAC}}},
      {&k555, {{0xA94A, 0xA95E, 0x560A}, {0x7FFF, 0x7F54, 0x8000}}},
  };
  // clang-format on
  for (const auto &[format, pixels] : cases) {
    SCOPED_TRACE(format->name);
    ZeroCounters();
    // The pixels in row 1, framed by pixels that must stay.
    const auto n = static_cast<ULONG>(pixels.size());
    // One spare pixel on each side and one spare row above and below, all filled with 0x3C, catch
    // a write that strays outside the rectangle.
    Bitmap screen = Bitmap::Screen(n + 2, 3, format->bpp, format->type);
    std::fill(screen.bits.begin(), screen.bits.end(), 0x3C);
    for (ULONG i = 0; i < n; ++i) {
      if (format->bpp == 32)
        screen.SetPixel32(1 + i, 1, pixels[i].before);
      else
        screen.SetPixel16(1 + i, 1, pixels[i].before);
    }
    BLTRECT rect{1, 1, n, 1};
    BITBLTINFO blt = Invert(screen, &rect, 1);
    const BITBLTINFO received = Send(blt);
    EXPECT_EQ(received.ulROP, ROP_PATINVERT);
    // Both pattern colours carry warm white, so foreground and background XOR the screen with the
    // same value.
    EXPECT_EQ(received.ulPatFGColor, format->warmWhite);
    EXPECT_EQ(received.ulPatBGColor, format->warmWhite);
    for (ULONG i = 0; i < n; ++i) {
      const ULONG after = Pixel(screen, *format, 1 + i, 1);
      EXPECT_EQ(after, pixels[i].rewritten) << std::hex << pixels[i].before;
      EXPECT_EQ(after ^ format->warmWhite, pixels[i].ends) << std::hex << pixels[i].before;
    }
    // Nothing outside the rectangle moved.
    const ULONG frame = format->bpp == 32 ? 0x3C3C3C3C : 0x3C3C;
    for (ULONG y = 0; y < 3; ++y)
      for (ULONG x = 0; x < n + 2; ++x)
        if (y != 1 || x == 0 || x == n + 1) {
          EXPECT_EQ(Pixel(screen, *format, x, y), frame) << x << "," << y;
        }
    // Two separate counts: one for turning the operation into a pattern XOR, the other for having
    // prepared the pixels. A declined preparation raises only the first.
    ExpectCounters(&screen.info, {{counter::kDstInvertToXor, 1}, {counter::kDstInvertExact, 1}});
  }
}

TEST_F(DestinationInvertTest, EveryPixelValueEndsExactAfterTheXor) {
  // Every 16-bit value, and 65536 random 32-bit ones.
  std::mt19937 random(17);
  for (const Format *format : {&k32, &k565, &k555}) {
    SCOPED_TRACE(format->name);
    Bitmap screen = Bitmap::Screen(256, 256, format->bpp, format->type);
    for (ULONG y = 0; y < 256; ++y)
      for (ULONG x = 0; x < 256; ++x) {
        // The 16-bit pixel at (x, y) is y * 256 + x, so a 256 x 256 screen holds each of the 65536
        // values exactly once.
        if (format->bpp == 32)
          screen.SetPixel32(x, y, static_cast<ULONG>(random()));
        else
          screen.SetPixel16(x, y, y << 8 | x);
      }
    Bitmap before = Bitmap::Screen(256, 256, format->bpp, format->type);
    // Pixels are rewritten in place, so the former values have to be kept apart for the
    // comparison.
    before.bits = screen.bits;
    BLTRECT rect{0, 0, 256, 256};
    BITBLTINFO blt = Invert(screen, &rect, 1);
    Send(blt);
    for (ULONG y = 0; y < 256; ++y)
      for (ULONG x = 0; x < 256; ++x)
        ExpectExactAfterXor(*format, Pixel(before, *format, x, y), Pixel(screen, *format, x, y));
  }
}

// bytesPerLine may exceed width * 4: in the padding case a row has 6 * 4 = 24 bytes of pixels and
// 16 bytes that must survive.
struct RectsCase {
  const char *name;
  ULONG width, height, bytesPerLine;
  std::vector<BLTRECT> rects;
};

// Sixteen rectangles are still accepted, edges may touch, and rectangles without area are passed
// over as long as they lie outside the others.
TEST_F(DestinationInvertTest, EveryRectangleIsRewrittenAndNothingElse) {
  // clang-format off
  const RectsCase cases[] = {
      {"sixteen", 8, 4, 32, {{0, 0, 1, 1}, {2, 0, 1, 1}, {4, 0, 1, 1}, {6, 0, 1, 1}, {1, 1, 1, 1},
                             {3, 1, 1, 1}, {5, 1, 1, 1}, {7, 1, 1, 1}, {0, 2, 1, 1}, {2, 2, 1, 1},
                             {4, 2, 1, 1}, {6, 2, 1, 1}, {1, 3, 1, 1}, {3, 3, 1, 1}, {5, 3, 1, 1},
                             {7, 3, 1, 1}}},
      {"touching along edges", 8, 4, 32, {{0, 1, 4, 2}, {4, 1, 4, 2}, {0, 0, 8, 1}, {0, 3, 8, 1}}},
      {"at the bottom right corner", 8, 4, 32, {{5, 2, 3, 2}}},
      {"with an empty one", 8, 4, 32, {{0, 0, 2, 2}, {6, 3, 0, 0}, {7, 0, 0, 4}}},
      {"rows with padding", 6, 3, 40, {{1, 0, 5, 3}}},
  };
  // clang-format on
  std::mt19937 random(23);
  for (const RectsCase &c : cases) {
    SCOPED_TRACE(c.name);
    ZeroCounters();
    Bitmap screen(0, c.width, c.height, 32, c.bytesPerLine);
    for (auto &byte : screen.bits) byte = static_cast<std::uint8_t>(random());
    Bitmap before(0, c.width, c.height, 32, c.bytesPerLine);
    before.bits = screen.bits;
    std::vector<BLTRECT> rects = c.rects;
    BITBLTINFO blt = Invert(screen, rects.data(), static_cast<ULONG>(rects.size()));
    Send(blt);

    for (ULONG y = 0; y < c.height; ++y)
      for (ULONG x = 0; x < c.width; ++x) {
        // Coverage is worked out pixel by pixel from the rectangles. An empty one covers nothing,
        // because x >= X and x < X + 0 cannot both hold.
        const bool inside = std::any_of(rects.begin(), rects.end(), [&](const BLTRECT &r) {
          return x >= r.ulXOrg && x < r.ulXOrg + r.ulXExt && y >= r.ulYOrg &&
                 y < r.ulYOrg + r.ulYExt;
        });
        if (inside)
          ExpectExactAfterXor(k32, before.Pixel32(x, y), screen.Pixel32(x, y));
        else
          EXPECT_EQ(screen.Pixel32(x, y), before.Pixel32(x, y)) << x << "," << y;
      }
    // The padding at the end of each row stays as it was.
    for (ULONG y = 0; y < c.height; ++y)
      EXPECT_TRUE(std::equal(screen.At(c.width, y, 4), screen.At(0, y, 4) + c.bytesPerLine,
                             before.At(c.width, y, 4)));
    ExpectCounters(&screen.info, {{counter::kDstInvertToXor, 1}, {counter::kDstInvertExact, 1}});
  }
}

// Stands for "as many as the array holds", which leaves 0 free as a count to be tested.
constexpr ULONG kAllRects = 0xFFFFFFFF;

struct DeclineCase {
  const char *name;
  ULONG type, bytesPerLine;  // bytesPerLine 0: tightly packed
  bool bits, rectArray;
  std::vector<BLTRECT> rects;
  ULONG count = kAllRects;
};

// A list is accepted or declined as a whole, so a valid first rectangle must stay unwritten when a
// later one fails. The wrapping cases have ends that look valid in 32 bits: 0xFFFFFFFF + 2 gives
// 1, well inside a width of 8.
TEST_F(DestinationInvertTest, DeclinedPreinversionsLeaveEveryPixelAndKeepTheRewrite) {
  std::vector<BLTRECT> seventeen;
  // These lie inside the screen and do not overlap: two full rows of eight and one at (0, 2).
  // Their number is therefore the only reason to decline.
  for (ULONG i = 0; i < 17; ++i) seventeen.push_back({i % 8, i / 8, 1, 1});
  // clang-format off
  const DeclineCase cases[] = {
      {"seventeen rectangles", 0, 0, true, true, seventeen},
      {"no rectangles", 0, 0, true, true, {{0, 0, 2, 2}}, 0},
      {"one beyond the right edge after valid ones", 0, 0, true, true,
       {{0, 0, 2, 2}, {2, 2, 2, 2}, {5, 0, 4, 1}}},
      {"one beyond the bottom edge", 0, 0, true, true, {{0, 0, 2, 2}, {0, 3, 8, 2}}},
      {"two sharing a pixel", 0, 0, true, true, {{0, 0, 3, 3}, {2, 2, 3, 2}}},
      {"an empty one inside another", 0, 0, true, true, {{0, 0, 4, 4}, {2, 0, 0, 4}}},
      {"x wrapping past 2^32", 0, 0, true, true, {{0xFFFFFFFF, 0, 2, 1}}},
      {"y wrapping past 2^32", 0, 0, true, true, {{0, 0xFFFFFFFC, 1, 5}}},
      {"extent wrapping past 2^32", 0, 0, true, true, {{1, 1, 0xFFFFFFFF, 1}}},
      {"rows shorter than the rectangle", 0, 16, true, true, {{2, 3, 3, 1}}},
      {"destination with BMAP_NO_DIRECT_ACCESS", BMAP_NO_DIRECT_ACCESS, 0, true, true,
       {{0, 0, 2, 2}}},
      {"destination without bits", 0, 0, false, true, {{0, 0, 2, 2}}},
      {"no rectangle array", 0, 0, true, false, {{0, 0, 2, 2}}},
  };
  // clang-format on
  std::mt19937 random(29);
  for (const DeclineCase &c : cases) {
    SCOPED_TRACE(c.name);
    ZeroCounters();
    Bitmap screen(c.type, 8, 4, 32, c.bytesPerLine ? c.bytesPerLine : 32);
    for (auto &byte : screen.bits) byte = static_cast<std::uint8_t>(random());
    const auto pixelsBefore = screen.bits;
    // Only the description loses its pointer; the pixels remain in screen.bits and can still be
    // compared.
    if (!c.bits) screen.info.pBits = nullptr;
    std::vector<BLTRECT> rects = c.rects;
    const ULONG count = c.count == kAllRects ? static_cast<ULONG>(rects.size()) : c.count;
    BITBLTINFO blt = Invert(screen, c.rectArray ? rects.data() : nullptr, count);
    const Untouched before = FillAndKeep();

    const BITBLTINFO received = Send(blt);
    EXPECT_EQ(received.ulROP, ROP_PATINVERT);
    EXPECT_EQ(received.ulPatFGColor, k32.warmWhite);
    EXPECT_EQ(screen.bits, pixelsBefore);
    ExpectStagingUntouched(before);
    // The operation is still rewritten to an XOR with warm white; only the preparation of the
    // pixels is missing from the counts.
    ExpectCounters(&screen.info, {{counter::kDstInvertToXor, 1}});
  }
}

TEST_F(DestinationInvertTest, WithoutSoftwareDrawingNoPixelIsTouched) {
  FakeDriver::result = RC_UNSUPPORTED;
  // A blit whose result is not RC_SIMULATE ends software drawing. The counters are zeroed after it
  // so that only the inversion is counted below.
  HWEntry(kOtherGid, GHI_CMD_BITBLT, nullptr, nullptr);
  ZeroCounters();
  Bitmap screen = Bitmap::Screen(4, 4, 32);
  std::fill(screen.bits.begin(), screen.bits.end(), 0x77);
  BLTRECT rect{0, 0, 4, 4};
  BITBLTINFO blt = Invert(screen, &rect, 1);
  EXPECT_EQ(Send(blt).ulROP, ROP_PATINVERT);
  EXPECT_TRUE(
      std::all_of(screen.bits.begin(), screen.bits.end(), [](auto b) { return b == 0x77; }));
  ExpectCounters(&screen.info, {{counter::kDstInvertToXor, 1}});
}

}  // namespace
}  // namespace kv::test
