// The drawing interface on a chain of the display driver alone: what reaches the screen.
#include "host/painter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/display_chain.h"
#include "host/driver/display_driver.h"

namespace kv::host {
namespace {

class PainterTest : public testing::Test {
 protected:
  void UseScreen(ULONG width, ULONG height) {
    SetDisplayMode({width, height, 32, false});
    ASSERT_EQ(chain_.Load("GENGRADD"), "");
    vman_.emplace(chain_, DisplayScreen());
  }
  Painter painter() { return Painter(*vman_); }
  ULONG Pixel(ULONG x, ULONG y) { return ReadPixel(DisplayScreen().info(), x, y); }

  DisplayChain chain_;
  std::optional<VideoManager> vman_;
};

TEST_F(PainterTest, StretchCutByTheScreenEdgeKeepsItsScale) {
  Bitmap image(4, 2, 32, BMAP_MEMORY);
  for (ULONG y = 0; y < 2; ++y)
    for (ULONG x = 0; x < 4; ++x) WritePixel(image.info(), x, y, 0x100 * y + x + 1);
  // The whole stretch, twice the size, at (2, 2) of a larger screen ...
  UseScreen(12, 8);
  painter().StretchImage(image.info(), {2, 2, 8, 4});
  std::vector<ULONG> whole;
  for (ULONG y = 2; y < 6; ++y)
    for (ULONG x = 4; x < 10; ++x) whole.push_back(Pixel(x, y));
  // ... and the same stretch reaching 2 pixels past the left edge of a screen.
  UseScreen(6, 4);
  painter().StretchImage(image.info(), {-2, 0, 8, 4});
  std::vector<ULONG> cut;
  for (ULONG y = 0; y < 4; ++y)
    for (ULONG x = 0; x < 6; ++x) cut.push_back(Pixel(x, y));
  EXPECT_EQ(cut, whole);
}

TEST_F(PainterTest, FocusRectangleAndInversionDrawnTwiceAreGone) {
  UseScreen(20, 12);
  Painter p = painter();
  p.Fill({-5, -5, 100, 100}, 0x336699);
  p.Text(1, 10, "Kelvo", 0xFFEE00, 11);
  const std::vector<std::uint8_t> before = DisplayScreen().bytes();
  p.FocusRect({2, 1, 15, 9});
  EXPECT_NE(DisplayScreen().bytes(), before);
  // The halftone is anchored to the screen: where x + y is even it inverts, elsewhere not.
  EXPECT_EQ(Pixel(3, 1), 0x336699u ^ 0xFFFFFFu);
  EXPECT_EQ(Pixel(2, 1), 0x336699u);
  p.FocusRect({2, 1, 15, 9});
  p.Invert({3, 3, 40, 4});
  p.Invert({3, 3, 40, 4});
  EXPECT_EQ(DisplayScreen().bytes(), before);
}

}  // namespace
}  // namespace kv::host
