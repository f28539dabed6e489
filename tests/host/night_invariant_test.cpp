// The end-to-end invariant of night mode: a screen drawn through the chain with night mode
// on equals the same screen drawn with night mode off and then warmed pixel by pixel, at
// 32 bpp and in both 16-bit formats; at 8 and 24 bpp the filter leaves the screen alone.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "host/demo_desktop.h"
#include "host/painter.h"
#include "tests/support/host_test_support.h"

namespace kv::host::test {
namespace {

// Bit flags, tested with & in DrawScene and combined with | by the test that wants both kinds.
enum SceneOps { kLinesTextPolygons = 1, kFillsPatternsImages = 2 };

struct Percentages {
  ULONG r, g, b;
};
// The first setting leaves red untouched at 100 percent; the second reduces all three channels,
// each by a different amount.
constexpr Percentages kSettings[] = {{100, 85, 65}, {93, 41, 7}};

class NightInvariantTest : public FilterChainTest, public testing::WithParamInterface<ScreenMode> {
 protected:
  static constexpr ULONG kWidth = 160, kHeight = 120;

  // Gives each test a small screen in the mode under test; DemoDesktop then replaces it with a
  // larger one.
  void SetUp() override { UseScreen(kWidth, kHeight, GetParam().bpp, GetParam().is555); }

  // A random scene of the given kinds of drawing, the same for the same seed.
  void DrawScene(std::uint32_t seed, int ops) {
    // Seeded afresh on each call, so the pass with night mode off and the pass with it on draw the
    // same scene. All random choices must come from this generator and must not depend on the
    // night setting, or the two pictures would differ for reasons other than warming.
    std::mt19937 random(seed);
    Painter painter(vman());
    const PixelFormat format = painter.format();
    // Positions reach 20 pixels past each edge, so that clipped drawing is covered as well.
    std::uniform_int_distribution<LONG> x(-20, kWidth + 20), y(-20, kHeight + 20), size(1, 60);
    const auto colour = [&] { return static_cast<ULONG>(random()) & 0xFFFFFF; };
    const auto pattern = [&] {
      Pattern8 bits{};
      for (auto &row : bits) row = static_cast<std::uint8_t>(random());
      return bits;
    };
    std::vector<Bitmap> images;
    images.push_back(
        RandomBitmap(random, 23, 17, format.bpp, BMAP_MEMORY | (format.is555 ? BMAP_555 : 0)));
    // A 32 bpp screen also gets an image of another depth. In the other modes the list holds one
    // image, and the random index modulo its size is always 0.
    if (format.bpp == 32) images.push_back(RandomBitmap(random, 19, 11, 24, BMAP_MEMORY));
    const Bitmap mono = RandomBitmap(random, 21, 9, 1, BMAP_MEMORY);
    const char *texts[] = {"Kelvo", "night mode", "Aa Bb 123", "warm colours"};

    // Covers the whole screen first, so nothing of the previous pass can show through. Without the
    // fills flag the ground is black, which is the same colour whether warmed or not.
    painter.Fill({0, 0, kWidth, kHeight}, ops & kFillsPatternsImages ? colour() : 0);
    for (int step = 0; step < 60; ++step) {
      // Two to five points. These and the rectangle are drawn from the generator at every step,
      // whichever case uses them.
      std::vector<POINTL> points(2 + random() % 4);
      for (POINTL &point : points) point = {x(random), y(random)};
      const Rect rect{x(random), y(random), size(random), size(random)};
      // A kind not in ops draws nothing and the step is spent, so a scene holds fewer than 60
      // drawings when a flag is missing. The default case stands for 7 alone.
      switch (random() % 8) {
        case 0:
          if (ops & kLinesTextPolygons) painter.Polyline(points, colour());
          break;
        case 1:
          if (ops & kLinesTextPolygons) {
            const char *text = texts[random() % 4];
            if (random() % 2)
              painter.Text(rect.x, rect.y, text, colour(), 10 + static_cast<ULONG>(random() % 12));
            else
              painter.TextOnBackground(rect.x, rect.y, text, colour(), colour(),
                                       10 + static_cast<ULONG>(random() % 12));
          }
          break;
        case 2:
          if (!(ops & kLinesTextPolygons)) break;
          if (random() % 2)
            painter.Polygon(points, colour());
          else
            painter.PatternPolygon(points, pattern(), colour(), colour());
          break;
        case 3:
          if (ops & kFillsPatternsImages) painter.Fill(rect, colour());
          break;
        case 4:
          if (ops & kFillsPatternsImages) painter.PatternFill(rect, pattern(), colour(), colour());
          break;
        case 5:
          if (ops & kFillsPatternsImages)
            painter.MonoImage(mono.info(), rect.x, rect.y, colour(), colour());
          break;
        case 6:
          if (ops & kFillsPatternsImages)
            painter.Image(images[random() % images.size()].info(), rect.x, rect.y);
          break;
        default:
          if (ops & kFillsPatternsImages) {
            // Keeps the stretched image wholly on the screen: x is at most 99 and the width at
            // most 60, which ends at 159 of 160, and y is at most 59 with a height of at most 60,
            // which ends at 119 of 120.
            const Rect inside{std::abs(rect.x) % 100, std::abs(rect.y) % 60, rect.w, rect.h};
            painter.StretchImage(images[random() % images.size()].info(), inside);
          }
          break;
      }
    }
  }

  // Draws twice, off and on, and compares the colour bits of every pixel.
  template <typename Draw>
  void ExpectWarmedScreen(const Draw &draw) {
    const PixelFormat format = FormatOf(screen().info());
    for (const Percentages &pct : kSettings) {
      Night(0, pct.r, pct.g, pct.b);
      draw();
      // A copy is needed because the second pass draws over the same screen.
      const Bitmap off = Duplicate(screen());
      Night(1, pct.r, pct.g, pct.b);
      draw();
      int wrong = 0;
      // Stops after five wrong pixels for each setting, since one fault in the conversion could
      // otherwise report every pixel.
      for (ULONG py = 0; py < screen().height() && wrong < 5; ++py)
        for (ULONG px = 0; px < screen().width() && wrong < 5; ++px) {
          const ULONG expected =
              ExpectedWarm(ReadPixel(off.info(), px, py), format, pct.r, pct.g, pct.b);
          const ULONG actual = ReadPixel(screen().info(), px, py);
          // Only bits that carry colour in this format count; a difference in the remaining bits
          // is accepted.
          if (((expected ^ actual) & ColourBits(format)) == 0) continue;
          ++wrong;
          ADD_FAILURE() << "pixel (" << px << ", " << py << ") at " << pct.r << "/" << pct.g << "/"
                        << pct.b << ": " << std::hex << actual << ", expected " << expected;
        }
    }
  }
};

TEST_P(NightInvariantTest, LinesTextAndPolygons) {
  // Taken once, outside the lambda, because the lambda runs four times and must draw one and the
  // same scene.
  const std::uint32_t seed = TestSeed();
  ExpectWarmedScreen([&] { DrawScene(seed, kLinesTextPolygons); });
}

TEST_P(NightInvariantTest, FillsPatternsAndImages) {
  const std::uint32_t seed = TestSeed();
  // Both flags together, so that lines and text also land on top of patterns and images.
  ExpectWarmedScreen([&] { DrawScene(seed, kFillsPatternsImages | kLinesTextPolygons); });
}

TEST_P(NightInvariantTest, DemoDesktop) {
  // Must come before the assets, which are made to suit the screen's format. The comparison reads
  // its size from the current screen and so covers the larger one.
  UseScreen(1024, 768, GetParam().bpp, GetParam().is555);
  const DemoAssets assets = MakeDemoAssets(screen().info());
  ExpectWarmedScreen([&] { DrawDemoDesktop(vman(), assets, false); });
}

INSTANTIATE_TEST_SUITE_P(Screens, NightInvariantTest, testing::ValuesIn(kEveryScreenMode),
                         ModeName);

}  // namespace
}  // namespace kv::host::test
