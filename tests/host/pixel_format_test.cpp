// Channels placed under the masks of X visuals, narrower and wider than 8 bits.
#include "host/driver/pixel_format.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

TEST(PlaceChannelTest, FitsTheChannelToTheMaskWidth) {
  const struct {
    ULONG channel;
    unsigned long mask, placed;
  } cases[] = {
      {0xFF, 0xFF0000, 0xFF0000},  // 8 bits: as it is
      {0x12, 0x00FF00, 0x001200},
      {0xFF, 0xF800, 0xF800},          // 5 bits: the top bits
      {0x87, 0x07E0, 0x0420},          // 6 bits
      {0xFF, 0x3FF00000, 0x3FF00000},  // 10 bits (30-bit visual): white stays white
      {0x80, 0x3FF00000, 0x20200000},  // 10 0000 0010: the bits repeated
      {0x00, 0x000FFC00, 0x00000000},
      {0x81, 0x000003FF, 0x00000206},
      {0xA5, 0xFFFF, 0xA5A5},  // 16 bits
      {0xFF, 0, 0},            // no channel at all
  };
  for (const auto &c : cases) {
    EXPECT_EQ(PlaceChannel(c.channel, c.mask), c.placed)
        << std::hex << "channel 0x" << c.channel << " under 0x" << c.mask;
  }
}

}  // namespace
}  // namespace kv::host
