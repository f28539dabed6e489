/*
 * Calls ParseSwitchArguments in-process and checks the usage text it returns and the
 * SwitchArguments it fills in. Parse puts the program and module name in front, so the cases list
 * only what follows them. Accepted command lines must give an empty usage text and exact values;
 * refused ones are judged by their text alone, and the filled-in result is ignored.
 */
#include "tools/switch_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::tools::ParseSwitchArguments;
using kv::tools::SwitchArguments;

// Has no line end, unlike the same message in kvctl's output.
constexpr char kRange[] = "colour temperature must be 1000K to 6500K";

// The arguments after "kvctl KELVO023".
SwitchArguments Parse(std::vector<const char *> args, std::string *usage) {
  // No null pointer follows the last argument as it does in main's argv, so the parser must go by
  // the count. The strings are literals and outlive this vector, which keeps a moduleName pointing
  // at one valid after the return.
  args.insert(args.begin(), {"kvctl", "KELVO023"});
  SwitchArguments out;
  *usage = ParseSwitchArguments(static_cast<int>(args.size()), args.data(), out);
  return out;
}

struct SwitchCase {
  std::vector<const char *> args;
  // Percentages as parsed, not limited to 100: ON 4000 1 2 gives r = 4000. OFF gives the defaults
  // 100, 85, 65.
  ULONG on, r, g, b;
};

class SwitchArgumentsTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchArgumentsTest, GivesTheSwitchAndItsPercentages) {
  const SwitchCase &c = GetParam();
  std::string usage;
  const SwitchArguments out = Parse(c.args, &usage);
  EXPECT_EQ(usage, "");
  EXPECT_STREQ(out.moduleName, "KELVO023");
  EXPECT_EQ(out.on, c.on);
  EXPECT_EQ(out.r, c.r);
  EXPECT_EQ(out.g, c.g);
  EXPECT_EQ(out.b, c.b);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Temperatures, SwitchArgumentsTest, ::testing::Values(
    SwitchCase{{"ON", "6500K"}, 1, 100, 100, 100},
    SwitchCase{{"ON", "4050K"}, 1, 100, 83, 66},
    SwitchCase{{"on", "3400k"}, 1, 100, 77, 52},
    SwitchCase{{"ON", "1000K"}, 1, 100, 18, 0},
    SwitchCase{{"ON", "06500K"}, 1, 100, 100, 100}));

// The forms without a K keep their meaning; OFF ignores what follows, and so does ON
// beyond the fifth argument.
INSTANTIATE_TEST_SUITE_P(OtherForms, SwitchArgumentsTest, ::testing::Values(
    SwitchCase{{"ON", "4000", "1", "2"}, 1, 4000, 1, 2},
    SwitchCase{{"ON", "4000", "1", "2", "3400K"}, 1, 4000, 1, 2},
    SwitchCase{{"ON", "4000", "1"}, 1, 100, 85, 65},
    SwitchCase{{"ON", "4000"}, 1, 100, 85, 65},
    SwitchCase{{"OFF", "999K"}, 0, 100, 85, 65},
    SwitchCase{{"OFF", "3400K", "50"}, 0, 100, 85, 65},
    SwitchCase{{"ON"}, 1, 100, 85, 65}));
// clang-format on

class MixedTemperatureTest : public ::testing::TestWithParam<std::vector<const char *>> {};

// A temperature beside other arguments is a typo, never the defaults or 3400 %.
TEST_P(MixedTemperatureTest, IsAUsageError) {
  std::string usage;
  // Position decides: 50k as the third value after ON is refused, while 3400K as the fourth, after
  // 4000 1 2, is ignored.
  Parse(GetParam(), &usage);
  EXPECT_EQ(usage, "a colour temperature goes alone after ON, as in ON 3400K");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MixedTemperatureTest, ::testing::Values(
    std::vector<const char *>{"ON", "3400K", "50"},
    std::vector<const char *>{"ON", "3400", "K"},
    std::vector<const char *>{"ON", "3400K", "50", "50", "50"},
    std::vector<const char *>{"ON", "50", "50", "50k"},
    std::vector<const char *>{"on", "4000K", "1", "2", "extra"}));
// clang-format on

class RefusedTemperatureTest : public ::testing::TestWithParam<const char *> {};

TEST_P(RefusedTemperatureTest, IsAUsageError) {
  std::string usage;
  // Stricter than DecimalArgument, which would skip the space in " 3000K", take the sign in
  // "+3000K" and stop at the x in "12x4K".
  Parse({"ON", GetParam()}, &usage);
  EXPECT_EQ(usage, kRange);
}

// The last wraps to 4000 in 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedTemperatureTest,
                         ::testing::Values("999K", "6501K", "0K", "K", "k", "12x4K", "-5K",
                                           "3400K5", "K4000", "+3000K", " 3000K", "3000 K",
                                           "3000KK", "3e3K", "99999999999999999999K",
                                           "4294971296K"));

TEST(SwitchTemperatureTest, FourThousandFiftyKelvinIsNearTheDefaultWarming) {
  std::string usage;
  const SwitchArguments out = Parse({"ON", "4050K"}, &usage);
  // Green lies a little below the default's 85 on the Planckian locus.
  EXPECT_NEAR(static_cast<double>(out.r), 100, 1);
  // The table's exact result for 4050K is 100, 83, 66, so green and blue both sit at the edge of
  // their tolerance.
  EXPECT_NEAR(static_cast<double>(out.g), 85, 2);
  EXPECT_NEAR(static_cast<double>(out.b), 65, 1);
}

}  // namespace
