// kvgamma run as a process on an Xvfb server of the test's own: every CRTC's ramp follows
// what kvctl switches and gets its original back at the end; each failure has its line and
// exit code. Xvfb gives each CRTC a 256-entry ramp, so the filter's tables apply as they are.
#include <gmock/gmock.h>
#include <signal.h>

#include <filesystem>
#include <functional>

#include "common/counter_words.h"
#include "filter/colour_tables.h"
#include "tests/support/eventually.h"
#include "tests/support/gamma_probe.h"
#include "tests/support/xvfb_server.h"
#include "tests/kvgamma/table_ramps.h"
#include "tests/support/tool_test.h"

namespace {

using namespace kv::test;
using namespace std::chrono_literals;

const std::string kKvgamma = KV_KVGAMMA_PATH;

// A ramp for each CRTC, by its place in the probe's list.
using RampOfCrtc = std::function<GammaRamp(std::size_t crtc)>;

class KvgammaTest : public ToolTest {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  }

  // A server with these options, and the probe that sets the ramps before any program
  // does (gamma_probe.h says why).
  void StartServer(const std::vector<std::string> &options = {}) {
    server_ = std::make_unique<XvfbServer>(options);
    probe_ = GammaProbe::Open(server_->display());
    ASSERT_TRUE(probe_);
    crtcs_ = probe_->Crtcs();
    ASSERT_FALSE(crtcs_.empty());
    for (const unsigned long crtc : crtcs_) ASSERT_EQ(probe_->GammaSize(crtc), kXvfbGammaSize);
  }

  void SetEveryCrtc(const RampOfCrtc &ramp) {
    for (std::size_t i = 0; i < crtcs_.size(); ++i) ASSERT_TRUE(probe_->Write(crtcs_[i], ramp(i)));
  }

  bool EveryCrtcShows(const RampOfCrtc &ramp) {
    for (std::size_t i = 0; i < crtcs_.size(); ++i)
      if (probe_->Read(crtcs_[i]) != ramp(i)) return false;
    return true;
  }

  std::vector<std::string> XEnv(const EnvironmentChanges &more = {}) const {
    EnvironmentChanges changes{{"DISPLAY", server_->display().c_str()}};
    changes.insert(changes.end(), more.begin(), more.end());
    return Env(changes);
  }

  // kvgamma, once it says that it follows the filter.
  std::unique_ptr<ChildProcess> StartKvgamma(const std::vector<std::string> &args = {}) {
    std::vector<std::string> argv{kKvgamma};
    argv.insert(argv.end(), args.begin(), args.end());
    auto kvgamma = std::make_unique<ChildProcess>(argv, XEnv(), ChildErrors::kCollected);
    EXPECT_EQ(kvgamma->ReadLine().value_or("(nothing)"),
              "kvgamma: following KELVO023 on " + std::to_string(crtcs_.size()) + " CRTC" +
                  (crtcs_.size() == 1 ? "" : "s"));
    return kvgamma;
  }

  // kvctl without a display: it configures, and its repaint gives up at once.
  void Kvctl(const std::vector<std::string> &args) {
    std::vector<std::string> argv{kKvctl, "KELVO023"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult result = Run(argv);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<GammaProbe> probe_;
  std::vector<unsigned long> crtcs_;
};

struct FollowCase {
  const char *label;
  RampOfCrtc original;  // set on each CRTC before kvgamma starts
  RampOfCrtc expected;  // what kvgamma takes for the original
  int endingSignal;
};

class KvgammaFollowTest : public KvgammaTest, public ::testing::WithParamInterface<FollowCase> {};

// Two screens, so two CRTCs, each with an original of its own.
TEST_P(KvgammaFollowTest, EveryCrtcFollowsKvctlAndGetsItsOriginalBackAtTheEnd) {
  const FollowCase &c = GetParam();
  StartServer({"-screen", "1", "320x240x24"});
  ASSERT_EQ(crtcs_.size(), 2u);
  SetEveryCrtc(c.original);
  const auto kvgamma = StartKvgamma();
  const auto warmed = [&](ULONG r, ULONG g, ULONG b) {
    return [&, r, g, b](std::size_t i) { return Composed(c.expected(i), r, g, b); };
  };

  Kvctl({"ON", "100", "85", "65"});
  EXPECT_TRUE(Eventually([&] { return EveryCrtcShows(warmed(100, 85, 65)); }));
  Kvctl({"OFF"});
  EXPECT_TRUE(Eventually([&] { return EveryCrtcShows(c.expected); }));
  Kvctl({"ON", "90", "70", "40"});
  EXPECT_TRUE(Eventually([&] { return EveryCrtcShows(warmed(90, 70, 40)); }));

  EXPECT_EQ(kvgamma->Stop(c.endingSignal), 0);
  EXPECT_TRUE(EveryCrtcShows(c.expected));
  EXPECT_EQ(kvgamma->errors(), "");
}

// clang-format off
const FollowCase kFollowCases[] = {
    {"IdentityEndedBySigterm", [](std::size_t) { return Identity(); },
     [](std::size_t) { return Identity(); }, SIGTERM},
    {"CalibratedEndedBySigint", Calibrated, Calibrated, SIGINT},
    {"ZerosCountAsIdentityEndedBySighup",
     [](std::size_t) {
       return Levels(kXvfbGammaSize, [](std::size_t, std::size_t) -> std::uint16_t { return 0; });
     },
     [](std::size_t) { return Identity(); }, SIGHUP},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Originals, KvgammaFollowTest, ::testing::ValuesIn(kFollowCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

TEST_F(KvgammaTest, AFadePassesThroughMonotoneRampsAndEndsExactlyOnTheTables) {
  StartServer();
  SetEveryCrtc([](std::size_t) { return Identity(); });
  const auto kvgamma = StartKvgamma({"--fade", "1"});
  const GammaRamp target = Composed(Identity(), 100, 50, 20);

  Kvctl({"ON", "100", "50", "20"});
  std::vector<GammaRamp> seen{Identity()};
  const bool arrived = Eventually(
      [&] {
        const GammaRamp now = probe_->Read(crtcs_[0]);
        if (now != seen.back()) seen.push_back(now);
        return now == target;
      },
      10s);
  ASSERT_TRUE(arrived);
  EXPECT_GE(seen.size(), 2u + 3u) << "too few steps between identity and the target";
  const auto monotone = [](const std::vector<std::uint16_t> &earlier,
                           const std::vector<std::uint16_t> &later) {
    for (std::size_t k = 0; k < later.size(); ++k)
      if (later[k] > earlier[k] || (k > 0 && later[k] < later[k - 1])) return false;
    return true;
  };
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_TRUE(monotone(seen[i - 1].red, seen[i].red) &&
                monotone(seen[i - 1].green, seen[i].green) &&
                monotone(seen[i - 1].blue, seen[i].blue))
        << "step " << i << " of " << seen.size();
  }
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_TRUE(EveryCrtcShows([](std::size_t) { return Identity(); }));
}

TEST_F(KvgammaTest, ASecondKvgammaLeavesTheDisplayToTheFirstSoItIsWarmedOnce) {
  StartServer();
  SetEveryCrtc([](std::size_t) { return Identity(); });
  const auto kvgamma = StartKvgamma();
  Kvctl({"ON", "50", "50", "50"});
  const GammaRamp half = Composed(Identity(), 50, 50, 50);
  ASSERT_TRUE(Eventually([&] { return EveryCrtcShows([&](std::size_t) { return half; }); }));
  ASSERT_EQ(half.red.back(), 32639);

  // The display itself is taken: any spelling of it, any runtime directory.
  TempDir otherRuntime;
  const std::string unixSpelling = "unix" + server_->display();
  for (const auto &[display, runtime] : {std::pair{server_->display(), runtimeDir_.path()},
                                         {unixSpelling, runtimeDir_.path()},
                                         {server_->display(), otherRuntime.path()}})
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{kKvgamma}, {kKvgamma, "--once"}, {kKvgamma, "--reset"}}) {
      SCOPED_TRACE(display + " " + runtime + " " + args.back());
      const ProgramResult second = RunProgram(
          args, XEnv({{"DISPLAY", display.c_str()}, {"KELVO_RUNTIME_DIR", runtime.c_str()}}));
      EXPECT_EQ(second.exitCode, 0) << second.err;
      EXPECT_EQ(second.out,
                "kvgamma: already running for the X display " + display + "; left to it\n");
      EXPECT_TRUE(EveryCrtcShows([&](std::size_t) { return half; }));
    }
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_TRUE(EveryCrtcShows([](std::size_t) { return Identity(); }));
}

// Originals that cannot be kept (here a directory at the file's name) are said once, with
// the reason; kvgamma goes on following.
TEST_F(KvgammaTest, OriginalsThatCannotBeKeptAreSaidOnce) {
  StartServer();
  SetEveryCrtc([](std::size_t) { return Identity(); });
  std::filesystem::create_directory(runtimeDir_ / ("kvgamma-x11-" + server_->display() + ".ramps"));
  const auto kvgamma = StartKvgamma();
  Kvctl({"ON", "100", "85", "65"});
  ASSERT_TRUE(Eventually([&] {
    return EveryCrtcShows([](std::size_t) { return Composed(Identity(), 100, 85, 65); });
  }));
  Kvctl({"OFF"});
  ASSERT_TRUE(Eventually([&] { return EveryCrtcShows([](std::size_t) { return Identity(); }); }));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  const std::string errors = kvgamma->errors();
  const std::string line = "kvgamma: cannot keep the original ramps (";
  EXPECT_NE(errors.find(line), std::string::npos) << errors;
  EXPECT_EQ(errors.find(line), errors.rfind(line)) << errors;
}

// The filter's state kept privately (here the runtime directory "/" is refused) would
// never see night mode switched elsewhere: one line, code 1, no ramp touched.
TEST_F(KvgammaTest, AFilterStateSharedWithNobodyIsSaidAndEndsWithOne) {
  StartServer();
  SetEveryCrtc([](std::size_t) { return Calibrated(0); });
  for (const char *mode : {"--once", "--fade=0"}) {
    const ProgramResult result = RunProgram({kKvgamma, mode}, XEnv({{"KELVO_RUNTIME_DIR", "/"}}));
    EXPECT_EQ(result.exitCode, 1) << mode;
    EXPECT_THAT(result.err, ::testing::HasSubstr("kvgamma: the filter module KELVO023 could not "
                                                 "share its state"));
    EXPECT_TRUE(EveryCrtcShows([](std::size_t) { return Calibrated(0); }));
  }
}

TEST_F(KvgammaTest, AfterSigkillTheNextKvgammaWarmsTheKeptOriginalNotTheWarmRamp) {
  StartServer({"-screen", "1", "320x240x24"});
  SetEveryCrtc(Calibrated);
  ChainHolder filter(Env());  // night mode's setting outlives the killed kvgamma
  auto first = StartKvgamma();
  Kvctl({"ON", "100", "85", "65"});
  const auto warm = [](std::size_t i) { return Composed(Calibrated(i), 100, 85, 65); };
  ASSERT_TRUE(Eventually([&] { return EveryCrtcShows(warm); }));
  first->Stop(SIGKILL);
  EXPECT_TRUE(EveryCrtcShows(warm));  // nothing put the originals back

  const auto second = StartKvgamma();
  EXPECT_TRUE(EveryCrtcShows(warm));  // warmed once, not twice
  Kvctl({"OFF"});
  EXPECT_TRUE(Eventually([&] { return EveryCrtcShows(Calibrated); }));
  Kvctl({"ON", "100", "85", "65"});
  ASSERT_TRUE(Eventually([&] { return EveryCrtcShows(warm); }));
  second->Stop(SIGKILL);

  // --reset puts the kept originals back, not identity.
  const ProgramResult reset = RunProgram({kKvgamma, "--reset"}, XEnv());
  EXPECT_EQ(reset.exitCode, 0) << reset.err;
  EXPECT_EQ(reset.out, "kvgamma: kept original ramps on 2 CRTCs, identity ramps on 0\n");
  EXPECT_TRUE(EveryCrtcShows(Calibrated));
}

// Another program's ramp is taken as the CRTC's new original and warmed: a driver that
// puts its own ramp on at a mode change (with a RandR event), or a colour manager loading
// a calibration (with none: kvgamma looks every two seconds; the rest of the limit is
// room for a loaded test machine).
class KvgammaOtherRampTest : public KvgammaTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KvgammaOtherRampTest, IsTakenAsTheOriginalAndWarmedWithinTwoSeconds) {
  const bool withEvent = GetParam();
  StartServer();
  SetEveryCrtc([](std::size_t) { return Identity(); });
  const auto kvgamma = StartKvgamma();
  Kvctl({"ON", "100", "85", "65"});
  ASSERT_TRUE(Eventually([&] {
    return EveryCrtcShows([](std::size_t) { return Composed(Identity(), 100, 85, 65); });
  }));

  SetEveryCrtc(Calibrated);
  if (withEvent) {
    ASSERT_TRUE(probe_->Reconfigure(crtcs_[0]));
  }
  EXPECT_TRUE(Eventually(
      [&] {
        return EveryCrtcShows([](std::size_t i) { return Composed(Calibrated(i), 100, 85, 65); });
      },
      3s));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_TRUE(EveryCrtcShows(Calibrated));
}

INSTANTIATE_TEST_SUITE_P(RandrEvent, KvgammaOtherRampTest, ::testing::Bool(),
                         [](const auto &testInfo) {
                           return std::string(testInfo.param ? "WithEvent" : "WithoutEvent");
                         });

TEST_F(KvgammaTest, OutputChoosesTheCrtcsThatFollowAndLeavesTheOthersAlone) {
  // Xvfb names each screen's output "screen"; the second screen's CRTC, switched off,
  // drives no output, so only the first CRTC drives "screen".
  StartServer({"-screen", "1", "320x240x24"});
  ASSERT_EQ(crtcs_.size(), 2u);
  SetEveryCrtc(Calibrated);
  ASSERT_TRUE(probe_->SwitchOff(crtcs_[1]));
  std::vector<std::string> argv{kKvgamma, "--output", "screen"};
  ChildProcess kvgamma(argv, XEnv(), ChildErrors::kCollected);
  EXPECT_EQ(kvgamma.ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 CRTC");
  Kvctl({"ON", "100", "85", "65"});
  EXPECT_TRUE(
      Eventually([&] { return probe_->Read(crtcs_[0]) == Composed(Calibrated(0), 100, 85, 65); }));
  EXPECT_EQ(probe_->Read(crtcs_[1]), Calibrated(1));
  EXPECT_EQ(kvgamma.Stop(SIGTERM), 0);
  EXPECT_TRUE(EveryCrtcShows(Calibrated));

  const ProgramResult unknown = RunProgram({kKvgamma, "--once", "--output", "HDMI-9"}, XEnv());
  EXPECT_EQ(unknown.exitCode, 4);
  EXPECT_THAT(unknown.err, ::testing::StartsWith("kvgamma: the X display " + server_->display() +
                                                 " has no output 'HDMI-9' driven by a CRTC\n"));
  EXPECT_TRUE(EveryCrtcShows(Calibrated));
}

TEST_F(KvgammaTest, OnceWithNightModeOffSaysSo) {
  StartServer();
  SetEveryCrtc([](std::size_t) { return Identity(); });
  ChainHolder filter(Env());
  filter("config 0 100 85 65");
  const ProgramResult once = RunProgram({kKvgamma, "--once"}, XEnv());
  EXPECT_EQ(once.exitCode, 0) << once.err;
  EXPECT_EQ(once.out, "kvgamma: night mode off: identity ramps on 1 CRTC\n");
  EXPECT_TRUE(EveryCrtcShows([](std::size_t) { return Identity(); }));
}

TEST_F(KvgammaTest, OnceAppliesNightModeFromIdentityAndResetPutsIdentityBack) {
  StartServer();
  SetEveryCrtc(Calibrated);
  ChainHolder filter(Env());
  filter("config 1 100 85 65");
  const GammaRamp warm = Composed(Identity(), 100, 85, 65);
  for (int run = 0; run < 2; ++run) {  // a second run does not warm the first one's ramp
    const ProgramResult once = RunProgram({kKvgamma, "--once"}, XEnv());
    EXPECT_EQ(once.exitCode, 0) << once.err;
    EXPECT_EQ(once.out, "kvgamma: night mode applied on 1 CRTC\n");
    EXPECT_TRUE(EveryCrtcShows([&](std::size_t) { return warm; })) << "run " << run;
  }
  EXPECT_EQ(filter.Word(kv::counter::kMagic), 0u);  // a one-shot run is no display chain

  // The one-shot runs kept identity as the original they warmed.
  const ProgramResult reset = RunProgram({kKvgamma, "--reset"}, XEnv());
  EXPECT_EQ(reset.exitCode, 0) << reset.err;
  EXPECT_EQ(reset.out, "kvgamma: kept original ramps on 1 CRTC, identity ramps on 0\n");
  EXPECT_TRUE(EveryCrtcShows([](std::size_t) { return Identity(); }));
}

TEST_F(KvgammaTest, WhileItRunsThePanelAndKvcheckSeeTheFilterActive) {
  StartServer();
  SetEveryCrtc([](std::size_t) { return Identity(); });
  const std::vector<std::string> panelStatus{KV_PANEL_PROBE_PATH, "status"};
  EXPECT_EQ(Run(panelStatus).out, "KELVO023 not active in chain\n");

  const auto kvgamma = StartKvgamma();
  EXPECT_THAT(Run(panelStatus).out, ::testing::StartsWith("Active: R 100%"));
  const ProgramResult check = Run({kKvcheck});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_THAT(check.out, ::testing::HasSubstr("\ngid=1 noChain=0 "));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
}

TEST_F(KvgammaTest, AServerThatGoesAwayEndsItWithCodeThree) {
  StartServer();
  SetEveryCrtc([](std::size_t) { return Identity(); });
  const auto kvgamma = StartKvgamma();
  const std::string display = server_->display();
  probe_.reset();
  server_->Stop();
  EXPECT_EQ(kvgamma->Finish(), 3);
  EXPECT_EQ(kvgamma->errors(), "kvgamma: lost the connection to the X display " + display + "\n");
}

// What kvgamma finds around it when it fails.
enum class Surroundings {
  kNoDisplay,     // DISPLAY unset
  kAbsentServer,  // DISPLAY names a server that is not there
  kNoRandr,       // Xvfb without RandR
  kNoModule,      // Xvfb; kvgamma alone in a directory, an empty library path
};

struct FailureCase {
  const char *label;
  Surroundings surroundings;
  std::vector<std::string> args;
  std::string error;  // "%D" stands for the display
  int exitCode;
};

class KvgammaFailureTest : public KvgammaTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Most cases fail before any server is needed: only those that start one need Xvfb.
  void SetUp() override {
    const Surroundings around = GetParam().surroundings;
    if ((around == Surroundings::kNoRandr || around == Surroundings::kNoModule) &&
        !XvfbServer::Available())
      GTEST_SKIP() << "Xvfb is not installed";
  }
};

TEST_P(KvgammaFailureTest, SaysWhyInOneLineAndEndsWithItsCode) {
  const FailureCase &c = GetParam();
  std::string program = kKvgamma;
  std::string display = ":65000";
  TempDir alone, emptyLibPath;
  EnvironmentChanges env{{"DISPLAY", display.c_str()}};
  if (c.surroundings == Surroundings::kNoDisplay) env = {};
  if (c.surroundings == Surroundings::kNoRandr)
    server_ = std::make_unique<XvfbServer>(std::vector<std::string>{"-extension", "RANDR"});
  if (c.surroundings == Surroundings::kNoModule) {
    StartServer();
    program = alone / "kvgamma";
    std::filesystem::copy_file(kKvgamma, program);
    env.push_back({"KELVO_LIBPATH", emptyLibPath.path().c_str()});
  }
  if (server_) display = server_->display();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), c.args.begin(), c.args.end());

  const ProgramResult result = Run(argv, env);

  std::string error = c.error;
  if (const std::size_t at = error.find("%D"); at != std::string::npos)
    error.replace(at, 2, display);
  EXPECT_EQ(result.err, error + "\n");
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, "");
}

const std::string kUsage =
    " (usage: kvgamma [--fade SECONDS] | --once | --reset [--output NAME[,NAME...]])";

// clang-format off
const FailureCase kFailureCases[] = {
    {"NoDisplay", Surroundings::kNoDisplay, {},
     "kvgamma: cannot reach the X display (DISPLAY is not set)", 3},
    {"DisplayNotThere", Surroundings::kAbsentServer, {"--once"},
     "kvgamma: cannot reach the X display %D", 3},
    {"NoRandr", Surroundings::kNoRandr, {"--reset"},
     "kvgamma: the X display %D has no RandR 1.2, so no gamma ramps", 4},
    {"NoFilterModule", Surroundings::kNoModule, {},
     "kvgamma: cannot load the filter module KELVO023: rc=2 (KELVO023)", 1},
    {"UnknownOption", Surroundings::kNoDisplay, {"--fast"},
     "kvgamma: unknown argument '--fast'" + kUsage, 2},
    {"FadeNotANumber", Surroundings::kNoDisplay, {"--fade", "soon"},
     "kvgamma: --fade takes 0 to 3600 seconds, not 'soon'" + kUsage, 2},
    {"FadeNegative", Surroundings::kNoDisplay, {"--fade=-1"},
     "kvgamma: --fade takes 0 to 3600 seconds, not '-1'" + kUsage, 2},
    {"FadeHuge", Surroundings::kNoDisplay, {"--fade", "1e9"},
     "kvgamma: --fade takes 0 to 3600 seconds, not '1e9'" + kUsage, 2},
    {"FadeOverAnHour", Surroundings::kNoDisplay, {"--fade", "3600.5"},
     "kvgamma: --fade takes 0 to 3600 seconds, not '3600.5'" + kUsage, 2},
    {"FadeWithoutSeconds", Surroundings::kNoDisplay, {"--fade"},
     "kvgamma: --fade needs a number of seconds" + kUsage, 2},
    {"OnceAndReset", Surroundings::kNoDisplay, {"--once", "--reset"},
     "kvgamma: --once and --reset exclude each other" + kUsage, 2},
    {"FadeWithOnce", Surroundings::kNoDisplay, {"--once", "--fade", "2"},
     "kvgamma: --fade goes with the resident mode only" + kUsage, 2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, KvgammaFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

}  // namespace
