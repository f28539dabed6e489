// kvscreen's command line.
#include "kvscreen/kvscreen_options.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

// The arguments start at the first option, with no program name in front. Each value differs from
// the others, so one stored in the wrong field fails here.
TEST(KvscreenOptionsTest, ReadsEveryOption) {
  KvscreenOptions options;
  ASSERT_EQ(ParseKvscreenOptions(
                {"--chain", "GENGRADD", "--size", "640x480", "--bpp", "15", "--image", "a.png",
                 "--png", "b.png", "--compare", "c.png", "--simulate", "--night", "on"},
                options),
            "");
  EXPECT_EQ(options.chainLine, "GENGRADD");
  EXPECT_EQ(options.mode.width, 640u);
  EXPECT_EQ(options.mode.height, 480u);
  // --bpp 15 comes out as bpp 16 with is555 set, so bpp alone does not tell 15 from 16.
  EXPECT_EQ(options.mode.bpp, 16u);
  EXPECT_TRUE(options.mode.is555);
  EXPECT_EQ(options.imagePath, "a.png");
  EXPECT_EQ(options.pngPath, "b.png");
  EXPECT_EQ(options.comparePath, "c.png");
  EXPECT_TRUE(options.simulate);
  // An empty optional is unequal to true, so this fails both for "off" and for an option that was
  // dropped.
  EXPECT_EQ(options.night, true);
  EXPECT_FALSE(options.help);
}

TEST(KvscreenOptionsTest, DefaultsToA1024x768ScreenOf32Bits) {
  KvscreenOptions options;
  ASSERT_EQ(ParseKvscreenOptions({}, options), "");
  EXPECT_EQ(options.mode.width, 1024u);
  EXPECT_EQ(options.mode.height, 768u);
  EXPECT_EQ(options.mode.bpp, 32u);
  EXPECT_FALSE(options.mode.is555);
  // Without --night the optional stays empty, which is distinct from "off".
  EXPECT_FALSE(options.night.has_value());
}

struct WrongCase {
  std::vector<std::string> args;
  // Compared whole with the returned text, so rewording a message in the parser means changing it
  // here too.
  const char *message;
};

class KvscreenWrongOptionsTest : public testing::TestWithParam<WrongCase> {};

TEST_P(KvscreenWrongOptionsTest, AreRefusedWithTheReason) {
  KvscreenOptions options;
  EXPECT_EQ(ParseKvscreenOptions(GetParam().args, options), GetParam().message);
}

// "0x10" is read as width 0 and height 10, not as hexadecimal, and fails the lower bound of 1. In
// "--size --png x.png" the next option is not swallowed as the size.
INSTANTIATE_TEST_SUITE_P(
    Cases, KvscreenWrongOptionsTest,
    testing::Values(
        WrongCase{{"--bpp", "12"}, "--bpp wants 8, 15, 16, 24 or 32, not \"12\""},
        WrongCase{{"--size", "0x10"}, "--size wants WIDTHxHEIGHT, each 1 to 8192, not \"0x10\""},
        WrongCase{{"--size", "640x"}, "--size wants WIDTHxHEIGHT, each 1 to 8192, not \"640x\""},
        WrongCase{{"--size", "99999x10"},
                  "--size wants WIDTHxHEIGHT, each 1 to 8192, not \"99999x10\""},
        WrongCase{{"--png"}, "--png needs a value"},
        WrongCase{{"--size", "--png", "x.png"}, "--size needs a value"},
        WrongCase{{"--night", "ON"}, "--night wants on or off, not \"ON\""},
        WrongCase{{"--window"}, "unknown option \"--window\" (see --help)"}));

}  // namespace
}  // namespace kv::host
