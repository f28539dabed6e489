// kvgamma run as a process against a Wayland compositor: the test's own (tests/support/
// test_compositor.h), which records every ramp set and does on command what a wlroots-based
// compositor does (outputs come and go, a control fails, the compositor ends); and Debian's
// sway on its headless backend, whose outputs have no gamma.
#include <gmock/gmock.h>
#include <signal.h>

#include "common/counter_words.h"
#include "filter/colour_tables.h"
#include "tests/support/eventually.h"
#include "tests/support/headless_sway.h"
#include "tests/support/test_compositor.h"
#include "tests/support/xvfb_server.h"
#include "tests/kvgamma/ramp_levels.h"
#include "tests/support/tool_test.h"

namespace {

using namespace kv::test;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Outputs = std::vector<TestCompositor::OutputOffered>;

const std::string kKvgamma = KV_KVGAMMA_PATH;
// This one string goes to kvgamma as WAYLAND_DISPLAY and into the messages the tests expect, so
// the two cannot drift apart.
const std::string kSocket = TestCompositor::kSocketName;

// The warm ramp of a `size`-entry output from identity: for 256 entries the filter's own
// tables times 257; for other sizes entry k is identity[floor(k x pct / 100)], identity[j]
// being j scaled to 0..65535.
GammaRamp Warm(std::size_t size, ULONG r, ULONG g, ULONG b) {
  // The sizes take different roads because 255 x 257 is exactly 65535, while 65535 / 1023 is no
  // whole number. For 1024 entries at 85 percent, k = 1023 gives j = 869 and the entry 869 x 65535
  // / 1023 = 55669, both divisions rounding down. The percentage must be applied to the index
  // before scaling, or the rounding differs. The divisor is size - 1, so a size of 1 must not be
  // asked for.
  const ULONG pcts[3] = {r, g, b};
  return Levels(size, [&](std::size_t k, std::size_t channel) {
    if (size == 256)
      return static_cast<std::uint16_t>(
          kv::ForwardTableEntry(static_cast<ULONG>(k), pcts[channel]) * 257);
    const std::size_t j = k * pcts[channel] / 100;
    return static_cast<std::uint16_t>(j * 65535 / (size - 1));
  });
}

// Identity is a ramp kvgamma sets itself when night mode is off. It differs from the empty
// GammaRamp{}, which stands for an output showing the compositor's own ramp.
GammaRamp Identity(std::size_t size) { return Warm(size, 100, 100, 100); }

// A test starts the compositor, starts kvgamma on its socket, changes night mode through Kvctl and
// polls Shows until the expected ramp is there. It then ends kvgamma and calls ExpectOwnRampsBack.
// The two programs under test run on their own time, so the state after a change has to be waited
// for, not read once.
class KvgammaWaylandTest : public ToolTest {
 protected:
  // The compositor with these outputs, listening in a directory of the test's.
  void StartCompositor(const Outputs &outputs, bool gammaControl = true) {
    compositor_ = std::make_unique<TestCompositor>(socketDir_.path(), outputs, gammaControl);
  }

  std::vector<std::string> WaylandEnv(const EnvironmentChanges &more = {}) const {
    // XDG_RUNTIME_DIR and WAYLAND_DISPLAY are the directory and the name from which a Wayland
    // client makes its socket path. The rest comes from ToolTest's Env(), which the ChainHolder
    // below is given too.
    EnvironmentChanges changes{{"XDG_RUNTIME_DIR", socketDir_.path().c_str()},
                               {"WAYLAND_DISPLAY", kSocket.c_str()}};
    changes.insert(changes.end(), more.begin(), more.end());
    return Env(changes);
  }

  ProgramResult RunKvgamma(const std::vector<std::string> &args) const {
    // For runs that end by themselves: this waits for the exit and returns the code with both
    // output streams. A kvgamma that stays to hold ramps needs StartKvgamma instead.
    std::vector<std::string> argv{kKvgamma};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, WaylandEnv());
  }

  // kvgamma, once its first line says what it does.
  std::unique_ptr<ChildProcess> StartKvgamma(const std::vector<std::string> &args,
                                             const std::string &firstLine) {
    std::vector<std::string> argv{kKvgamma};
    argv.insert(argv.end(), args.begin(), args.end());
    // Stderr is collected so that a test can compare the whole of it at the end, often to prove
    // that nothing was said.
    auto kvgamma = std::make_unique<ChildProcess>(argv, WaylandEnv(), ChildErrors::kCollected);
    // Reading the line holds the test back until kvgamma has reported its outputs. EXPECT rather
    // than ASSERT, because gtest's ASSERT macros need a function returning void; a missing line
    // shows up as "(nothing)".
    EXPECT_EQ(kvgamma->ReadLine().value_or("(nothing)"), firstLine);
    return kvgamma;
  }

  void Kvctl(const std::vector<std::string> &args) {
    std::vector<std::string> argv{kKvctl, "KELVO023"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Success here means only that kvctl has ended well. kvgamma picks the change up separately,
    // which is why callers follow with Eventually.
    const ProgramResult result = Run(argv);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  }

  bool Shows(const std::string &output, const GammaRamp &ramp) const {
    // A single look at the current ramp, compared whole, so a fade still on its way does not count
    // as the target.
    return compositor_->Shown(output) == ramp;
  }

  // Every output is back to its own ramp, and no table was ever refused.
  void ExpectOwnRampsBack(const std::vector<std::string> &outputs) {
    for (const std::string &output : outputs) {
      // Call this after kvgamma has ended, since an output it still holds is controlled. An output
      // it never touched passes as well, which the --output test relies on.
      EXPECT_FALSE(compositor_->Controlled(output)) << output;
      EXPECT_EQ(compositor_->Shown(output), GammaRamp{}) << output;
    }
    EXPECT_THAT(compositor_->errors(), ::testing::IsEmpty());
  }

  // Declared before compositor_ so that it is destroyed after it: the compositor ends while the
  // directory of its socket still exists.
  TempDir socketDir_;
  // Null until a test creates it, so Shows and ExpectOwnRampsBack need a compositor first. The
  // test without a compositor leaves it null on purpose.
  std::unique_ptr<TestCompositor> compositor_;
};

TEST_F(KvgammaWaylandTest, EveryOutputFollowsKvctlAndGetsItsOwnRampBackAtSigterm) {
  StartCompositor({{"DP-1", 256}, {"HDMI-A-1", 256}});
  const auto kvgamma = StartKvgamma({}, "kvgamma: following KELVO023 on 2 outputs");
  const auto everyOutputShows = [&](const GammaRamp &ramp) {
    return Shows("DP-1", ramp) && Shows("HDMI-A-1", ramp);
  };
  // Night mode has not been turned on yet, and kvgamma already sets identity ramps instead of
  // waiting for the first change.
  EXPECT_TRUE(Eventually([&] { return everyOutputShows(Identity(256)); }));

  Kvctl({"ON", "100", "85", "65"});
  EXPECT_TRUE(Eventually([&] { return everyOutputShows(Warm(256, 100, 85, 65)); }));
  // OFF brings identity, not the output's own ramp: kvgamma keeps its control and goes on
  // following, as the next ON shows.
  Kvctl({"OFF"});
  EXPECT_TRUE(Eventually([&] { return everyOutputShows(Identity(256)); }));
  Kvctl({"ON", "90", "70", "40"});
  EXPECT_TRUE(Eventually([&] { return everyOutputShows(Warm(256, 90, 70, 40)); }));

  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  ExpectOwnRampsBack({"DP-1", "HDMI-A-1"});
  EXPECT_EQ(kvgamma->errors(), "");
}

TEST_F(KvgammaWaylandTest, AFadeSetsMonotoneStepsAndEndsExactlyOnTheTables) {
  StartCompositor({{"DP-1", 256}});
  const auto kvgamma = StartKvgamma({"--fade", "1"}, "kvgamma: following KELVO023 on 1 output");
  const GammaRamp target = Warm(256, 100, 50, 20);
  Kvctl({"ON", "100", "50", "20"});
  // The fade is asked to last a second, so the wait is given a generous 10 s. ASSERT, because the
  // path below means nothing unless the target was reached.
  ASSERT_TRUE(Eventually([&] { return Shows("DP-1", target); }, 10s));

  // The compositor saw every step, not a sample of them.
  const std::vector<GammaRamp> path = compositor_->Ramps("DP-1");
  // One ramp for identity and at least five for the fade. ASSERT also keeps front() and back()
  // away from an empty vector.
  ASSERT_GE(path.size(), 1u + 5u) << "too few steps between identity and the target";
  EXPECT_EQ(path.front(), Identity(256));
  EXPECT_EQ(path.back(), target);
  // Two rules in one: no entry rises from one step to the next, as the target is nowhere brighter
  // than identity, and no ramp falls from one entry to the next. Equal values pass, which red
  // needs, as it stays at 100 percent throughout. Both vectors must have the same length, which
  // holds for the ramps of one output.
  const auto monotone = [](const std::vector<std::uint16_t> &earlier,
                           const std::vector<std::uint16_t> &later) {
    for (std::size_t k = 0; k < later.size(); ++k)
      if (later[k] > earlier[k] || (k > 0 && later[k] < later[k - 1])) return false;
    return true;
  };
  for (std::size_t i = 1; i < path.size(); ++i)
    EXPECT_TRUE(monotone(path[i - 1].red, path[i].red) &&
                monotone(path[i - 1].green, path[i].green) &&
                monotone(path[i - 1].blue, path[i].blue))
        << "step " << i << " of " << path.size();
  // SIGINT here, where the other tests send SIGTERM: both have to end kvgamma with 0 and give the
  // ramps back.
  EXPECT_EQ(kvgamma->Stop(SIGINT), 0);
  ExpectOwnRampsBack({"DP-1"});
}

TEST_F(KvgammaWaylandTest, AnOutputThatComesIsWarmedAndOneThatGoesIsDropped) {
  StartCompositor({{"DP-1", 256}});
  const auto kvgamma = StartKvgamma({}, "kvgamma: following KELVO023 on 1 output");
  Kvctl({"ON", "100", "85", "65"});
  ASSERT_TRUE(Eventually([&] { return Shows("DP-1", Warm(256, 100, 85, 65)); }));

  // A monitor of another gamma size is plugged in: warmed at once, and it follows.
  compositor_->AddOutput({"DP-2", 1024});
  // 1024 entries take the other branch of Warm, so this also checks that tables are made for each
  // output's own size and not copied from DP-1.
  EXPECT_TRUE(Eventually([&] { return Shows("DP-2", Warm(1024, 100, 85, 65)); }));
  Kvctl({"ON", "80", "60", "40"});
  EXPECT_TRUE(Eventually([&] {
    return Shows("DP-1", Warm(256, 80, 60, 40)) && Shows("DP-2", Warm(1024, 80, 60, 40));
  }));

  // Both unplugged: kvgamma waits for the next monitor rather than ending.
  compositor_->RemoveOutput("DP-2");
  compositor_->RemoveOutput("DP-1");
  // Changed while no output is left. DP-3 must come up with 70, 60, 50, a warmth no earlier output
  // was expected to show.
  Kvctl({"ON", "70", "60", "50"});
  compositor_->AddOutput({"DP-3", 256});
  EXPECT_TRUE(Eventually([&] { return Shows("DP-3", Warm(256, 70, 60, 50)); }));
  // Identity, 100/85/65 and 80/60/40, one ramp each because there is no fade. A fourth would mean
  // that a table was still set for the output after its removal.
  EXPECT_EQ(compositor_->Ramps("DP-1").size(), 3u) << "identity, then two warmths";

  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  ExpectOwnRampsBack({"DP-3"});
  EXPECT_EQ(kvgamma->errors(), "");
}

TEST_F(KvgammaWaylandTest, AFailedOutputIsSaidOnceTheOthersGoOnAndNoneLeftEndsWithFour) {
  StartCompositor({{"DP-1", 256}, {"HDMI-A-1", 256}});
  const auto kvgamma = StartKvgamma({}, "kvgamma: following KELVO023 on 2 outputs");
  Kvctl({"ON", "100", "85", "65"});
  ASSERT_TRUE(Eventually([&] { return Shows("HDMI-A-1", Warm(256, 100, 85, 65)); }));

  // Another program takes the gamma of one output.
  compositor_->Fail("HDMI-A-1");
  // Counted after the failure, as the mark against which later ramps would show.
  const std::size_t setOnHdmi = compositor_->Ramps("HDMI-A-1").size();
  Kvctl({"ON", "90", "70", "40"});
  // DP-1 showing the new warmth proves that kvgamma has handled the change; only then does an
  // unchanged count for HDMI-A-1 say anything.
  EXPECT_TRUE(Eventually([&] { return Shows("DP-1", Warm(256, 90, 70, 40)); }));
  EXPECT_EQ(compositor_->Ramps("HDMI-A-1").size(), setOnHdmi);
  EXPECT_TRUE(kvgamma->running());

  compositor_->Fail("DP-1");
  // No signal is sent: losing the last output is what ends it.
  EXPECT_EQ(kvgamma->Finish(), 4);
  const std::string tookBack = "kvgamma: the Wayland display " + kSocket +
                               " took back the gamma of output %O (another program took it "
                               "over); left as it is\n";
  // The outputs stand in the order in which they failed. Comparing the whole of stderr also proves
  // that each failure is reported once, although night mode changed after the first.
  std::string expected;
  for (const char *output : {"HDMI-A-1", "DP-1"})
    expected += std::string(tookBack).replace(tookBack.find("%O"), 2, output);
  EXPECT_EQ(kvgamma->errors(), expected);
}

TEST_F(KvgammaWaylandTest, ACompositorThatGoesAwayEndsItWithCodeThree) {
  StartCompositor({{"DP-1", 256}});
  const auto kvgamma = StartKvgamma({}, "kvgamma: following KELVO023 on 1 output");
  compositor_->Close();
  // 3 stands for a display that is lost or cannot be reached, apart from the 4 for a display that
  // leaves no gamma to set.
  EXPECT_EQ(kvgamma->Finish(), 3);
  EXPECT_EQ(kvgamma->errors(),
            "kvgamma: lost the connection to the Wayland display " + kSocket + "\n");
}

TEST_F(KvgammaWaylandTest, ASecondKvgammaLeavesTheCompositorToTheFirst) {
  StartCompositor({{"DP-1", 256}});
  const auto kvgamma = StartKvgamma({}, "kvgamma: following KELVO023 on 1 output");
  // Any warmth but identity will do: a second kvgamma that reset or reapplied ramps by mistake has
  // to be visible.
  Kvctl({"ON", "50", "50", "50"});
  ASSERT_TRUE(Eventually([&] { return Shows("DP-1", Warm(256, 50, 50, 50)); }));
  // The first element spells out its type because the loop cannot deduce one from bare braces; the
  // others then convert to it.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, {"--once"}, {"--reset"}}) {
    const ProgramResult second = RunKvgamma(args);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out,
              "kvgamma: already running for the Wayland display " + kSocket + "; left to it\n");
    EXPECT_TRUE(Shows("DP-1", Warm(256, 50, 50, 50)));
  }
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  ExpectOwnRampsBack({"DP-1"});
}

TEST_F(KvgammaWaylandTest, OnceHoldsNightModeAsItWasUntilEndedAndResetHasNothingToDo) {
  StartCompositor({{"DP-1", 256}, {"HDMI-A-1", 256}});
  ChainHolder filter(Env());
  // On, with the percentages for red, green and blue; a leading 0, as further down, is off.
  filter("config 1 100 85 65");
  const auto once = StartKvgamma(
      {"--once"}, "kvgamma: night mode applied on 2 outputs; kept until kvgamma is ended");
  EXPECT_TRUE(Eventually([&] {
    return Shows("DP-1", Warm(256, 100, 85, 65)) && Shows("HDMI-A-1", Warm(256, 100, 85, 65));
  }));
  EXPECT_EQ(filter.Word(kv::counter::kMagic), 0u);  // a one-shot run is no display chain
  // Not following: a change of night mode leaves the ramps; a new monitor gets them too.
  filter("config 1 50 50 50");
  compositor_->AddOutput({"DP-2", 256});
  EXPECT_TRUE(Eventually([&] { return Shows("DP-2", Warm(256, 100, 85, 65)); }));
  // Looked at once, without waiting: DP-2 was warmed after the change to 50, so kvgamma has been
  // active since and still uses the values read at its start.
  EXPECT_TRUE(Shows("DP-1", Warm(256, 100, 85, 65)));
  EXPECT_EQ(once->Stop(SIGTERM), 0);
  ExpectOwnRampsBack({"DP-1", "HDMI-A-1", "DP-2"});

  filter("config 0 100 85 65");
  // With night mode off there is nothing to hold, so this --once ends by itself and RunKvgamma can
  // wait for it. The three outputs include DP-2, added above.
  const ProgramResult off = RunKvgamma({"--once"});
  EXPECT_EQ(off.exitCode, 0) << off.err;
  EXPECT_EQ(off.out, "kvgamma: night mode off: identity ramps on 3 outputs\n");

  const ProgramResult reset = RunKvgamma({"--reset"});
  EXPECT_EQ(reset.exitCode, 0) << reset.err;
  EXPECT_EQ(reset.out, "kvgamma: nothing to reset on the Wayland display " + kSocket +
                           ": the compositor puts back an output's own ramp when the program "
                           "that set it ends\n");
  ExpectOwnRampsBack({"DP-1", "HDMI-A-1", "DP-2"});
}

TEST_F(KvgammaWaylandTest, OutputChoosesTheOutputsThatFollowAndLeavesTheOthersUnheld) {
  StartCompositor({{"DP-1", 256}, {"HDMI-A-1", 256}});
  const auto kvgamma =
      StartKvgamma({"--output", "HDMI-A-1"}, "kvgamma: following KELVO023 on 1 output");
  Kvctl({"ON", "100", "85", "65"});
  EXPECT_TRUE(Eventually([&] { return Shows("HDMI-A-1", Warm(256, 100, 85, 65)); }));
  // Left to other programs: kvgamma holds no control of it.
  EXPECT_FALSE(compositor_->Controlled("DP-1"));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  ExpectOwnRampsBack({"DP-1", "HDMI-A-1"});
}

// What kvgamma finds, and how it ends at once.
struct StartCase {
  // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char *label;
  // The second number is the gamma size. The cases cover 0, then 65537, just one above the limit,
  // and 2147483648, which no longer fits a signed 32-bit integer.
  Outputs outputs;
  bool gammaControl;
  std::vector<std::string> args;
  std::string error;  // "%W" stands for the compositor's socket name
  int exitCode;
};

// Adds the parameter to the Wayland fixture, so the cases use the same helpers as the tests above.
class KvgammaWaylandStartTest : public KvgammaWaylandTest,
                                public ::testing::WithParamInterface<StartCase> {};

TEST_P(KvgammaWaylandStartTest, SaysWhyAndEndsWithItsCode) {
  const StartCase &c = GetParam();
  StartCompositor(c.outputs, c.gammaControl);
  const ProgramResult result = RunKvgamma(c.args);
  std::string error = c.error;
  // Replaces every %W, as some cases expect two messages. The search starts from the beginning
  // each time, so the socket name must not contain %W itself or the loop would not end.
  for (std::size_t at; (at = error.find("%W")) != std::string::npos;) error.replace(at, 2, kSocket);
  EXPECT_EQ(result.err, error);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(compositor_->errors(), ::testing::IsEmpty());
}

// clang-format off
const StartCase kStartCases[] = {
    {"NoGammaControlAsGnomeOrKde", {{"DP-1", 256}}, false, {},
     "kvgamma: the Wayland display %W offers no gamma control (zwlr_gamma_control_manager_v1): "
     "only wlroots-based compositors let kvgamma set the gamma; GNOME and KDE keep it to "
     "themselves and have a night light of their own\n",
     4},
    {"OnlyAnOutputWithoutGamma", {{"HEADLESS-1", 0}}, true, {},
     "kvgamma: the Wayland display %W refused the gamma of output HEADLESS-1 (the output has "
     "none, or another program holds it)\n",
     4},
    {"GammaSizesAboveTheLimit", {{"DP-1", 65537}, {"DP-2", 2147483648u}}, true, {"--once"},
     "kvgamma: the Wayland display %W offers output DP-1 a gamma of 65537 entries, more than "
     "the 65536 kvgamma takes; left as it is\n"
     "kvgamma: the Wayland display %W offers output DP-2 a gamma of 2147483648 entries, more "
     "than the 65536 kvgamma takes; left as it is\n",
     4},
    {"NoOutputAtAll", {}, true, {"--once"},
     "kvgamma: the Wayland display %W has no output with a gamma ramp\n", 4},
    {"UnknownOutputNamed", {{"DP-1", 256}}, true, {"--output", "HDMI-9"},
     "kvgamma: the Wayland display %W has no output 'HDMI-9'\n"
     "kvgamma: the Wayland display %W has no output with a gamma ramp\n",
     4},
    {"BadBackend", {{"DP-1", 256}}, true, {"--backend", "mir"},
     "kvgamma: --backend takes x11, wayland, gnome or kde, not 'mir' (usage: kvgamma [--fade SECONDS] | "
     "--once | --reset [--output NAME[,NAME...]])\n",
     2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, KvgammaWaylandStartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

TEST_F(KvgammaWaylandTest, WithoutACompositorItSaysWhichDisplayItCouldNotReach) {
  // Asked for Wayland, or finding WAYLAND_DISPLAY set without an X display to fall back on.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{kKvgamma, "--backend", "wayland", "--once"}, {kKvgamma}}) {
    // The directory exists but no compositor was started in it, so there is no socket to connect
    // to.
    const ProgramResult result = RunProgram(args, WaylandEnv());
    EXPECT_EQ(result.exitCode, 3);
    // Only the bare run, whose args hold just the program, may fall back on X, so only its message
    // goes on to mention DISPLAY.
    EXPECT_EQ(result.err, "kvgamma: cannot reach the Wayland display " + kSocket +
                              (args.size() == 1 ? ", and DISPLAY is not set\n" : "\n"));
  }
}

TEST_F(KvgammaWaylandTest, ACompositorIsFoundByWaylandDisplayOrItsSocketAndBackendX11SkipsIt) {
  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  XvfbServer x;
  // Named wayland-0 because that is the name Wayland clients try when WAYLAND_DISPLAY is not set,
  // which the second choice depends on.
  compositor_ = std::make_unique<TestCompositor>(socketDir_.path(), Outputs{{"DP-1", 256}}, true,
                                                 "wayland-0");
  const std::string nothingToReset = "kvgamma: nothing to reset on the Wayland display wayland-0";
  const std::string xReset = "kvgamma: identity ramps on 1 CRTC";
  // Every choice runs --reset, which ends at once and whose first words tell which route was
  // taken.
  struct Choice {
    EnvironmentChanges env;
    std::vector<std::string> args;
    std::string out;
  } choices[] = {
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, nothingToReset},
      {{{"WAYLAND_DISPLAY", nullptr}}, {}, nothingToReset},  // wayland-0 in XDG_RUNTIME_DIR
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, {"--backend", "x11"}, xReset},
      {{{"WAYLAND_DISPLAY", "wayland-9"}}, {}, xReset},  // no compositor there: X
  };
  for (const Choice &choice : choices) {
    // DISPLAY names a working X server in all the choices, so taking the Wayland route is a
    // preference and not the only way left.
    EnvironmentChanges env{{"XDG_RUNTIME_DIR", socketDir_.path().c_str()},
                           {"DISPLAY", x.display().c_str()}};
    env.insert(env.end(), choice.env.begin(), choice.env.end());
    std::vector<std::string> argv{kKvgamma, "--reset"};
    argv.insert(argv.end(), choice.args.begin(), choice.args.end());
    const ProgramResult result = Run(argv, env);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.out, ::testing::StartsWith(choice.out)) << ::testing::PrintToString(argv);
  }
}

TEST(KvgammaHeadlessSwayTest, SaysInOneLineThatTheOutputHasNoGammaAndEndsWithFour) {
  // Unavailable() returns the reason, empty when sway can be run, and the reason becomes the skip
  // message.
  if (const std::string why = HeadlessSway::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  HeadlessSway sway;
  TempDir runtimeDir;
  // With DISPLAY removed there is no X server to turn to, so the refusal by sway decides the
  // result.
  const ProgramResult result =
      RunProgram({kKvgamma}, EnvironmentWith({{"KELVO_RUNTIME_DIR", runtimeDir.path().c_str()},
                                              {"KELVO_LIBPATH", nullptr},
                                              {"DISPLAY", nullptr},
                                              {"XDG_RUNTIME_DIR", sway.runtimeDir().c_str()},
                                              {"WAYLAND_DISPLAY", sway.display().c_str()}}));
  EXPECT_EQ(result.exitCode, 4);
  // A pattern, because sway names the output itself. MatchesRegex has to match the whole text, so
  // a second line on stderr would fail the test.
  EXPECT_THAT(result.err,
              ::testing::MatchesRegex("kvgamma: the Wayland display " + sway.display() +
                                      " refused the gamma of output [A-Z0-9-]+ \\(the output has "
                                      "none, or another program holds it\\)\n"));
  EXPECT_EQ(result.out, "");
}

}  // namespace
