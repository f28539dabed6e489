// kvgamma's one loop, for what every kind of display shares, against a display of the
// test's making: night mode followed at once and in a fade, outputs that come and go, a
// display lost, the end, the originals kept and put back where ramps outlive kvgamma, and
// the rescan for ramps another program set without an event; the desktop's night light
// heard of while the loop sleeps.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "common/counter_words.h"
#include "kvgamma/follow_loop.h"
#include "kvgamma/kvgamma_support.h"
#include "tests/kvgamma/fake_backend.h"
#include "tests/kvgamma/ramp_levels.h"
#include "tests/support/eventually.h"
#include "tests/support/gnome_session.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_server.h"

namespace {

using kv::kvgamma::ConfigWake;
using kv::kvgamma::FollowUntilEnded;
using kv::kvgamma::GammaFollower;
using kv::kvgamma::GammaRamp;
using kv::kvgamma::KeptRamps;
using kv::kvgamma::NightLightGuard;
using kv::kvgamma::WarmedRamp;
using kv::kvgamma::WarmthOf;
using kv::test::Eventually;
using kv::test::FakeBackend;
using kv::test::Levels;
using namespace std::chrono_literals;

// The filter's configuration generation as the test moves it; the wait the loop's wake
// thread calls returns within a millisecond, so that the thread can always be stopped.
std::atomic<ULONG> generation{0};
ULONG WaitForTestConfig(ULONG, LONG timeoutMs) {
  if (timeoutMs != 0) std::this_thread::sleep_for(1ms);
  return generation.load();
}

GammaRamp Calibrated() {
  return Levels(256, [](std::size_t k, std::size_t channel) {
    return static_cast<std::uint16_t>(k * 200 + 50 * channel);
  });
}

class FollowLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.Plug(1, Calibrated());
    ASSERT_GE(end_, 0);
    ASSERT_TRUE(configWake_.Start(&WaitForTestConfig));
  }
  void TearDown() override {
    if (loop_.valid()) {
      End();
      loop_.wait();
    }
    ::close(end_);
  }

  // Night mode as the filter's words would hold it, and the change announced.
  void SetNightMode(ULONG enabled, ULONG r, ULONG g, ULONG b) {
    for (const auto &[word, value] : {std::pair{kv::counter::kCfgEnabled, enabled},
                                      {kv::counter::kCfgR, r},
                                      {kv::counter::kCfgG, g},
                                      {kv::counter::kCfgB, b}})
      std::atomic_ref<ULONG>(counters_[word]).store(value, std::memory_order_relaxed);
    generation.fetch_add(2);
  }

  // Starts the loop as kvgamma does after its first scan.
  void Start(GammaFollower::Originals originals, GammaFollower::Clock::duration fade,
             KeptRamps *kept = nullptr, NightLightGuard *nightLight = nullptr) {
    follower_ = std::make_unique<GammaFollower>(display_, originals, fade, kept);
    follower_->FollowCounters(counters_, GammaFollower::Clock::now());
    ASSERT_EQ(follower_->Rescan().outputs, 1u);
    loop_ = std::async(std::launch::async, [this, nightLight] {
      return FollowUntilEnded(display_, *follower_,
                              {.endFd = end_,
                               .counters = counters_,
                               .configWake = &configWake_,
                               .nightLight = nightLight});
    });
  }

  void End() {
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(end_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  }

  // The loop's exit code, once it has ended by itself.
  int Ended() {
    EXPECT_EQ(loop_.wait_for(5s), std::future_status::ready) << "the loop did not end";
    return loop_.get();
  }

  bool Shows(kv::kvgamma::OutputId output, const GammaRamp &ramp) {
    const std::lock_guard lock(display_.mutex);
    return display_.shown[output] == ramp;
  }

  FakeBackend display_;
  KeptRamps kept_{""};
  std::unique_ptr<GammaFollower> follower_;
  ULONG counters_[kv::counter::kVramSamples] = {};
  int end_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ConfigWake configWake_;
  std::future<int> loop_;
};

TEST_F(FollowLoopTest, AChangeIsFollowedAtOnceAndTheEndPutsTheKeptOriginalBack) {
  Start(GammaFollower::Originals::kAsFound, {}, &kept_);
  const GammaRamp warm = WarmedRamp(Calibrated(), WarmthOf(1, 100, 85, 65));
  SetNightMode(1, 100, 85, 65);
  EXPECT_TRUE(Eventually([&] { return Shows(1, warm); }, 5s));
  {
    const std::lock_guard lock(display_.mutex);
    ASSERT_NE(kept_.OriginalBehind(1, warm), nullptr);  // a later kvgamma would know it
    EXPECT_EQ(*kept_.OriginalBehind(1, warm), Calibrated());
  }
  End();
  EXPECT_EQ(Ended(), kv::kvgamma::kExitOk);
  EXPECT_EQ(display_.shown[1], Calibrated());
  EXPECT_TRUE(kept_.empty());
  EXPECT_TRUE(display_.released);
}

TEST_F(FollowLoopTest, AFadeStepsThroughTheWarmthsAndEndsExactlyOnTheTarget) {
  Start(GammaFollower::Originals::kAsFound, 1000ms);
  int writesBefore = 0;
  {
    const std::lock_guard lock(display_.mutex);
    writesBefore = display_.writes;
  }
  SetNightMode(1, 100, 50, 20);
  const GammaRamp warm = WarmedRamp(Calibrated(), WarmthOf(1, 100, 50, 20));
  EXPECT_TRUE(Eventually([&] { return Shows(1, warm); }, 5s));
  const std::lock_guard lock(display_.mutex);
  EXPECT_GE(display_.writes - writesBefore, 3) << "a fade of 1 s in 40 ms steps";
}

TEST_F(FollowLoopTest, AnOutputThatComesIsWarmedAndOneThatGoesIsForgotten) {
  Start(GammaFollower::Originals::kAsFound, {});
  SetNightMode(1, 100, 85, 65);
  const GammaRamp identity = kv::kvgamma::IdentityRamp(256);
  {
    const std::lock_guard lock(display_.mutex);
    display_.Plug(2, identity);
  }
  display_.Announce();
  EXPECT_TRUE(Eventually([&] { return Shows(2, WarmedRamp(identity, WarmthOf(1, 100, 85, 65))); }));
  int attemptsOnTwo = 0;
  {
    const std::lock_guard lock(display_.mutex);
    display_.sizes.erase(2);
    attemptsOnTwo = display_.attempts[2];
  }
  int roundsBefore = 0;
  {
    const std::lock_guard lock(display_.mutex);
    roundsBefore = display_.readRounds;
  }
  display_.Announce();
  EXPECT_TRUE(Eventually([&] {
    const std::lock_guard lock(display_.mutex);
    return display_.readRounds > roundsBefore;
  }));
  End();
  EXPECT_EQ(Ended(), kv::kvgamma::kExitOk);
  EXPECT_EQ(display_.attempts[2], attemptsOnTwo) << "the original went back to a gone output";
  EXPECT_EQ(display_.shown[1], Calibrated());
}

TEST_F(FollowLoopTest, ALostDisplayEndsItWithCodeThreeAndWritesNothingMore) {
  Start(GammaFollower::Originals::kAsFound, {});
  int writesBefore = 0;
  ::testing::internal::CaptureStderr();
  {
    const std::lock_guard lock(display_.mutex);
    display_.lostNow = true;
    writesBefore = display_.writes;
  }
  display_.Announce();
  const int exitCode = Ended();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "kvgamma: lost the connection to the fake display\n");
  EXPECT_EQ(exitCode, kv::kvgamma::kExitDisplay);
  EXPECT_EQ(display_.writes, writesBefore);
  EXPECT_FALSE(display_.released) << "nothing is put back on a display that is gone";
}

TEST_F(FollowLoopTest, WhereRampsDieWithKvgammaTheEndReleasesWithoutWritingOriginals) {
  display_.kind = {.readsRamps = false, .rampsOutliveProgram = false, .rescanEvery = {}};
  Start(GammaFollower::Originals::kIdentity, {});
  SetNightMode(1, 100, 85, 65);
  const GammaRamp warm = WarmedRamp(kv::kvgamma::IdentityRamp(256), WarmthOf(1, 100, 85, 65));
  EXPECT_TRUE(Eventually([&] { return Shows(1, warm); }));
  End();
  EXPECT_EQ(Ended(), kv::kvgamma::kExitOk);
  EXPECT_EQ(display_.shown[1], warm) << "the display, not kvgamma, puts its own ramp back";
  EXPECT_TRUE(display_.released);
}

// Another program's ramp, set without any event: taken as the new original at the next
// rescan, and warmed.
TEST_F(FollowLoopTest, TheRescanTakesAnotherProgramsRampAsTheOriginal) {
  display_.kind.rescanEvery = 100ms;
  Start(GammaFollower::Originals::kAsFound, {});
  SetNightMode(1, 100, 85, 65);
  EXPECT_TRUE(
      Eventually([&] { return Shows(1, WarmedRamp(Calibrated(), WarmthOf(1, 100, 85, 65))); }));
  const GammaRamp theirs = kv::kvgamma::IdentityRamp(256);
  {
    const std::lock_guard lock(display_.mutex);
    display_.shown[1] = theirs;
  }
  EXPECT_TRUE(Eventually([&] { return Shows(1, WarmedRamp(theirs, WarmthOf(1, 100, 85, 65))); }));
}

// A backend's own deadline (a write to try again, a read-back) wakes the loop for one pass
// at that time; without one the idle loop keeps no timer.
TEST_F(FollowLoopTest, TheBackendsDeadlineAloneWakesTheLoopAndNoneKeepsNoTimer) {
  Start(GammaFollower::Originals::kAsFound, {});
  SetNightMode(1, 100, 85, 65);
  EXPECT_TRUE(
      Eventually([&] { return Shows(1, WarmedRamp(Calibrated(), WarmthOf(1, 100, 85, 65))); }));
  {
    const std::lock_guard lock(display_.mutex);
    display_.due = GammaFollower::Clock::now() + 200ms;
  }
  display_.Announce();  // the loop takes up the deadline on its next pass
  EXPECT_TRUE(Eventually([&] {
    const std::lock_guard lock(display_.mutex);
    return display_.deadlinesServed == 1;
  }));
  const auto passes = [&] {
    const std::lock_guard lock(display_.mutex);
    return display_.passes;
  };
  const int idle = passes();
  std::this_thread::sleep_for(300ms);  // nothing to wait for: no pass is to come
  EXPECT_EQ(passes(), idle);
}

// GNOME's night light daemon starting while the loop sleeps with nothing else to wake it
// (no rescans, night mode unchanged): its coming alone wakes the loop, which keeps it off.
TEST_F(FollowLoopTest, TheNightLightsDaemonAloneWakesTheLoop) {
  if (!kv::test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  if (const std::string why = kv::test::GnomeSession::NightLightUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  kv::test::XvfbServer server;
  kv::test::GnomeSession gnome(kv::test::GnomeSession::NightLight{server.display(), 3500, false});
  TempDir runtime;
  const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", gnome.busAddress().c_str());
  const ScopedEnv runtimeDir("KELVO_RUNTIME_DIR", runtime.path().c_str());
  NightLightGuard nightLight;
  SetNightMode(1, 100, 85, 65);
  Start(GammaFollower::Originals::kAsFound, {}, nullptr, &nightLight);
  EXPECT_TRUE(
      Eventually([&] { return Shows(1, WarmedRamp(Calibrated(), WarmthOf(1, 100, 85, 65))); }));
  gnome.StartNightLight();
  EXPECT_TRUE(Eventually(
      [&] { return gnome.NightLightProperty("DisabledUntilTomorrow") == "b true"; }, 5s));
  End();
  EXPECT_EQ(Ended(), kv::kvgamma::kExitOk);
}

}  // namespace
