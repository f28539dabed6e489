// kvgamma's GNOME backend against mutter as the window manager of an Xvfb server, on a
// private session bus: the CRTC's ramp set through DisplayConfig, read back independently
// through RandR; a mutter that stops answering; GNOME's night light kept off whatever
// gsd-color does.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <future>
#include <sstream>
#include <thread>

#include "filter/colour_tables.h"
#include "tests/kvgamma/fake_display_config.h"
#include "tests/kvgamma/table_ramps.h"
#include "tests/support/eventually.h"
#include "tests/support/gamma_probe.h"
#include "tests/support/gnome_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_test.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace kv::test;
using namespace std::chrono_literals;

const std::string kKvgamma = KV_KVGAMMA_PATH;
class KvgammaGnomeTest : public ToolTest {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    if (const std::string why = GnomeSession::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    server_ = std::make_unique<XvfbServer>();
    probe_ = GammaProbe::Open(server_->display());
    ASSERT_TRUE(probe_);
    crtc_ = probe_->Crtcs().at(0);
    ASSERT_TRUE(probe_->Write(crtc_, Calibrated(0)));  // before any other client (gamma_probe.h)
    gnome_ = std::make_unique<GnomeSession>(server_->display());
  }

  std::vector<std::string> GnomeEnv() const {
    return Env({{"DISPLAY", server_->display().c_str()},
                {"DBUS_SESSION_BUS_ADDRESS", gnome_->busAddress().c_str()}});
  }

  std::unique_ptr<ChildProcess> StartKvgamma() {
    auto kvgamma =
        std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma, "--backend", "gnome"},
                                       GnomeEnv(), ChildErrors::kCollected);
    EXPECT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 CRTC");
    return kvgamma;
  }

  void Kvctl(const std::vector<std::string> &args) {
    std::vector<std::string> argv{kKvctl, "KELVO023"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(Run(argv).exitCode, 0);
  }

  bool Shows(const GammaRamp &ramp) { return probe_->Read(crtc_) == ramp; }

  // GetCrtcGamma of the first CRTC as busctl prints it ("aqaqaq 256 0 257 ... 256 ...").
  std::vector<unsigned> LastEntriesThroughDisplayConfig() const {
    const std::vector<std::string> call{PathOf("busctl"),
                                        "--user",
                                        "call",
                                        "org.gnome.Mutter.DisplayConfig",
                                        "/org/gnome/Mutter/DisplayConfig",
                                        "org.gnome.Mutter.DisplayConfig"};
    std::vector<std::string> resources = call;
    resources.push_back("GetResources");
    std::istringstream serialText(RunProgram(resources, GnomeEnv()).out);
    std::string signature, serial;
    serialText >> signature >> serial;
    std::vector<std::string> gamma = call;
    gamma.insert(gamma.end(), {"GetCrtcGamma", "uu", serial, "0"});
    std::istringstream words(RunProgram(gamma, GnomeEnv()).out);
    words >> signature;
    std::vector<unsigned> last;
    for (int channel = 0; channel < 3; ++channel) {
      std::size_t count = 0;
      words >> count;
      unsigned level = 0;
      for (std::size_t k = 0; k < count; ++k) words >> level;
      last.push_back(level);
    }
    return last;
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<GammaProbe> probe_;
  unsigned long crtc_ = 0;
  std::unique_ptr<GnomeSession> gnome_;
};

TEST_F(KvgammaGnomeTest, TheCrtcFollowsNightModeThroughDisplayConfigAndGetsItsOriginalBack) {
  ASSERT_TRUE(probe_->Write(crtc_, Identity()));
  const auto kvgamma = StartKvgamma();
  Kvctl({"ON", "100", "85", "65"});
  ASSERT_TRUE(Eventually([&] { return Shows(Composed(Identity(), 100, 85, 65)); }));
  // One kvgamma for the session, whichever backend: the X one finds the display taken.
  const ProgramResult second = RunProgram({kKvgamma, "--once"}, GnomeEnv());
  EXPECT_EQ(second.out,
            "kvgamma: already running for the X display " + server_->display() + "; left to it\n");
  // Other clients of the bus come and go: nothing to kvgamma.
  EXPECT_EQ(RunProgram({PathOf("busctl"), "--user", "list"}, GnomeEnv()).exitCode, 0);
  const GammaRamp warm = probe_->Read(crtc_);
  EXPECT_EQ(warm.red.back(), 65535);
  EXPECT_EQ(warm.green.back(), 55512);
  EXPECT_EQ(warm.blue.back(), 42405);
  // The same through mutter's own GetCrtcGamma: each channel's last entry.
  EXPECT_EQ(LastEntriesThroughDisplayConfig(), (std::vector<unsigned>{65535, 55512, 42405}));
  Kvctl({"OFF"});
  EXPECT_TRUE(Eventually([&] { return Shows(Identity()); }));
  // Another client's ramp: taken as the original at the rescan, and warmed.
  Kvctl({"ON", "100", "85", "65"});
  ASSERT_TRUE(Eventually([&] { return Shows(Composed(Identity(), 100, 85, 65)); }));
  ASSERT_TRUE(probe_->Write(crtc_, Calibrated(0)));
  EXPECT_TRUE(Eventually([&] { return Shows(Composed(Calibrated(0), 100, 85, 65)); }, 5s));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_TRUE(Shows(Calibrated(0)));
  EXPECT_EQ(kvgamma->errors(), "");
}

// mutter stopped (SIGSTOP) while night mode changes: kvgamma waits for no call longer than
// a fraction of a second, goes on once mutter answers again, and ends at once when told.
TEST_F(KvgammaGnomeTest, AStoppedMutterNeitherHoldsNorEndsKvgamma) {
  const auto kvgamma = StartKvgamma();
  Kvctl({"ON", "100", "85", "65"});
  ASSERT_TRUE(Eventually([&] { return Shows(Composed(Calibrated(0), 100, 85, 65)); }));
  // Stopped past a rescan: the CRTC is neither given up nor its warm ramp taken for an
  // original once mutter answers.
  gnome_->SignalServer(SIGSTOP);
  Kvctl({"OFF"});
  std::this_thread::sleep_for(2500ms);
  gnome_->SignalServer(SIGCONT);
  EXPECT_TRUE(Eventually([&] { return Shows(Calibrated(0)); }));
  Kvctl({"ON", "100", "85", "65"});
  EXPECT_TRUE(Eventually([&] { return Shows(Composed(Calibrated(0), 100, 85, 65)); }));

  gnome_->SignalServer(SIGSTOP);
  Kvctl({"OFF"});
  std::this_thread::sleep_for(500ms);  // kvgamma is waiting for mutter now
  auto ended = std::async(std::launch::async, [&] { return kvgamma->Stop(SIGTERM); });
  // Well above the second it takes at most, for a loaded machine.
  const bool endedInTime = ended.wait_for(4s) == std::future_status::ready;
  gnome_->SignalServer(SIGCONT);
  EXPECT_TRUE(endedInTime);
  EXPECT_EQ(ended.get(), 0);
  EXPECT_TRUE(Eventually([&] { return Shows(Calibrated(0)); }));
}

TEST_F(KvgammaGnomeTest, AfterSigkillTheNextKvgammaWarmsTheKeptOriginal) {
  ChainHolder filter(Env());  // night mode's setting outlives the killed kvgamma
  auto first = StartKvgamma();
  Kvctl({"ON", "100", "85", "65"});
  ASSERT_TRUE(Eventually([&] { return Shows(Composed(Calibrated(0), 100, 85, 65)); }));
  first->Stop(SIGKILL);
  const auto second = StartKvgamma();
  EXPECT_TRUE(Shows(Composed(Calibrated(0), 100, 85, 65)));
  Kvctl({"OFF"});
  EXPECT_TRUE(Eventually([&] { return Shows(Calibrated(0)); }));
  EXPECT_EQ(second->Stop(SIGTERM), 0);
  EXPECT_TRUE(Shows(Calibrated(0)));
}

// Headless mutter lists no CRTC: the GNOME route, taken by itself on a Wayland session
// without the wlroots protocol, says so and ends with 4, and mutter goes on.
TEST(KvgammaGnomeWaylandTest, HeadlessMutterIsTakenByItselfHasNoCrtcAndIsLeftRunning) {
  if (const std::string why = GnomeSession::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  TempDir runtime, kelvoRuntime;
  ::chmod(runtime.path().c_str(), 0700);
  GnomeSession gnome(GnomeSession::HeadlessWayland{runtime.path(), "kvgamma-test-0"});
  const ProgramResult result =
      RunProgram({kKvgamma, "--once"},
                 EnvironmentWith({{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()},
                                  {"KELVO_LIBPATH", nullptr},
                                  {"DISPLAY", nullptr},
                                  {"XDG_RUNTIME_DIR", runtime.path().c_str()},
                                  {"WAYLAND_DISPLAY", "kvgamma-test-0"},
                                  {"DBUS_SESSION_BUS_ADDRESS", gnome.busAddress().c_str()}}));
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.err, "kvgamma: GNOME's display configuration has no CRTC with a gamma ramp\n");
  EXPECT_TRUE(gnome.mutterRunning());
}

// A CRTC whose gamma is larger than any real one (more than 65,536 entries a channel) is
// refused in one line and left as it is; one of the largest size taken is warmed.
TEST(KvgammaGnomeGammaSizeTest, AGammaAboveTheLargestTakenIsRefused) {
  if (!OnPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  struct Case {
    std::size_t gammaSize;
    int exitCode;
    std::string err;
  };
  const Case cases[] = {
      {65537, 4,
       "kvgamma: GNOME's display configuration offers CRTC 0 a gamma of 65537 entries, more "
       "than the 65536 kvgamma takes; left as it is\n"},
      {65536, 0, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.gammaSize);
    SessionBus bus;
    FakeDisplayConfig mutter(bus.address(), c.gammaSize);
    TempDir kelvoRuntime;
    const ProgramResult result = RunProgram(
        {kKvgamma, "--backend", "gnome", "--once"},
        bus.Env({{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()}, {"KELVO_LIBPATH", nullptr}}));
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.err);
  }
}

// GNOME's night light forced on beside kvgamma on X: while kvgamma warms, it is disabled
// until tomorrow and its temperature goes back to 6500 K; night mode off and kvgamma's end
// give it back, and the user's settings stay as they were; after SIGKILL the next start
// gives it back.
TEST(KvgammaGnomeNightLightTest, NeverWarmsOnTopAndIsGivenBack) {
  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  if (const std::string why = GnomeSession::NightLightUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  XvfbServer server;
  const auto probe = GammaProbe::Open(server.display());
  ASSERT_TRUE(probe);
  ASSERT_TRUE(probe->Write(probe->Crtcs().at(0), Identity()));
  GnomeSession gnome(GnomeSession::NightLight{server.display(), 3500});
  TempDir kelvoRuntime;
  const std::vector<std::string> env =
      EnvironmentWith({{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()},
                       {"KELVO_LIBPATH", nullptr},
                       {"WAYLAND_DISPLAY", nullptr},
                       {"DISPLAY", server.display().c_str()},
                       {"DBUS_SESSION_BUS_ADDRESS", gnome.busAddress().c_str()}});
  const auto nightLight = [&](const char *name, const std::string &value) {
    return Eventually([&] { return gnome.NightLightProperty(name) == value; }, 15s);
  };
  auto kvgamma = std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma}, env,
                                                ChildErrors::kCollected);
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 CRTC");
  EXPECT_EQ(gnome.NightLightProperty("DisabledUntilTomorrow"), "b false");  // night mode off
  RunKvctl(env, {"ON", "100", "85", "65"});
  EXPECT_TRUE(nightLight("DisabledUntilTomorrow", "b true"));
  EXPECT_TRUE(nightLight("Temperature", "u 6500"));
  RunKvctl(env, {"OFF"});
  EXPECT_TRUE(nightLight("DisabledUntilTomorrow", "b false"));
  RunKvctl(env, {"ON", "100", "85", "65"});
  EXPECT_TRUE(nightLight("DisabledUntilTomorrow", "b true"));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_EQ(gnome.NightLightProperty("DisabledUntilTomorrow"), "b false");
  EXPECT_TRUE(nightLight("Temperature", "u 3500"));
  EXPECT_EQ(gnome.ColorSetting("night-light-enabled"), "true");
  EXPECT_EQ(gnome.ColorSetting("night-light-temperature"), "uint32 3500");

  // Killed while it warms: the next kvgamma gives the night light back, as does --reset.
  ChainHolder filter(EnvironmentWith(
      {{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()}, {"KELVO_LIBPATH", nullptr}}));
  RunKvctl(env, {"ON", "100", "85", "65"});
  kvgamma = std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma}, env,
                                           ChildErrors::kCollected);
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 CRTC");
  EXPECT_TRUE(nightLight("DisabledUntilTomorrow", "b true"));
  kvgamma->Stop(SIGKILL);
  EXPECT_EQ(gnome.NightLightProperty("DisabledUntilTomorrow"), "b true");
  EXPECT_EQ(RunProgram({kKvgamma, "--reset"}, env).exitCode, 0);
  EXPECT_EQ(gnome.NightLightProperty("DisabledUntilTomorrow"), "b false");
}

}  // namespace

namespace {

// GNOME's night light beside a kvgamma that warms an Xvfb display through RandR.
class KvgammaGnomeNightLightWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    if (const std::string why = GnomeSession::NightLightUnavailable(); !why.empty())
      GTEST_SKIP() << why;
    server_ = std::make_unique<XvfbServer>();
    probe_ = GammaProbe::Open(server_->display());
    ASSERT_TRUE(probe_);
    crtc_ = probe_->Crtcs().at(0);
    ASSERT_TRUE(probe_->Write(crtc_, Identity()));  // before any other client (gamma_probe.h)
    gnome_ =
        std::make_unique<GnomeSession>(GnomeSession::NightLight{server_->display(), 3500, false});
    env_ = EnvironmentWith({{"KELVO_RUNTIME_DIR", kelvoRuntime_.path().c_str()},
                            {"KELVO_LIBPATH", nullptr},
                            {"WAYLAND_DISPLAY", nullptr},
                            {"DISPLAY", server_->display().c_str()},
                            {"DBUS_SESSION_BUS_ADDRESS", gnome_->busAddress().c_str()}});
  }

  bool Disabled(bool expected) {
    const std::string value = expected ? "b true" : "b false";
    return Eventually([&] { return gnome_->NightLightProperty("DisabledUntilTomorrow") == value; },
                      10s);
  }
  void SetDisabled(bool disabled) {
    EXPECT_EQ(
        RunProgram({PathOf("busctl"), "--user", "set-property", "org.gnome.SettingsDaemon.Color",
                    "/org/gnome/SettingsDaemon/Color", "org.gnome.SettingsDaemon.Color",
                    "DisabledUntilTomorrow", "b", disabled ? "true" : "false"},
                   env_)
            .exitCode,
        0);
  }
  std::unique_ptr<ChildProcess> StartKvgamma() {
    auto kvgamma = std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma}, env_,
                                                  ChildErrors::kCollected);
    EXPECT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 CRTC");
    return kvgamma;
  }

  // Reads the monitor's lines until one holds `text`; false when none does within 15 s.
  static bool Hears(ChildProcess &monitor, const std::string &text) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      const std::optional<std::string> line = monitor.ReadLine(left);
      if (!line) return false;
      if (line->find(text) != std::string::npos) return true;
    }
  }

  TempDir kelvoRuntime_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<GammaProbe> probe_;
  unsigned long crtc_ = 0;
  std::unique_ptr<GnomeSession> gnome_;
  std::vector<std::string> env_;
};

// gsd-color started after kvgamma (as at log-in), restarted, and clearing the switch
// itself when its night ends: kept off all the same while kvgamma warms, and given back.
TEST_F(KvgammaGnomeNightLightWatchTest, KeptOffWhenTheDaemonStartsLaterRestartsOrClearsItsSwitch) {
  ChainHolder filter(EnvironmentWith(
      {{"KELVO_RUNTIME_DIR", kelvoRuntime_.path().c_str()}, {"KELVO_LIBPATH", nullptr}}));
  RunKvctl(env_, {"ON", "100", "85", "65"});
  const auto kvgamma = StartKvgamma();
  gnome_->StartNightLight();
  EXPECT_TRUE(Disabled(true)) << "started after kvgamma";
  gnome_->StartNightLight();
  EXPECT_TRUE(Disabled(true)) << "restarted";
  // The daemon's morning comes two seconds from now: it clears the switch once it finds
  // that its sunrise has passed since the switch was set, and kvgamma disables it again.
  const auto monitor = gnome_->MonitorNightLight();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const double hour = local.tm_hour + local.tm_min / 60.0 + local.tm_sec / 3600.0;
  const auto setHour = [&](const char *key, double hours) {
    gnome_->SetColorSetting(key, std::to_string(std::fmod(hours + 24, 24)));
  };
  setHour("night-light-schedule-from", hour - 1);
  setHour("night-light-schedule-to", hour + 2 / 3600.0);
  std::this_thread::sleep_for(3s);                 // past its sunrise
  setHour("night-light-schedule-from", hour - 2);  // the daemon looks at its schedule again
  ASSERT_TRUE(Hears(*monitor, "'DisabledUntilTomorrow': <false>")) << "cleared by the daemon";
  EXPECT_TRUE(Hears(*monitor, "'DisabledUntilTomorrow': <true>")) << "disabled again";
  gnome_->SetColorSetting("night-light-schedule-from", "0.0");
  gnome_->SetColorSetting("night-light-schedule-to", "0.0");
  EXPECT_TRUE(Disabled(true)) << "the night again";
  RunKvctl(env_, {"OFF"});
  EXPECT_TRUE(Disabled(false));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_EQ(kvgamma->errors(), "");
}

// gsd-color stopped (SIGSTOP) as night mode goes off: kvgamma waits for it no longer than
// a fraction of a second and ends at once when told; --reset gives the switch back later.
TEST_F(KvgammaGnomeNightLightWatchTest, AStoppedDaemonHoldsNeitherTheLoopNorTheEnd) {
  ChainHolder filter(EnvironmentWith(
      {{"KELVO_RUNTIME_DIR", kelvoRuntime_.path().c_str()}, {"KELVO_LIBPATH", nullptr}}));
  gnome_->StartNightLight();
  const auto kvgamma = StartKvgamma();
  RunKvctl(env_, {"ON", "100", "85", "65"});
  ASSERT_TRUE(Disabled(true));
  gnome_->SignalServer(SIGSTOP);
  RunKvctl(env_, {"OFF"});
  std::this_thread::sleep_for(500ms);  // kvgamma is waiting for the daemon now
  auto ended = std::async(std::launch::async, [&] { return kvgamma->Stop(SIGTERM); });
  const bool endedInTime = ended.wait_for(4s) == std::future_status::ready;
  gnome_->SignalServer(SIGCONT);
  EXPECT_TRUE(endedInTime);
  EXPECT_EQ(ended.get(), 0);
  EXPECT_EQ(RunProgram({kKvgamma, "--reset"}, env_).exitCode, 0);
  EXPECT_TRUE(Disabled(false));
}

// A night light the user disabled before kvgamma warmed is theirs: not given back at the
// end.
TEST_F(KvgammaGnomeNightLightWatchTest, TheUsersOwnSwitchStaysTheirs) {
  gnome_->StartNightLight();
  const auto kvgamma = StartKvgamma();
  SetDisabled(true);
  RunKvctl(env_, {"ON", "100", "85", "65"});
  // It looks at the night light in the pass that warms the screen.
  ASSERT_TRUE(Eventually([&] { return probe_->Read(crtc_) == Composed(Identity(), 100, 85, 65); }));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_EQ(gnome_->NightLightProperty("DisabledUntilTomorrow"), "b true");
}

}  // namespace
