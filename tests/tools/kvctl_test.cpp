// kvctl run as a process against the real filter, which a holder process keeps loaded so
// that what kvctl configured can be read back afterwards. No display here: the repaint
// reports that it could not start and the exit code stays as it is.
#include <gmock/gmock.h>

#include <fstream>

#include "common/counter_words.h"
#include "tests/support/tool_test.h"

namespace {

using namespace kv::test;
namespace counter = kv::counter;

// Ends the output of the cases that configure the filter; refused arguments and failed loads stop
// before the repaint.
constexpr char kNoRepaint[] = "repaint: WinInitialize failed\n";

// Kept apart from the printed text because the two differ: ON 0 150 abc prints 0, 150 and 0, yet
// the filter stores 1, 100 and 1. A -1 wraps to 4294967295 in the output and is stored as 100.
struct Configured {
  ULONG enabled, r, g, b;  // as the filter stored them
};

// args follow the program name; label becomes part of the gtest name, so it must be unique and
// made of letters, digits or underscores.
struct KvctlCase {
  const char *label;
  std::vector<std::string> args;
  std::string out;
  // 0 once the filter is configured, even though the repaint fails; 1 when the module or its
  // export cannot be had; 2 when the arguments are refused, which happens before any load.
  int exitCode;
  std::optional<Configured> configured;  // nothing: the filter is not touched
};

class KvctlTest : public ToolTest, public ::testing::WithParamInterface<KvctlCase> {};

TEST_P(KvctlTest, PrintsExitsAndConfiguresTheFilter) {
  const KvctlCase &c = GetParam();
  // Must start before kvctl and outlive the checks, which read the filter's state through it. Its
  // constructor waits for the line "loaded", so the filter is in place when kvctl runs in the same
  // runtime directory.
  ChainHolder filter(Env());
  std::vector<std::string> argv{kKvctl};
  argv.insert(argv.end(), c.args.begin(), c.args.end());

  const ProgramResult result = Run(argv);

  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  if (c.configured) {
    // The runtime directory is new for each test, so the count starts at 0 and 1 means kvctl
    // configured the filter exactly once.
    EXPECT_EQ(filter.Word(counter::kCfgChanges), 1u);
    EXPECT_EQ(filter.Word(counter::kCfgEnabled), c.configured->enabled);
    EXPECT_EQ(filter.Word(counter::kCfgR), c.configured->r);
    EXPECT_EQ(filter.Word(counter::kCfgG), c.configured->g);
    EXPECT_EQ(filter.Word(counter::kCfgB), c.configured->b);
  } else {
    EXPECT_EQ(filter.Word(counter::kCfgChanges), 0u);
  }
}

// Loads without trouble but offers no ordinal 3, so kvctl gets past the load and fails at the
// lookup with rc=182.
const std::string kNoClientExports = KV_NO_CLIENT_EXPORTS_MODULE;

// clang-format off
const KvctlCase kCases[] = {
    {"OnInLowerCaseTakesTheDefaults", {"KELVO023", "on"},
     std::string("night mode ON  R=100% G=85% B=65%\n") + kNoRepaint, 0,
     Configured{1, 100, 85, 65}},
    {"OnWithThreeNumbers", {"kelvo023", "ON", "90", "70", "40"},
     std::string("night mode ON  R=90% G=70% B=40%\n") + kNoRepaint, 0,
     Configured{1, 90, 70, 40}},
    {"OnWithOnlyTwoNumbersTakesTheDefaults", {"KELVO023", "oN", "10", "20"},
     std::string("night mode ON  R=100% G=85% B=65%\n") + kNoRepaint, 0,
     Configured{1, 100, 85, 65}},
    {"OffIgnoresItsNumbers", {"KELVO023", "Off", "10", "20", "30"},
     std::string("night mode OFF  R=100% G=85% B=65%\n") + kNoRepaint, 0,
     Configured{0, 100, 85, 65}},
    {"NumbersPrintedAsGivenAndClampedByTheFilter", {"KELVO023", "ON", "0", "150", "abc"},
     std::string("night mode ON  R=0% G=150% B=0%\n") + kNoRepaint, 0,
     Configured{1, 1, 100, 1}},
    {"OddNumbersWrapToUnsigned32BitAndExtraArgumentsAreIgnored",
     {"KELVO023", "ON", " \t-1", "+7x", "99999999999999", "extra"},
     std::string("night mode ON  R=4294967295% G=7% B=276447231%\n") + kNoRepaint, 0,
     Configured{1, 100, 7, 100}},
    {"OnWithATemperature", {"KELVO023", "ON", "3400k"},
     std::string("night mode ON  R=100% G=77% B=52%\n") + kNoRepaint, 0,
     Configured{1, 100, 77, 52}},
    {"TemperatureWithNumbersTouchesNothing", {"KELVO023", "ON", "3400K", "50", "50", "50"},
     "a colour temperature goes alone after ON, as in ON 3400K\n", 2, std::nullopt},
    {"TemperatureMistypedTouchesNothing", {"KELVO023", "ON", "3400K5"},
     "colour temperature must be 1000K to 6500K\n", 2, std::nullopt},
    {"TemperatureOutOfRangeLoadsNothing", {"NoSuchModule", "ON", "6501K"},
     "colour temperature must be 1000K to 6500K\n", 2, std::nullopt},
    {"TemperatureNotDecimalTouchesNothing", {"KELVO023", "ON", "12x4K"},
     "colour temperature must be 1000K to 6500K\n", 2, std::nullopt},
    {"NoArguments", {}, "usage: KVCTL <module> ON [r g b] | OFF\n", 2, std::nullopt},
    {"OnlyTheModule", {"KELVO023"}, "usage: KVCTL <module> ON [r g b] | OFF\n", 2, std::nullopt},
    {"NeitherOnNorOffLoadsNothing", {"NoSuchModule", "ONE"},
     "second argument must be ON or OFF\n", 2, std::nullopt},
    {"ModuleNotFound", {"NoSuchModule", "ON"}, "DosLoadModule NoSuchModule rc=2 (NoSuchModule)\n",
     1, std::nullopt},
    {"ModuleWithoutKVSetConfig", {kNoClientExports, "ON"},
     "DosQueryProcAddr ordinal 3 rc=182 (wrong DLL build?)\n", 1, std::nullopt},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, KvctlTest, ::testing::ValuesIn(kCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

// Stands outside the table because the path is known only at run time and the loader's text is
// matched by pattern, not word for word.
TEST_F(ToolTest, KvctlReportsAFileThatIsNoLibrary) {
  TempDir scratch;
  const std::string path = scratch / "Broken.so";
  // The temporary stream closes at the end of this statement, so the file is complete before kvctl
  // opens it.
  std::ofstream(path) << "not a library\n";
  const ProgramResult result = Run({kKvctl, path, "ON"});
  // The loader's own words about the file stand in the parentheses.
  EXPECT_THAT(result.out, ::testing::MatchesRegex("DosLoadModule " + path + " rc=193 \\(.+\\)\n"));
  EXPECT_EQ(result.exitCode, 1);
}

}  // namespace
