// kvgamma beside KDE Plasma's Night Color on X: KWin (kwin_wayland --virtual) on a private
// session bus and an Xvfb display that kvgamma warms through RandR. Night Color is
// inhibited while kvgamma warms, and no longer once night mode is off or kvgamma is gone,
// killed or not.
#include <gmock/gmock.h>
#include <signal.h>

#include <filesystem>

#include "tests/kvgamma/table_ramps.h"
#include "tests/support/eventually.h"
#include "tests/support/file_text.h"
#include "tests/support/gamma_probe.h"
#include "tests/support/kwin_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_test.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace kv::test;
using namespace std::chrono_literals;

const std::string kKvgamma = KV_KVGAMMA_PATH;

TEST(KvgammaKdeTest, NightColorIsInhibitedWhileKvgammaWarmsAndNeverAfter) {
  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  if (const std::string why = KwinSession::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  XvfbServer server;
  const auto probe = GammaProbe::Open(server.display());
  ASSERT_TRUE(probe);
  const unsigned long crtc = probe->Crtcs().at(0);
  ASSERT_TRUE(probe->Write(crtc, Identity()));
  KwinSession kwin;
  TempDir kelvoRuntime;
  const std::vector<std::string> env =
      kwin.bus().Env({{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()},
                      {"KELVO_LIBPATH", nullptr},
                      {"DISPLAY", server.display().c_str()}});
  const auto inhibited = [&](bool expected) {
    return Eventually(
        [&] { return kwin.NightColorProperty("inhibited") == (expected ? "b true" : "b false"); },
        5s);
  };
  ChainHolder filter(EnvironmentWith(
      {{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()}, {"KELVO_LIBPATH", nullptr}}));
  auto kvgamma = std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma}, env,
                                                ChildErrors::kCollected);
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 CRTC");
  EXPECT_EQ(kwin.NightColorProperty("inhibited"), "b false");  // night mode is off
  RunKvctl(env, {"ON", "100", "85", "65"});
  EXPECT_TRUE(inhibited(true));
  EXPECT_TRUE(Eventually([&] { return probe->Read(crtc).green.back() == 55512; }));
  RunKvctl(env, {"OFF"});
  EXPECT_TRUE(inhibited(false));
  RunKvctl(env, {"ON", "100", "85", "65"});
  EXPECT_TRUE(inhibited(true));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_TRUE(inhibited(false));

  kvgamma = std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma}, env,
                                           ChildErrors::kCollected);
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 CRTC");
  EXPECT_TRUE(inhibited(true));
  kvgamma->Stop(SIGKILL);
  EXPECT_TRUE(inhibited(false)) << "KWin ends the inhibition of a client that left the bus";
}

// KDE Plasma on Wayland: Night Color driven at the temperature nearest to night mode, and
// the user's kwinrc given back byte for byte at OFF, at the end, and by --reset after
// SIGKILL.
TEST(KvgammaKdeWaylandTest, NightColorFollowsNightModeAndTheUsersKwinrcComesBack) {
  if (const std::string why = KwinSession::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  KwinSession kwin;
  // KWin writes its own groups when it starts; the user's come after them.
  const std::string kwinrc = kwin.bus().home() / ".config/kwinrc";
  ASSERT_TRUE(
      Eventually([&] { return ReadFileText(kwinrc).find("[Desktops]") != std::string::npos; }));
  const std::string users = ReadFileText(kwinrc) +
                            "\n# the user's own\n[Windows]\nBorderlessMaximizedWindows=true\n\n"
                            "[NightColor]\nActive=false\nNightTemperature=3000\n\n"
                            "[Plugins]\nblurEnabled=false\n";
  WriteFileText(kwinrc, users);
  TempDir kelvoRuntime;
  const std::vector<std::string> env =
      kwin.bus().Env({{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()},
                      {"KELVO_LIBPATH", nullptr},
                      {"WAYLAND_DISPLAY", kwin.socket().c_str()}});
  const auto temperature = [&](unsigned kelvin) {
    return Eventually(
        [&] {
          return kwin.NightColorProperty("currentTemperature") == "u " + std::to_string(kelvin);
        },
        5s);
  };
  // KWin saves kwinrc itself through KConfig when Night Color changes (groups sorted,
  // comments dropped), so what comes back is the user's keys, whatever the file's form.
  const auto usersBack = [&] {
    return Eventually([&] {
      const std::string text = ReadFileText(kwinrc);
      return text.find("[NightColor]\nActive=false\nNightTemperature=3000\n") !=
                 std::string::npos &&
             text.find("Mode=") == std::string::npos &&
             text.find("BorderlessMaximizedWindows=true") != std::string::npos &&
             text.find("blurEnabled=false") != std::string::npos;
    });
  };
  ChainHolder filter(EnvironmentWith(
      {{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()}, {"KELVO_LIBPATH", nullptr}}));
  auto kvgamma = std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma}, env,
                                                ChildErrors::kCollected);
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  RunKvctl(env, {"ON", "100", "85", "65"});
  const std::string said = kvgamma->ReadLine().value_or("(nothing)");
  const std::string prefix = "kvgamma: KDE Plasma: following KELVO023 through Night Color at ";
  ASSERT_TRUE(said.starts_with(prefix)) << said;
  const unsigned kelvin = static_cast<unsigned>(std::stoul(said.substr(prefix.size())));
  EXPECT_NEAR(kelvin, 4050, 60) << said;
  EXPECT_THAT(said, ::testing::EndsWith(" K (nearest to R 100% G 85% B 65%)"));
  EXPECT_TRUE(temperature(kelvin));
  RunKvctl(env, {"OFF"});
  EXPECT_TRUE(usersBack()) << ReadFileText(kwinrc);
  RunKvctl(env, {"ON", "100", "85", "65"});
  EXPECT_TRUE(temperature(kelvin));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_TRUE(usersBack());

  // Killed while it warms: --reset gives the user's kwinrc back.
  kvgamma = std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma}, env,
                                           ChildErrors::kCollected);
  EXPECT_EQ(kvgamma->ReadLine().value_or("(nothing)"), said);  // night mode is on from the start
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  EXPECT_TRUE(temperature(kelvin));
  kvgamma->Stop(SIGKILL);
  EXPECT_NE(ReadFileText(kwinrc).find("Mode=Constant"), std::string::npos);
  const ProgramResult reset = RunProgram({kKvgamma, "--reset"}, env);
  EXPECT_EQ(reset.exitCode, 0) << reset.err;
  EXPECT_TRUE(usersBack()) << ReadFileText(kwinrc);
}

}  // namespace
