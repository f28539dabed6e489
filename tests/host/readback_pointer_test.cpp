// Reading the screen back and drawing the pointer with night mode on: applications get
// their own colours back (within what the warming leaves to recover), and the pointer
// leaves the screen exactly as it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "host/demo_desktop.h"
#include "host/painter.h"
#include "tests/support/host_test_support.h"

namespace kv::host::test {
namespace {

// Every channel value, one row per channel: red, green, blue.
Bitmap ChannelRamps() {
  Bitmap ramps(256, 3, 32, BMAP_MEMORY);
  for (ULONG c = 0; c < 256; ++c)
    for (ULONG channel = 0; channel < 3; ++channel)
      WritePixel(ramps.info(), c, channel, c << (16 - 8 * channel));
  return ramps;
}

// The channel as the filter's inverse tables give it back: 100 x warmed / pct, rounded up,
// at most 255; at 100 % that is the channel itself.
ULONG ExpectedReadBack(ULONG c, ULONG pct) {
  const ULONG warmed = c * pct / 100;
  return std::min<ULONG>(255, (100 * warmed + pct - 1) / pct);
}

class ReadBackTest : public FilterChainTest {};

TEST_F(ReadBackTest, EveryChannelComesBackAsTheInverseOfItsWarmedValue) {
  UseScreen(256, 4, 32, false);
  const Bitmap ramps = ChannelRamps();
  constexpr std::array<std::array<ULONG, 3>, 2> kSettings{{{100, 85, 65}, {1, 50, 99}}};
  for (const auto &pct : kSettings) {
    Night(1, pct[0], pct[1], pct[2]);
    Painter painter(vman());
    painter.Image(ramps.info(), 0, 0);
    const Bitmap back = painter.ReadBack({0, 0, 256, 3});
    ASSERT_EQ(back.width(), 256u);
    for (ULONG channel = 0; channel < 3; ++channel) {
      const ULONG shift = 16 - 8 * channel;
      std::vector<ULONG> on, read, expectedOn, expectedRead;
      for (ULONG c = 0; c < 256; ++c) {
        on.push_back(ReadPixel(screen().info(), c, channel) >> shift & 0xFF);
        read.push_back(ReadPixel(back.info(), c, channel) >> shift & 0xFF);
        expectedOn.push_back(c * pct[channel] / 100);
        expectedRead.push_back(ExpectedReadBack(c, pct[channel]));
      }
      EXPECT_EQ(on, expectedOn) << "warmed on the screen, channel " << channel;
      EXPECT_EQ(read, expectedRead) << "read back, channel " << channel;
    }
  }
}

class PointerTest : public FilterChainTest, public testing::WithParamInterface<ScreenMode> {};

// The pointer saves what it covers and puts it back when it moves or hides.
TEST_P(PointerTest, MovedAwayItLeavesTheScreenExactlyAsBefore) {
  UseScreen(256, 40, GetParam().bpp, GetParam().is555);
  Night(1, 100, 85, 65);
  Painter painter(vman());
  const Bitmap ramps = Converted(ChannelRamps(), painter.format());
  painter.Fill({0, 0, 256, 40}, 0x808080);
  for (LONG y = 0; y < 40; y += 3) painter.Image(ramps.info(), 0, y);
  painter.Text(5, 30, "under the pointer", 0xFFFFFF, 12);
  const Bitmap before = Duplicate(screen());

  SetArrowPointer(vman());
  vman().MovePointer({10, 1});
  vman().ShowPointer(true);
  EXPECT_NE(screen().bytes(), before.bytes()) << "the pointer should show";
  for (POINTL at : {POINTL{100, 5}, POINTL{250, 30}, POINTL{-5, -5}, POINTL{128, 20}})
    vman().MovePointer(at);
  vman().ShowPointer(false);
  EXPECT_EQ(screen().bytes(), before.bytes());
}

INSTANTIATE_TEST_SUITE_P(Screens, PointerTest, testing::ValuesIn(kEveryScreenMode), ModeName);

}  // namespace
}  // namespace kv::host::test
