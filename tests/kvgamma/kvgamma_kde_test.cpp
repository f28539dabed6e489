// kvgamma beside KDE Plasma's Night Color on X: KWin (kwin_wayland --virtual) on a private
// session bus and an Xvfb display that kvgamma warms through RandR. Night Color is
// inhibited while kvgamma warms, and no longer once night mode is off or kvgamma is gone,
// killed or not.
#include <gmock/gmock.h>
#include <signal.h>

#include "tests/kvgamma/table_ramps.h"
#include "tests/support/eventually.h"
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
  const auto kvctl = [&](const std::vector<std::string> &args) {
    std::vector<std::string> argv{kKvctl, "KELVO023"};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(RunProgram(argv, env).exitCode, 0);
  };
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
  kvctl({"ON", "100", "85", "65"});
  EXPECT_TRUE(inhibited(true));
  EXPECT_TRUE(Eventually([&] { return probe->Read(crtc).green.back() == 55512; }));
  kvctl({"OFF"});
  EXPECT_TRUE(inhibited(false));
  kvctl({"ON", "100", "85", "65"});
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

}  // namespace
