// Offscreen bitmaps in video memory, with night mode on. Blits between them and the screen
// arrive exactly as they left, since the filter converts nothing between video-memory
// bitmaps and only counts such blits; a memory image drawn into one is warmed on the way
// as it would be on the screen: at 16 and 32 bpp, and only once on its way on to the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/counter_words.h"
#include "host/painter.h"
#include "tests/support/host_test_support.h"

namespace kv::host::test {
namespace {

constexpr ULONG kRed = 90, kGreen = 60, kBlue = 30;

// The pixels of an area of a bitmap, row by row.
std::vector<ULONG> Pixels(const BMAPINFO &bitmap, const Rect &area) {
  std::vector<ULONG> pixels;
  for (LONG y = area.y; y < area.y + area.h; ++y)
    for (LONG x = area.x; x < area.x + area.w; ++x)
      pixels.push_back(ReadPixel(bitmap, static_cast<ULONG>(x), static_cast<ULONG>(y)));
  return pixels;
}

class OffscreenTest : public FilterChainTest, public testing::WithParamInterface<ScreenMode> {
 protected:
  static constexpr ULONG kWidth = 48, kHeight = 32;
  static constexpr Rect kOffscreenArea{0, 0, 20, 12};

  void SetUp() override {
    UseScreen(kWidth, kHeight, GetParam().bpp, GetParam().is555);
    Night(1, kRed, kGreen, kBlue);
  }

  // In video memory, in the screen's format, as large as kOffscreenArea.
  Bitmap Offscreen() {
    const BMAPINFO &info = screen().info();
    return Bitmap(kOffscreenArea.w, kOffscreenArea.h, info.ulBpp, info.ulType & BMAP_555);
  }

  // The area of the screen at (x, y) as large as the offscreen bitmap.
  static Rect ScreenArea(LONG x, LONG y) { return {x, y, kOffscreenArea.w, kOffscreenArea.h}; }

  static ULONG VramBlits() { return Filter().getCounters()[counter::kVramSrc]; }
};

TEST_P(OffscreenTest, BlitsToAndFromTheScreenCopyThePixelsExactly) {
  std::mt19937 random(TestSeed());
  // Pixels put straight into the framebuffer, as the driver would have drawn them.
  std::uint8_t *screenBytes = screen().info().pBits;
  for (std::size_t i = 0; i < screen().bytes().size(); ++i)
    screenBytes[i] = static_cast<std::uint8_t>(random());
  Bitmap offscreen = Offscreen();
  const ULONG vramBlits = VramBlits();

  Painter(vman(), offscreen.info()).ImagePart(screen().info(), {5, 7}, kOffscreenArea);
  EXPECT_EQ(Pixels(offscreen.info(), kOffscreenArea), Pixels(screen().info(), ScreenArea(5, 7)));
  Painter(vman()).ImagePart(offscreen.info(), {0, 0}, ScreenArea(26, 18));
  EXPECT_EQ(Pixels(screen().info(), ScreenArea(26, 18)), Pixels(offscreen.info(), kOffscreenArea));
  EXPECT_EQ(VramBlits(), vramBlits + 2);
}

TEST_P(OffscreenTest, AMemoryImageIsWarmedOnItsWayInAndNotAgainOnItsWayOnToTheScreen) {
  std::mt19937 random(TestSeed());
  const PixelFormat format = FormatOf(screen().info());
  const Bitmap image = RandomBitmap(random, kOffscreenArea.w, kOffscreenArea.h, format.bpp,
                                    BMAP_MEMORY | (format.is555 ? BMAP_555 : 0));
  Bitmap offscreen = Offscreen();

  Painter(vman(), offscreen.info()).Image(image.info(), 0, 0);
  // Warmed as the destination's depth has it: 8 and 24 bpp are left alone.
  std::vector<ULONG> warmed;
  for (ULONG pixel : Pixels(image.info(), kOffscreenArea))
    warmed.push_back(ExpectedWarm(pixel, format, kRed, kGreen, kBlue));
  EXPECT_EQ(Pixels(offscreen.info(), kOffscreenArea), warmed);

  Painter(vman()).ImagePart(offscreen.info(), {0, 0}, ScreenArea(10, 10));
  EXPECT_EQ(Pixels(screen().info(), ScreenArea(10, 10)), warmed);
}

INSTANTIATE_TEST_SUITE_P(Screens, OffscreenTest, testing::ValuesIn(kEveryScreenMode), ModeName);

}  // namespace
}  // namespace kv::host::test
