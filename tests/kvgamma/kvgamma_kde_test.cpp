// kvgamma and KDE Plasma's Night Color: KWin (kwin_wayland --virtual) on a private session
// bus. On X (an Xvfb display that kvgamma warms through RandR) Night Color is inhibited
// while kvgamma warms, and no longer once night mode is off or kvgamma is gone, killed or
// not. On Wayland kvgamma drives Night Color through the user's kwinrc, and whatever
// happens (a kill, a reboot, a busy lock, the user's own changes, a linked or read-only
// kwinrc) the user gets back exactly their own settings.
#include <gmock/gmock.h>
#include <signal.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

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
  const std::vector<std::string> env = kwin.Env({{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()},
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

// KDE Plasma on Wayland, with the user's own [NightColor] in their kwinrc.
class KvgammaKdeWaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = KwinSession::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    kwin_ = std::make_unique<KwinSession>();
    // KWin writes its own groups when it starts, the tiling last; the user's come after
    // them, so that KWin's own save does not rewrite the user's file under the test.
    ASSERT_TRUE(
        Eventually([&] { return ReadFileText(kwinrc_()).find("[Tiling]") != std::string::npos; }));
    WriteFileText(kwinrc_(), ReadFileText(kwinrc_()) + kUsersGroups);
    filter_ = std::make_unique<ChainHolder>(EnvironmentWith(
        {{"KELVO_RUNTIME_DIR", runtime_->path().c_str()}, {"KELVO_LIBPATH", nullptr}}));
  }

  static constexpr char kUsersGroups[] =
      "\n# the user's own\n[Windows]\nBorderlessMaximizedWindows=true\n\n"
      "[NightColor]\nActive=false\nNightTemperature=3000\n\n[Plugins]\nblurEnabled=false\n";

  std::string kwinrc_() const { return kwin_->kwinrc(); }
  std::vector<std::string> Env() const {
    return kwin_->Env({{"KELVO_RUNTIME_DIR", runtime_->path().c_str()},
                       {"KELVO_LIBPATH", nullptr},
                       {"WAYLAND_DISPLAY", kwin_->socket().c_str()}});
  }
  std::unique_ptr<ChildProcess> StartKvgamma() const {
    return std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma}, Env(),
                                          ChildErrors::kCollected);
  }
  // Where KWin's Night Color heads (it takes a new temperature as its target at once, and
  // keeps it there also while it does not run).
  bool KwinHeadsFor(unsigned kelvin, std::chrono::milliseconds within = 5s) const {
    return Eventually(
        [&] {
          const bool running = kwin_->NightColorProperty("running") == "b true";
          return (running ? kwin_->NightColorProperty("targetTemperature") : "u 6500") ==
                 "u " + std::to_string(kelvin);
        },
        within);
  }
  // The user's [NightColor] as they set it, whatever else KWin's own saves changed.
  bool UsersNightColor(const std::string &text, const std::string &temperature = "3000") const {
    return text.find("[NightColor]\nActive=false\nNightTemperature=" + temperature + "\n") !=
               std::string::npos &&
           text.find("Mode=") == std::string::npos;
  }
  bool UsersNightColorBack(const std::string &temperature = "3000") const {
    return Eventually([&] { return UsersNightColor(ReadFileText(kwinrc_()), temperature); });
  }
  // --reset gives all three of the user's keys back, and says so.
  void ExpectResetGivesEveryKeyBack() const {
    const ProgramResult reset = RunProgram({kKvgamma, "--reset"}, Env());
    EXPECT_EQ(reset.exitCode, 0) << reset.err;
    EXPECT_EQ(reset.out,
              "kvgamma: gave back Active, Mode and NightTemperature of kwinrc's "
              "[NightColor]\n");
    EXPECT_TRUE(UsersNightColorBack()) << ReadFileText(kwinrc_());
  }
  // KConfig's lock as another program holds it (this test's own process runs).
  void HoldLock(const std::string &file) const {
    WriteFileText(file + ".lock", std::to_string(::getpid()) + "\nsystemsettings\nhost\n");
  }

  static constexpr unsigned kKelvin = 4033;  // nearest to 100 % 85 % 65 %
  static constexpr char kFollowing[] =
      "kvgamma: KDE Plasma: following KELVO023 through Night Color at 4033 K (nearest to R "
      "100% G 85% B 65%)";

  std::unique_ptr<KwinSession> kwin_;
  std::unique_ptr<TempDir> runtime_ = std::make_unique<TempDir>();
  std::unique_ptr<ChainHolder> filter_;
};

// Night Color driven at the temperature nearest to night mode, and the user's own keys
// given back at OFF, at the end, and by --reset after SIGKILL.
TEST_F(KvgammaKdeWaylandTest, NightColorFollowsNightModeAndTheUsersKwinrcComesBack) {
  const std::string users = ReadFileText(kwinrc_());
  const auto usersBack = [&] {
    return Eventually([&] {
      const std::string text = ReadFileText(kwinrc_());
      return UsersNightColor(text) &&
             text.find("BorderlessMaximizedWindows=true") != std::string::npos &&
             text.find("blurEnabled=false") != std::string::npos;
    });
  };
  auto kvgamma = StartKvgamma();
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  const std::string said = kvgamma->ReadLine().value_or("(nothing)");
  EXPECT_EQ(said, kFollowing);
  EXPECT_TRUE(
      Eventually([&] { return kwin_->NightColorProperty("currentTemperature") == "u 4033"; }, 5s));
  RunKvctl(Env(), {"OFF"});
  EXPECT_TRUE(usersBack()) << ReadFileText(kwinrc_());
  EXPECT_TRUE(KwinHeadsFor(6500));
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  EXPECT_TRUE(KwinHeadsFor(kKelvin));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_TRUE(usersBack());
  EXPECT_EQ(kvgamma->errors(), "");

  // Killed while it warms: --reset gives the user's keys back and says so.
  kvgamma = StartKvgamma();
  EXPECT_EQ(kvgamma->ReadLine().value_or("(nothing)"), said);  // night mode is on from the start
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  kvgamma->Stop(SIGKILL);
  EXPECT_NE(ReadFileText(kwinrc_()).find("Mode=Constant"), std::string::npos);
  const ProgramResult reset = RunProgram({kKvgamma, "--reset"}, Env());
  EXPECT_EQ(reset.exitCode, 0) << reset.err;
  EXPECT_EQ(reset.out,
            "kvgamma: gave back Active, Mode and NightTemperature of kwinrc's "
            "[NightColor]\n");
  EXPECT_TRUE(usersBack()) << ReadFileText(kwinrc_());
}

// Killed, and the runtime directory emptied by a reboot before any --reset: the record of
// the user's values lives on, and --reset in the next session gives them back.
TEST_F(KvgammaKdeWaylandTest, AfterAKillAndARebootResetGivesTheUsersNightColorBack) {
  auto kvgamma = StartKvgamma();
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  ASSERT_TRUE(KwinHeadsFor(kKelvin));
  kvgamma->Stop(SIGKILL);
  filter_.reset();
  runtime_ = std::make_unique<TempDir>();  // the next session's, empty

  ExpectResetGivesEveryKeyBack();
  EXPECT_TRUE(KwinHeadsFor(6500));
  // Nothing is claimed twice.
  const ProgramResult again = RunProgram({kKvgamma, "--reset"}, Env());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, "kvgamma: nothing in kwinrc was kvgamma's to give back\n");
}

// A kvgamma of the earlier release, which kept the user's keys in the runtime directory,
// killed while it warmed and upgraded within the session: --reset still gives them back.
TEST_F(KvgammaKdeWaylandTest, WhatAKilledKvgammaOfTheEarlierReleaseKeptIsGivenBack) {
  std::string text = ReadFileText(kwinrc_());
  text.replace(text.find("Active=false\nNightTemperature=3000"), 34,
               "Active=true\nMode=Constant\nNightTemperature=4033");
  WriteFileText(kwinrc_(), text);
  const std::string old = *runtime_ / "kvgamma-kde-kwinrc.kept";
  WriteFileText(old, "kvgamma-kwinrc 1\npresent false\nabsent\npresent 3000\npresent\n" +
                         ReadFileText(kwinrc_()));
  ExpectResetGivesEveryKeyBack();
  EXPECT_FALSE(std::filesystem::exists(old));
}

// What the user changes while kvgamma is gone, or while the give-back waits for a busy
// lock, stays theirs: only kvgamma's own values go back.
TEST_F(KvgammaKdeWaylandTest, GivingBackNeverUndoesTheUsersChangesMadeMeanwhile) {
  auto kvgamma = StartKvgamma();
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  ASSERT_TRUE(KwinHeadsFor(kKelvin));
  kvgamma->Stop(SIGKILL);
  // System Settings, while night mode warms: a warmer temperature and a new setting.
  std::string text = ReadFileText(kwinrc_());
  text.replace(text.find("NightTemperature=4033"), 21, "NightTemperature=2800");
  WriteFileText(kwinrc_(), text + "\n[Effect-overview]\nBorderActivate=9\n");

  kvgamma = StartKvgamma();  // night mode is still on
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), kFollowing);
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  RunKvctl(Env(), {"OFF"});
  EXPECT_TRUE(UsersNightColorBack("2800")) << ReadFileText(kwinrc_());
  EXPECT_NE(ReadFileText(kwinrc_()).find("BorderActivate=9"), std::string::npos);

  // The give-back meets a busy lock, and the user changes kwinrc before it is done.
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  ASSERT_TRUE(KwinHeadsFor(kKelvin));
  HoldLock(kwinrc_());
  RunKvctl(Env(), {"OFF"});
  std::this_thread::sleep_for(1s);
  WriteFileText(kwinrc_(), ReadFileText(kwinrc_()) + "\n[Xwayland]\nScale=2\n");
  std::filesystem::remove(kwinrc_() + ".lock");
  EXPECT_TRUE(UsersNightColorBack("2800")) << ReadFileText(kwinrc_());
  EXPECT_TRUE(KwinHeadsFor(6500));
  const std::string after = ReadFileText(kwinrc_());
  EXPECT_NE(after.find("BorderActivate=9"), std::string::npos) << after;
  EXPECT_NE(after.find("Scale=2"), std::string::npos) << after;
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_THAT(kvgamma->errors(),
              ::testing::MatchesRegex("kvgamma: cannot set KDE Plasma's Night Color in kwinrc: "
                                      ".*kwinrc.lock is held by another program \\(pid [0-9]+\\); "
                                      "tried again every 2 s\n"));
}

// A lock held at the end and in --reset: waited for a while, since nothing tries again
// later, then said once as left in kwinrc; the next --reset gives it back.
TEST_F(KvgammaKdeWaylandTest, ABusyKwinrcAtTheEndIsLeftForTheNextKvgammaOrReset) {
  auto kvgamma = StartKvgamma();
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), kFollowing);
  HoldLock(kwinrc_());
  const std::string leftInKwinrc =
      "kvgamma: cannot give back KDE Plasma's Night Color in kwinrc: .*kwinrc.lock is held by "
      "another program \\(pid [0-9]+\\): left in kwinrc; the next kvgamma or kvgamma --reset "
      "gives it back\n";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2s) << "the lock is waited for longer";
  EXPECT_THAT(kvgamma->errors(), ::testing::MatchesRegex(leftInKwinrc));
  EXPECT_NE(ReadFileText(kwinrc_()).find("Mode=Constant"), std::string::npos);

  const ProgramResult busy = RunProgram({kKvgamma, "--reset"}, Env());
  EXPECT_EQ(busy.exitCode, 4);
  EXPECT_THAT(busy.err, ::testing::MatchesRegex(leftInKwinrc));
  EXPECT_EQ(busy.out, "");
  std::filesystem::remove(kwinrc_() + ".lock");
  ExpectResetGivesEveryKeyBack();
}

// A fade reaches kwinrc once a second at most (each write is two replaces flushed to
// disk), and its last temperature always.
TEST_F(KvgammaKdeWaylandTest, AFadeWritesKwinrcOnceASecondAtMostAndEndsOnItsTarget) {
  auto kvgamma = std::make_unique<ChildProcess>(std::vector<std::string>{kKvgamma, "--fade", "3"},
                                                Env(), ChildErrors::kCollected);
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  const auto inode = [&] {
    struct stat status {};
    return ::stat(kwinrc_().c_str(), &status) == 0 ? status.st_ino : 0;
  };
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  // Every replace makes a new inode; looked at far more often than a fade's steps come.
  int writes = 0;
  const auto end = std::chrono::steady_clock::now() + 4s;
  for (ino_t last = inode(); std::chrono::steady_clock::now() < end;) {
    if (const ino_t now = inode(); now != last) {
      ++writes;
      last = now;
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_LE(writes, 6) << "75 steps in 3 s";
  EXPECT_TRUE(KwinHeadsFor(kKelvin));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_TRUE(UsersNightColorBack()) << ReadFileText(kwinrc_());
}

// A dotfile manager's link stays a link: kvgamma writes, and gives back, through it.
TEST_F(KvgammaKdeWaylandTest, KwinrcLinkedIntoTheUsersRepositoryStaysALink) {
  const std::string repository = kwin_->bus().home() / "dotfiles";
  std::filesystem::create_directory(repository);
  ::chmod(repository.c_str(), 0755);
  const std::string file = repository + "/kwinrc";
  std::filesystem::rename(kwinrc_(), file);
  std::filesystem::create_symlink(file, kwinrc_());

  auto kvgamma = StartKvgamma();
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  EXPECT_EQ(kvgamma->ReadLine().value_or("(nothing)"), kFollowing);
  EXPECT_TRUE(KwinHeadsFor(kKelvin));
  EXPECT_TRUE(std::filesystem::is_symlink(kwinrc_()));
  EXPECT_NE(ReadFileText(file).find("Mode=Constant"), std::string::npos);
  RunKvctl(Env(), {"OFF"});
  EXPECT_TRUE(UsersNightColorBack()) << ReadFileText(file);
  EXPECT_TRUE(KwinHeadsFor(6500));
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(kwinrc_()));
  EXPECT_EQ(std::filesystem::read_symlink(kwinrc_()), file);
  EXPECT_EQ(kvgamma->errors(), "");
}

// A write that cannot be done now is said once and tried again: a lock held for longer
// than a moment as night mode goes on, in a kwinrc far beyond 64 KiB.
TEST_F(KvgammaKdeWaylandTest, AWriteThatMustWaitIsSaidOnceAndDoneLater) {
  // A value, not a comment: KWin's own saves keep values.
  WriteFileText(kwinrc_(), ReadFileText(kwinrc_()) + "\n[Script-kelvo-test]\nHistory=" +
                               std::string(100 * 1024, 'x') + "\n");
  auto kvgamma = StartKvgamma();
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  HoldLock(kwinrc_());
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  EXPECT_FALSE(KwinHeadsFor(kKelvin, 3s));
  std::filesystem::remove(kwinrc_() + ".lock");
  EXPECT_EQ(kvgamma->ReadLine().value_or("(nothing)"), kFollowing);
  EXPECT_TRUE(KwinHeadsFor(kKelvin));
  RunKvctl(Env(), {"OFF"});
  EXPECT_TRUE(UsersNightColorBack()) << ReadFileText(kwinrc_()).substr(0, 600);
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_THAT(kvgamma->errors(),
              ::testing::MatchesRegex("kvgamma: cannot set KDE Plasma's Night Color in kwinrc: "
                                      ".*kwinrc.lock is held by another program \\(pid [0-9]+\\); "
                                      "tried again every 2 s\n"));
  EXPECT_NE(ReadFileText(kwinrc_()).find(std::string(100 * 1024, 'x')), std::string::npos);
}

// A KWin that stops answering holds kvgamma up for a moment only, at its start and while
// it follows, and its end still gives the user's kwinrc back.
TEST_F(KvgammaKdeWaylandTest, AKwinThatStopsAnsweringHoldsKvgammaUpOnlyAMoment) {
  auto kvgamma = StartKvgamma();
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), kFollowing);
  kwin_->Hang(true);
  RunKvctl(Env(), {"ON", "100", "80", "55"});  // read back from a KWin that does not answer
  // Past the write (within a second of the last one) and the 3 s KWin is given to follow:
  // KWin, not the user's kwinrc, is named.
  std::this_thread::sleep_for(5s);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_TRUE(UsersNightColor(ReadFileText(kwinrc_()))) << ReadFileText(kwinrc_());
  EXPECT_THAT(kvgamma->errors(),
              ::testing::MatchesRegex("kvgamma: KWin does not answer on the session bus: whether "
                                      "its Night Color follows the [0-9]+ K set in kwinrc is not "
                                      "known\n"));

  start = std::chrono::steady_clock::now();
  const ProgramResult reset = RunProgram({kKvgamma, "--backend", "kde", "--reset"}, Env());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(reset.exitCode, 4) << reset.err;
  kwin_->Hang(false);
}

// Where KWin does not take what kvgamma writes, kvgamma says so instead of claiming to
// follow; a kwinrc the user made read-only is left alone, with one line.
struct IgnoredCase {
  const char *name;
  const char *from, *to;  // the user's kwinrc, changed so
  mode_t mode;
  const char *said;
  const char *usersNightColor;  // as the user set it, and as it stays
};

class KvgammaKdeIgnoredTest : public KvgammaKdeWaylandTest,
                              public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(KvgammaKdeIgnoredTest, KvgammaSaysSoOnceAndNeverClaimsToFollow) {
  const IgnoredCase &c = GetParam();
  std::string text = ReadFileText(kwinrc_());
  text.replace(text.find(c.from), std::strlen(c.from), c.to);
  WriteFileText(kwinrc_(), text);
  ::chmod(kwinrc_().c_str(), c.mode);
  auto kvgamma = StartKvgamma();
  ASSERT_EQ(kvgamma->ReadLine().value_or("(nothing)"), "kvgamma: following KELVO023 on 1 output");
  RunKvctl(Env(), {"ON", "100", "85", "65"});
  EXPECT_EQ(kvgamma->ReadLine(5500ms).value_or("(nothing)"), "(nothing)");
  EXPECT_TRUE(KwinHeadsFor(6500));
  RunKvctl(Env(), {"OFF"});
  EXPECT_EQ(kvgamma->Stop(SIGTERM), 0);
  EXPECT_THAT(kvgamma->errors(), ::testing::EndsWith(c.said));
  EXPECT_EQ(std::count(kvgamma->errors().begin(), kvgamma->errors().end(), '\n'), 1)
      << kvgamma->errors();
  const std::string after = ReadFileText(kwinrc_());
  EXPECT_NE(after.find(c.usersNightColor), std::string::npos) << after;
  EXPECT_EQ(after.find("Mode="), std::string::npos) << after;
}

constexpr char kKwinIgnores[] =
    "kvgamma: KWin's Night Color stays at 6500 K, not the 4033 K set in kwinrc: kwinrc holds a "
    "later [NightColor] group or a locked ([$i]) key that KWin reads instead\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, KvgammaKdeIgnoredTest, ::testing::Values(
    IgnoredCase{"LaterGroup", "[Plugins]", "[NightColor]\nActive=false\n\n[Plugins]", 0600,
                kKwinIgnores, "[NightColor]\nActive=false\nNightTemperature=3000\n"},
    IgnoredCase{"LockedKey", "Active=false", "Active[$i]=false", 0600, kKwinIgnores,
                "[NightColor]\nActive[$i]=false\nNightTemperature=3000\n"},
    IgnoredCase{"ReadOnly", "", "", 0444,
                "is read-only (mode 0444); left as it is; looked at again every 2 s\n",
                "[NightColor]\nActive=false\nNightTemperature=3000\n"}),
    [](const auto &test) { return std::string(test.param.name); });
// clang-format on

}  // namespace
