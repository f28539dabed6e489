// The ramps kvgamma writes, against a display of our own making: what the filter's tables
// say, CRTCs that have no ramp, appear or change under the follower, and fades.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "filter/colour_tables.h"
#include "tests/kvgamma/fake_backend.h"
#include "tests/support/file_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/kvgamma/ramp_levels.h"
#include "kvgamma/gamma_follower.h"

namespace {

using kv::kvgamma::GammaFollower;
using kv::kvgamma::GammaRamp;
using kv::kvgamma::KeptRamps;
using kv::kvgamma::OutputId;
using kv::kvgamma::Warmth;
using kv::test::FakeBackend;
using kv::test::Levels;
using namespace std::chrono_literals;

// 256 entries, a calibration of its own per channel.
GammaRamp Calibrated() {
  return Levels(256, [](std::size_t k, std::size_t channel) {
    return static_cast<std::uint16_t>(k * k + 100 * channel);
  });
}

GammaRamp Zeros(std::size_t size) {
  return Levels(size, [](std::size_t, std::size_t) -> std::uint16_t { return 0; });
}

// original[floor(k x pct / 100)] per channel, written out independently of the code.
GammaRamp Composed(const GammaRamp &original, ULONG r, ULONG g, ULONG b) {
  GammaRamp ramp = original;
  for (std::size_t k = 0; k < original.size(); ++k) {
    ramp.red[k] = original.red[k * r / 100];
    ramp.green[k] = original.green[k * g / 100];
    ramp.blue[k] = original.blue[k * b / 100];
  }
  return ramp;
}

TEST(RampWarmingTest, A256EntryIdentityWarmsToTheFiltersTablesForEveryPercentage) {
  const GammaRamp identity = kv::kvgamma::IdentityRamp(256);
  for (std::size_t k = 0; k < 256; ++k) ASSERT_EQ(identity.red[k], k * 257);
  for (ULONG pct = 1; pct <= 100; ++pct) {
    const GammaRamp warmed =
        kv::kvgamma::WarmedRamp(identity, kv::kvgamma::WarmthOf(1, pct, pct, pct));
    for (ULONG k = 0; k < 256; ++k)
      ASSERT_EQ(warmed.green[k], kv::ForwardTableEntry(k, pct) * 257u)
          << "pct " << pct << " k " << k;
  }
}

TEST(RampWarmingTest, LargerRampsScaleTheIndexAndPercentagesAreClampedAsTheFilterDoes) {
  const GammaRamp identity = kv::kvgamma::IdentityRamp(1024);
  EXPECT_EQ(identity.red[1023], 65535);
  EXPECT_EQ(kv::kvgamma::WarmedRamp(identity, kv::kvgamma::WarmthOf(1, 90, 0, 250)),
            Composed(identity, 90, 1, 100));
  EXPECT_EQ(kv::kvgamma::WarmthOf(0, 50, 50, 50), Warmth{});  // off leaves every channel
}

class GammaFollowerTest : public ::testing::Test {
 protected:
  GammaFollower::Clock::time_point At(std::chrono::milliseconds offset) const {
    return start_ + offset;
  }

  FakeBackend display_;
  const GammaFollower::Clock::time_point start_{};
};

TEST_F(GammaFollowerTest, CrtcsWithoutARampAreReportedOnceAndLeftAlone) {
  display_.sizes = {{7, 0}, {8, 0}};
  GammaFollower follower(display_, GammaFollower::Originals::kAsFound, 0s);
  GammaFollower::Scan scan = follower.Rescan();
  EXPECT_EQ(scan.outputs, 0u);  // what makes kvgamma end with code 4
  EXPECT_EQ(scan.withoutGamma, (std::vector<OutputId>{7, 8}));
  display_.Plug(9, Calibrated());
  scan = follower.Rescan();
  EXPECT_EQ(scan.outputs, 1u);
  EXPECT_TRUE(scan.withoutGamma.empty());
  EXPECT_FALSE(display_.shown.contains(7));
}

TEST_F(GammaFollowerTest, CrtcsThatAppearOrChangeAreSavedAndWarmedAndTheOthersKeepTheirOriginals) {
  display_.Plug(1, Calibrated());
  GammaFollower follower(display_, GammaFollower::Originals::kAsFound, 0s);
  follower.Rescan();
  follower.Follow(kv::kvgamma::WarmthOf(1, 100, 85, 65), At(0ms));
  EXPECT_EQ(display_.shown[1], Composed(Calibrated(), 100, 85, 65));

  // A monitor that appears with a ramp nobody set, and one whose ramp someone replaced.
  display_.Plug(2, Zeros(256));
  const GammaRamp replaced = Composed(Calibrated(), 50, 60, 70);
  display_.shown[1] = replaced;
  follower.Rescan();
  EXPECT_EQ(display_.shown[2], Composed(kv::kvgamma::IdentityRamp(256), 100, 85, 65));
  EXPECT_EQ(display_.shown[1], Composed(replaced, 100, 85, 65));

  // A scan that finds the ramps as it wrote them takes none of them for an original.
  follower.Rescan();
  follower.Restore();
  EXPECT_EQ(display_.shown[1], replaced);
  EXPECT_EQ(display_.shown[2], kv::kvgamma::IdentityRamp(256));
}

TEST_F(GammaFollowerTest, OnceStartsFromIdentitySoItNeverCompounds) {
  display_.Plug(1, Composed(Calibrated(), 50, 50, 50));
  for (int run = 0; run < 2; ++run) {
    GammaFollower follower(display_, GammaFollower::Originals::kIdentity, 0s);
    follower.Rescan();
    follower.Follow(kv::kvgamma::WarmthOf(1, 100, 85, 65), At(0ms));
    EXPECT_EQ(display_.shown[1], Composed(kv::kvgamma::IdentityRamp(256), 100, 85, 65)) << run;
  }
}

TEST_F(GammaFollowerTest, AFadeIsLinearInThePercentagesEndsExactAndTurnsRoundWhereItStands) {
  display_.Plug(1, kv::kvgamma::IdentityRamp(256));
  GammaFollower follower(display_, GammaFollower::Originals::kAsFound, 1000ms);
  follower.Rescan();
  const Warmth warm = kv::kvgamma::WarmthOf(1, 100, 50, 20);

  follower.Follow(warm, At(0ms));
  follower.Step(At(0ms));
  EXPECT_EQ(display_.shown[1], kv::kvgamma::IdentityRamp(256));  // nothing moved yet
  follower.Step(At(250ms));
  EXPECT_EQ(follower.position(), (Warmth{10000, 8750, 8000}));
  EXPECT_EQ(display_.shown[1],
            kv::kvgamma::WarmedRamp(kv::kvgamma::IdentityRamp(256), follower.position()));
  follower.Step(At(1000ms));
  EXPECT_FALSE(follower.fading());
  EXPECT_EQ(display_.shown[1], Composed(kv::kvgamma::IdentityRamp(256), 100, 50, 20));

  // Off, then on again half-way: the way back starts where the ramps stood.
  follower.Follow(Warmth{}, At(2000ms));
  follower.Step(At(2500ms));
  EXPECT_EQ(follower.position(), (Warmth{10000, 7500, 6000}));
  follower.Follow(warm, At(2500ms));
  follower.Step(At(2750ms));
  EXPECT_EQ(follower.position(), (Warmth{10000, 6875, 5000}));
  follower.Step(At(3600ms));
  EXPECT_EQ(display_.shown[1], Composed(kv::kvgamma::IdentityRamp(256), 100, 50, 20));
  follower.Restore();
  EXPECT_EQ(display_.shown[1], kv::kvgamma::IdentityRamp(256));
}

// A kvgamma killed while it writes a ramp, before or after the write reached the server:
// the next one finds the CRTC showing one of the ramps kept as its own and warms the
// kept original.
TEST_F(GammaFollowerTest, TheNextFollowerWarmsTheKeptOriginalWhereverTheLastOneDied) {
  for (const bool diedAfterWriting : {false, true}) {
    SCOPED_TRACE(diedAfterWriting ? "died after writing" : "died before writing");
    display_.sizes.clear();
    display_.shown.clear();
    display_.Plug(1, Calibrated());
    KeptRamps kept(""), keptWhenKilled("");
    {
      GammaFollower first(display_, GammaFollower::Originals::kAsFound, 0s, &kept);
      first.Rescan();
      first.Follow(kv::kvgamma::WarmthOf(1, 100, 85, 65), At(0ms));
      display_.beforeWrite = [&] { keptWhenKilled = kept; };
      display_.refuseWrites = !diedAfterWriting;
      first.Follow(kv::kvgamma::WarmthOf(1, 50, 50, 50), At(1ms));
      display_.beforeWrite = nullptr;
      display_.refuseWrites = false;
    }  // gone without Restore
    GammaFollower next(display_, GammaFollower::Originals::kAsFound, 0s, &keptWhenKilled);
    next.Follow(kv::kvgamma::WarmthOf(1, 100, 85, 65), At(2ms));
    next.Rescan();
    EXPECT_EQ(display_.shown[1], Composed(Calibrated(), 100, 85, 65));
    next.Follow(Warmth{}, At(3ms));
    EXPECT_EQ(display_.shown[1], Calibrated());
    next.Restore();
    EXPECT_TRUE(keptWhenKilled.empty());
  }
}

TEST_F(GammaFollowerTest, OnlyTheCrtcsOfTheNamedOutputsFollow) {
  display_.Plug(1, Calibrated());
  display_.Plug(2, Calibrated());
  display_.Plug(3, Calibrated());
  display_.names = {{1, {"HDMI-1"}}, {2, {"DP-1", "DP-2"}}, {3, {}}};
  GammaFollower follower(display_, GammaFollower::Originals::kAsFound, 0s, nullptr, {"DP-2"});
  EXPECT_EQ(follower.Rescan().outputs, 1u);
  follower.Follow(kv::kvgamma::WarmthOf(1, 100, 85, 65), At(0ms));
  EXPECT_EQ(display_.shown[1], Calibrated());
  EXPECT_EQ(display_.shown[2], Composed(Calibrated(), 100, 85, 65));
  EXPECT_EQ(display_.shown[3], Calibrated());
}

// A program saves the warm ramp, sets its own for a while and puts the saved one back, as
// games do: the saved ramp is kvgamma's, so the original it was made from comes back.
TEST_F(GammaFollowerTest, ARampOfItsOwnPutBackIsNeverTakenForAnOriginal) {
  display_.Plug(1, Calibrated());
  GammaFollower follower(display_, GammaFollower::Originals::kAsFound, 0s);
  follower.Rescan();
  follower.Follow(kv::kvgamma::WarmthOf(1, 100, 85, 65), At(0ms));
  const GammaRamp saved = display_.shown[1];
  const GammaRamp theirs = kv::kvgamma::IdentityRamp(256);
  display_.shown[1] = theirs;
  follower.Rescan();
  EXPECT_EQ(display_.shown[1], Composed(theirs, 100, 85, 65));
  display_.shown[1] = saved;
  follower.Rescan();
  EXPECT_EQ(display_.shown[1], Composed(Calibrated(), 100, 85, 65)) << "warmed twice";
  follower.Follow(Warmth{}, At(1ms));
  EXPECT_EQ(display_.shown[1], Calibrated());
  follower.Follow(kv::kvgamma::WarmthOf(1, 100, 85, 65), At(2ms));
  follower.Restore();
  EXPECT_EQ(display_.shown[1], Calibrated()) << "a ramp of kvgamma's making left behind";
  EXPECT_TRUE(follower.TakeNotes().setByAnother.empty()) << "one ramp of another program";
}

// Another night light that keeps setting its own ramps: each is warmed once, never
// kvgamma's own, and it is noted once.
TEST_F(GammaFollowerTest, AProgramThatKeepsSettingRampsHasEachWarmedOnceAndIsNotedOnce) {
  display_.Plug(1, kv::kvgamma::IdentityRamp(256));
  GammaFollower follower(display_, GammaFollower::Originals::kAsFound, 0s);
  follower.Rescan();
  follower.Follow(kv::kvgamma::WarmthOf(1, 100, 85, 65), At(0ms));
  const GammaRamp peer = Composed(kv::kvgamma::IdentityRamp(256), 100, 90, 80);
  std::vector<OutputId> noted;
  for (int round = 0; round < 4; ++round) {
    display_.shown[1] = peer;
    follower.Rescan();
    EXPECT_EQ(display_.shown[1], Composed(peer, 100, 85, 65)) << "round " << round;
    const std::vector<OutputId> now = follower.TakeNotes().setByAnother;
    noted.insert(noted.end(), now.begin(), now.end());
  }
  EXPECT_EQ(noted, std::vector<OutputId>{1});
  follower.Restore();
  EXPECT_EQ(display_.shown[1], peer);
}

// Another program's ramp set between kvgamma's write and its read-back is not kvgamma's:
// the next scan takes it as the original, and it is never kept as kvgamma's own.
TEST_F(GammaFollowerTest, ARampSetWhileItReadsBackIsLookedAtAgain) {
  display_.Plug(1, Calibrated());
  KeptRamps kept("");
  GammaFollower follower(display_, GammaFollower::Originals::kAsFound, 0s, &kept);
  follower.Rescan();
  const GammaRamp cold = Levels(256, [](std::size_t k, std::size_t channel) {
    return static_cast<std::uint16_t>(channel == 2 ? 65535 : k * 100);
  });
  display_.afterWrite = [&] { display_.shown[1] = cold; };
  follower.Follow(kv::kvgamma::WarmthOf(1, 100, 85, 65), At(0ms));
  display_.afterWrite = nullptr;
  EXPECT_EQ(kept.OriginalBehind(1, cold), nullptr) << "kept as kvgamma's own";
  follower.Rescan();
  EXPECT_EQ(display_.shown[1], Composed(cold, 100, 85, 65));
}

// A kvgamma killed without a file of kept ramps left identity warmed as night mode stands:
// the next one takes identity for the original, not the warm ramp.
TEST_F(GammaFollowerTest, IdentityWarmedAsNightModeStandsIsNeverAnOriginal) {
  const Warmth warm = kv::kvgamma::WarmthOf(1, 100, 85, 65);
  display_.Plug(1, kv::kvgamma::WarmedRamp(kv::kvgamma::IdentityRamp(256), warm));
  display_.Plug(2, Calibrated());
  GammaFollower follower(display_, GammaFollower::Originals::kAsFound, 0s);
  follower.Follow(warm, At(0ms));
  follower.Rescan();
  EXPECT_EQ(display_.shown[1], Composed(kv::kvgamma::IdentityRamp(256), 100, 85, 65));
  EXPECT_EQ(display_.shown[2], Composed(Calibrated(), 100, 85, 65));
  follower.Follow(Warmth{}, At(1ms));
  EXPECT_EQ(display_.shown[1], kv::kvgamma::IdentityRamp(256));
  EXPECT_EQ(display_.shown[2], Calibrated());
}

// A kept original of all zeros would blacken the screen: it counts as identity.
TEST_F(GammaFollowerTest, AKeptOriginalOfZerosCountsAsIdentity) {
  const GammaRamp left = Composed(Calibrated(), 100, 85, 65);
  display_.Plug(1, left);
  KeptRamps kept("");
  kept.Keep(1, {Zeros(256), {left}});
  GammaFollower follower(display_, GammaFollower::Originals::kIdentity, 0s, &kept);
  follower.Follow(kv::kvgamma::WarmthOf(1, 100, 85, 65), At(0ms));
  follower.Rescan();
  EXPECT_EQ(display_.shown[1], Composed(kv::kvgamma::IdentityRamp(256), 100, 85, 65));
}

TEST(KeptRampsTest, TheFileTextReadsBackAndAnythingMalformedKeepsNothing) {
  KeptRamps kept("");
  kept.Keep(63, {Calibrated(), {Composed(Calibrated(), 90, 80, 70), Zeros(256)}});
  kept.Keep(88, {Zeros(4), {}});
  std::map<OutputId, kv::kvgamma::KeptOutput> read;
  ASSERT_TRUE(KeptRamps::Parse(kept.Text(), read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[63].original, Calibrated());
  EXPECT_EQ(read[63].ours.size(), 2u);
  EXPECT_EQ(read[63].ours[1], Zeros(256));
  EXPECT_EQ(read[88].original, Zeros(4));

  for (const std::string &text : {
           std::string(""), std::string("kvgamma-ramps 2\n"),
           std::string("kvgamma-ramps 1\ncrtc 1 2 0\n1 2 3 4 5\n"),        // cut short
           std::string("kvgamma-ramps 1\ncrtc 1 1 0\n1 2 65536\n"),        // not 16 bits
           std::string("kvgamma-ramps 1\ncrtc 1 0 0\n"),                   // no entries
           std::string("kvgamma-ramps 1\ncrtc 1 1 9\n1 2 3\n"),            // too many ramps
           std::string("kvgamma-ramps 1\ncrtc 1 1 0\n1 2 3\nramp\n"),      // a stray word
           std::string("kvgamma-ramps 1\ncrtc 1 99999999999 0\n1 2 3\n"),  // huge size
       }) {
    std::map<OutputId, kv::kvgamma::KeptOutput> none;
    EXPECT_FALSE(KeptRamps::Parse(text, none)) << text;
  }
}

// A file far larger than any display's ramps is refused before it is read.
TEST(KeptRampsTest, AFileLargerThanAnyDisplaysRampsIsRefusedUnread) {
  TempDir runtime;
  ScopedEnv runtimeDir("KELVO_RUNTIME_DIR", runtime.path().c_str());
  const std::string path = runtime / "kvgamma-x11-:9.ramps";
  WriteFileText(path, "kvgamma-ramps 1\n");
  std::filesystem::resize_file(path, std::uintmax_t{33} << 20);
  KeptRamps kept("kvgamma-x11-:9.ramps");
  kept.Load();
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(kept.problem(),
            path + ": not a file of kept ramps (a regular file of at most 32 MiB); ignored");
}

TEST(KeptRampsTest, EachDisplayHasOneFileNameWhateverScreenOrCharactersDisplayNames) {
  const std::pair<const char *, const char *> cases[] = {
      {":0", "kvgamma-x11-:0"},
      {":0.1", "kvgamma-x11-:0"},
      {"unix:0.1", "kvgamma-x11-:0"},
      {"host.example:10.0", "kvgamma-x11-host.example:10"},
      {"../../x:1", "kvgamma-x11-.._.._x:1"},
      {"a\nb:2", "kvgamma-x11-a_b:2"},
  };
  for (const auto &[display, name] : cases)
    EXPECT_EQ(kv::kvgamma::DisplayInstanceName("x11", display), name) << display;
  EXPECT_LE(kv::kvgamma::DisplayInstanceName("x11", std::string(1000, 'h') + ":0").size(), 150u);
}

}  // namespace
