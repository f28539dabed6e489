// In software-drawing mode (the driver answers blits RC_SIMULATE and the host draws them),
// destination inversions and focus rectangles come out exactly as the filter's XOR
// handling defines them: in every colour field warm white's value minus the pixel's, or 0
// where the pixel's value is the greater.
#include <gtest/gtest.h>

#include <random>

#include "host/painter.h"
#include "tests/support/host_test_support.h"

namespace kv::host::test {
namespace {

struct Field {
  ULONG shift, mask;
};

std::vector<Field> ColourFields(PixelFormat format) {
  if (format.bpp == 32) return {{16, 0xFF}, {8, 0xFF}, {0, 0xFF}};
  if (format.is555) return {{10, 0x1F}, {5, 0x1F}, {0, 0x1F}};
  return {{11, 0x1F}, {5, 0x3F}, {0, 0x1F}};
}

// Warm white minus the pixel, field by field, 0 where the pixel is the greater.
ULONG ExpectedInverted(ULONG pixel, ULONG warmWhite, PixelFormat format) {
  ULONG result = 0;
  for (const Field &field : ColourFields(format)) {
    const ULONG w = warmWhite >> field.shift & field.mask, d = pixel >> field.shift & field.mask;
    result |= (d > w ? 0 : w - d) << field.shift;
  }
  return result;
}

class SoftwareXorTest : public FilterChainTest, public testing::WithParamInterface<ScreenMode> {
 protected:
  static constexpr ULONG kWidth = 64, kHeight = 48;

  // A screen of random warmed pixels, drawn as software drawing.
  void SetUp() override {
    UseScreen(kWidth, kHeight, GetParam().bpp, GetParam().is555, true);
    Night(1, 100, 85, 65);
    std::mt19937 random(TestSeed());
    Painter painter(vman());
    const PixelFormat format = painter.format();
    const Bitmap picture = RandomBitmap(random, kWidth, kHeight, format.bpp,
                                        BMAP_MEMORY | (format.is555 ? BMAP_555 : 0));
    painter.Image(picture.info(), 0, 0);
  }

  ULONG WarmWhite() const {
    const PixelFormat format = FormatOf(DisplayScreen().info());
    return ExpectedWarm(PixelFromRgb(0xFFFFFF, format), format, 100, 85, 65);
  }

  // Compares the colour bits of every pixel: `inverted` says which ones the XOR reached.
  template <typename Inverted>
  void ExpectScreen(const Bitmap &before, const Inverted &inverted) {
    const PixelFormat format = FormatOf(screen().info());
    int wrong = 0;
    for (ULONG y = 0; y < kHeight && wrong < 5; ++y)
      for (ULONG x = 0; x < kWidth && wrong < 5; ++x) {
        const ULONG old = ReadPixel(before.info(), x, y);
        const ULONG expected = inverted(x, y) ? ExpectedInverted(old, WarmWhite(), format) : old;
        const ULONG actual = ReadPixel(screen().info(), x, y);
        if (((expected ^ actual) & ColourBits(format)) == 0) continue;
        ++wrong;
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << actual << ", expected "
                      << expected;
      }
  }
};

TEST_P(SoftwareXorTest, DestinationInversionIsExact) {
  const Bitmap before = Duplicate(screen());
  Painter(vman()).Invert({5, 7, 30, 20});
  ExpectScreen(before, [](ULONG x, ULONG y) { return x >= 5 && x < 35 && y >= 7 && y < 27; });
}

// Patterned XORs are computed exactly at 32 bpp only.
class SoftwareFocusXorTest : public SoftwareXorTest {};

TEST_P(SoftwareFocusXorTest, FocusRectangleIsExact) {
  const Bitmap before = Duplicate(screen());
  Painter(vman()).FocusRect({3, 2, 40, 30});
  // The frame's pixels under the 1 bits of the halftone, which is anchored to the screen.
  ExpectScreen(before, [](ULONG x, ULONG y) {
    const bool frame =
        (x == 3 || x == 42 || y == 2 || y == 31) && x >= 3 && x <= 42 && y >= 2 && y <= 31;
    return frame && (x + y) % 2 == 0;
  });
}

INSTANTIATE_TEST_SUITE_P(Screens, SoftwareXorTest,
                         testing::Values(ScreenMode{"bpp32", 32, false},
                                         ScreenMode{"bpp16_565", 16, false},
                                         ScreenMode{"bpp16_555", 16, true}),
                         ModeName);
INSTANTIATE_TEST_SUITE_P(Screens, SoftwareFocusXorTest,
                         testing::Values(ScreenMode{"bpp32", 32, false}), ModeName);

}  // namespace
}  // namespace kv::host::test
