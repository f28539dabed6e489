// The chain line: its entries, the modules loaded by name, and what goes wrong clearly.
#include "host/display_chain.h"

#include <gtest/gtest.h>

#include "common/counter_words.h"
#include "host/driver/display_driver.h"
#include "host/painter.h"
#include "tests/support/host_test_support.h"

namespace kv::host::test {
namespace {

// A trailing comma is not dropped but gives an empty last entry, so " GENGRADD , X ," has three.
// Loading relies on an empty entry being noticed, as the refused line with two adjacent commas
// shows.
TEST(ChainLineTest, EntriesAreSplitAtCommasAndTrimmed) {
  EXPECT_EQ(SplitChainLine("GENGRADD,KELVO023"),
            (std::vector<std::string>{"GENGRADD", "KELVO023"}));
  EXPECT_EQ(SplitChainLine(" GENGRADD , X ,"), (std::vector<std::string>{"GENGRADD", "X", ""}));
  EXPECT_EQ(SplitChainLine("GENGRADD"), (std::vector<std::string>{"GENGRADD"}));
}

// The message is the complete text expected from Load, compared for equality, so rewording an
// error means changing it here too.
struct BadLineCase {
  const char *line;
  const char *message;
};

class BadChainLineTest : public testing::TestWithParam<BadLineCase> {};

TEST_P(BadChainLineTest, IsRefusedWithAClearMessage) {
  DisplayChain chain;
  EXPECT_EQ(chain.Load(GetParam().line), GetParam().message);
}

// The kelvo023 case shows that names are matched without regard to case, while the message keeps
// the spelling used in the line.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadChainLineTest,
    testing::Values(
        BadLineCase{"GENGRADD,KELVOXX", "cannot load chain module KELVOXX: rc=2 (KELVOXX)"},
        BadLineCase{"KELVO023",
                    "chain line \"KELVO023\" must begin with the display driver GENGRADD"},
        BadLineCase{"GENGRADD,,KELVO023", "chain line \"GENGRADD,,KELVO023\" has an empty entry"},
        BadLineCase{"GENGRADD,KELVO023,kelvo023",
                    "chain module kelvo023 is named twice in \"GENGRADD,KELVO023,kelvo023\""},
        // The loader hands out the library it already has: chained onto itself.
        BadLineCase{"GENGRADD,KELVO023," KV_FILTER_LIBRARY_PATH,
                    "chain module " KV_FILTER_LIBRARY_PATH " is the library KELVO023 again in "
                    "\"GENGRADD,KELVO023," KV_FILTER_LIBRARY_PATH "\""}));

class ChainTest : public FilterChainTest {};

TEST_F(ChainTest, FilterIsInitialisedWithItsOwnGidAndPassesDrawingOn) {
  UseScreen(8, 8, 32, false);
  ASSERT_EQ(Chain().filters().size(), 1u);
  const ChainFilter &filter = Filter();
  EXPECT_EQ(filter.name, "KELVO023");
  const ULONG *counters = filter.getCounters();
  EXPECT_EQ(counters[counter::kMagic], counter::kMagicValue);
  EXPECT_EQ(counters[counter::kGid], 1u);

  // Night mode is off so that the colour read back below is exactly the colour painted.
  Night(0);
  // Taken after Night and before the fill, so that the difference is the fill's single blit. The
  // pointer fetched above is simply read again, as the counters are live.
  const ULONG blits = counters[counter::kCmd + GHI_CMD_BITBLT];
  Painter painter(vman());
  painter.Fill({0, 0, 8, 8}, 0x123456);
  EXPECT_EQ(counters[counter::kCmd + GHI_CMD_BITBLT], blits + 1);
  // The last pixel of the 8 x 8 screen, so the fill must have reached the far corner.
  EXPECT_EQ(ReadPixel(screen().info(), 7, 7), 0x123456u);
}

TEST(DriverOnlyChainTest, DriverIsTheHeadWhenTheLineHasNoFilter) {
  SetDisplayMode({4, 4, 16, false});
  DisplayChain chain;
  // The driver's name is accepted in lower case too, and an empty string means success.
  ASSERT_EQ(chain.Load("gengradd"), "");
  EXPECT_TRUE(chain.filters().empty());
  VideoManager vman(chain, DisplayScreen());
  Painter painter(vman);
  // Covers x and y from 1 to 2 only. White sets all 16 bits of a 5-6-5 pixel, hence 0xFFFF, and
  // the pixel at (0, 0) lies outside and must still be zero.
  painter.Fill({1, 1, 2, 2}, 0xFFFFFF);
  EXPECT_EQ(ReadPixel(DisplayScreen().info(), 1, 1), 0xFFFFu);
  EXPECT_EQ(ReadPixel(DisplayScreen().info(), 0, 0), 0u);
}

}  // namespace
}  // namespace kv::host::test
