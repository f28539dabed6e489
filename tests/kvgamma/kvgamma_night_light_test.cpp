// kvgamma beside KDE Plasma's Night Color on X when KWin restarts: an Xvfb display that
// kvgamma warms through RandR, and KWin (kwin_wayland --virtual, serving Night Color) on a
// private session bus, killed and started again on the same bus as after a crash or
// `kwin_x11 --replace`.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "tests/support/eventually.h"
#include "tests/support/kwin_session.h"
#include "tests/support/session_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_test.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace kv::test;
using namespace std::chrono_literals;

const std::string kKvgamma = KV_KVGAMMA_PATH;

// KWin on a bus of the test's, as KwinSession runs it (a copy of the binary, whose file
// capability a container may refuse), started again at will.
class RestartableKwin {
 public:
  explicit RestartableKwin(const SessionBus &bus) : bus_(bus) {
    std::filesystem::copy_file(PathOf("kwin_wayland"), binary_ / "kwin_wayland");
    Start();
  }

  // Kills the one that runs, as a crash would, and starts another; waits until it serves
  // Night Color.
  void Start() {
    kwin_.reset();
    kwin_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{binary_ / "kwin_wayland", "--virtual", "--no-lockscreen",
                                 "--socket", "kvgamma-kwin-restart-0"},
        bus_.Env({{"QT_QPA_PLATFORM", "offscreen"}}), ChildErrors::kDiscarded);
    if (!Eventually([&] { return Property("available") == "b true"; }, 30s))
      throw std::runtime_error("kwin_wayland did not serve Night Color");
  }

  std::string Property(const std::string &name) const {
    return bus_.Property("org.kde.KWin", "/ColorCorrect", "org.kde.kwin.ColorCorrect", name);
  }

 private:
  const SessionBus &bus_;
  TempDir binary_;
  std::unique_ptr<ChildProcess> kwin_;
};

TEST(KvgammaKwinRestartTest, NightColorIsInhibitedAgainByTheKwinThatComesBack) {
  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  if (const std::string why = KwinSession::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  XvfbServer server;
  SessionBus bus;
  RestartableKwin kwin(bus);
  TempDir kelvoRuntime;
  const std::vector<std::string> env = bus.Env({{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()},
                                                {"KELVO_LIBPATH", nullptr},
                                                {"DISPLAY", server.display().c_str()}});
  const auto inhibited = [&](bool expected) {
    const std::string value = expected ? "b true" : "b false";
    return Eventually([&] { return kwin.Property("inhibited") == value; }, 5s);
  };
  ChainHolder filter(EnvironmentWith(
      {{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()}, {"KELVO_LIBPATH", nullptr}}));
  RunKvctl(env, {"ON", "100", "85", "65"});
  const auto kvgamma = std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma}, env,
                                                      ChildErrors::kCollected);
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 CRTC");
  EXPECT_TRUE(inhibited(true));
  kwin.Start();
  EXPECT_TRUE(inhibited(true)) << "the KWin that came back";
  // The new inhibition is kvgamma's own to end.
  RunKvctl(env, {"OFF"});
  EXPECT_TRUE(inhibited(false));
  RunKvctl(env, {"ON", "100", "85", "65"});
  EXPECT_TRUE(inhibited(true));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_TRUE(inhibited(false));
  EXPECT_EQ(kvgamma->errors(), "");
}

}  // namespace
