// Several display chains at once, each in its own process: what one chain's filter keeps
// while drawing (its staging copy, caches, saved records, gid) is never another's.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"

namespace {

using kv::test::ChildProcess;

struct Painter {
  ChildProcess process;
  Painter(const std::string &bpp, bool simulate)
      : process({KV_CHAIN_PAINTER_PATH, bpp, simulate ? "simulate" : "direct"},
                kv::test::EnvironmentWith({})) {
    EXPECT_EQ(process.ReadLine(std::chrono::seconds(30)), "ready");
  }
};

struct TwoChainsCase {
  const char *name;
  const char *bpp;
  bool simulate;
};

class TwoChainsTest : public testing::TestWithParam<TwoChainsCase> {};

// Both chains draw the same desktop continuously with night mode on; every frame of each
// must equal its night-off picture warmed pixel by pixel.
TEST_P(TwoChainsTest, EachChainStaysExactWhileTheOtherDraws) {
  Painter first(GetParam().bpp, GetParam().simulate), second(GetParam().bpp, GetParam().simulate);
  EXPECT_EQ(first.process.Ask("night 0 93 41 7"), "ok");
  EXPECT_EQ(first.process.Ask("reference"), "ok");
  EXPECT_EQ(second.process.Ask("reference"), "ok");
  EXPECT_EQ(second.process.Ask("night 1 93 41 7"), "ok");

  const std::string frames = "frames 40 93 41 7";
  first.process.WriteLine(frames);
  second.process.WriteLine(frames);
  EXPECT_EQ(first.process.ReadLine(std::chrono::minutes(3)), "0")
      << "frames of the first chain that differ";
  EXPECT_EQ(second.process.ReadLine(std::chrono::minutes(3)), "0")
      << "frames of the second chain that differ";
  EXPECT_EQ(kv::test::FinishExpectingSuccess(first.process), "");
  EXPECT_EQ(kv::test::FinishExpectingSuccess(second.process), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, TwoChainsTest,
                         testing::Values(TwoChainsCase{"bpp32", "32", false},
                                         TwoChainsCase{"bpp32_software", "32", true},
                                         TwoChainsCase{"bpp16", "16", false}),
                         [](const auto &param) { return std::string(param.param.name); });

}  // namespace
