// kvctl switching a running kvscreen, end to end on a real X server: kvscreen holds the
// filter in its display chain and shows the desktop in a window; kvctl, a separate process
// with the same display and runtime directory, configures the filter and invalidates the
// windows, and kvscreen's redraw shows the new setting.
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>

#include "tests/support/eventually.h"
#include "tests/support/x11_probe.h"
#include "tests/support/xvfb_server.h"
#include "tests/support/tool_test.h"

namespace {

using namespace kv::test;

const std::string kKvscreen = KV_KVSCREEN_PATH;
constexpr ULONG kWidth = 640, kHeight = 480;  // the whole Xvfb screen

// Each channel c of every 0xRRGGBB pixel becomes floor(c * pct / 100).
std::vector<ULONG> Warmed(std::vector<ULONG> picture, ULONG r, ULONG g, ULONG b) {
  for (ULONG &pixel : picture)
    pixel = (pixel >> 16 & 0xFF) * r / 100 << 16 | (pixel >> 8 & 0xFF) * g / 100 << 8 |
            (pixel & 0xFF) * b / 100;
  return picture;
}

// "" when the pictures are equal, else how many pixels differ and where the first is.
std::string Difference(const std::vector<ULONG> &seen, const std::vector<ULONG> &expected) {
  if (seen.size() != expected.size())
    return "the window has " + std::to_string(seen.size()) + " pixels, not " +
           std::to_string(expected.size());
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (seen[i] != expected[i] && differing++ == 0) first = i;
  if (differing == 0) return "";
  std::ostringstream text;
  text << differing << " pixels differ, the first at (" << first % kWidth << ", " << first / kWidth
       << "): " << std::hex << seen[first] << ", expected " << expected[first];
  return text.str();
}

// kvctl's output: the setting as given, then a repaint that reached at least one window.
std::string Report(const std::string &onOrOff) {
  return "night mode " + onOrOff +
         "  R=100% G=85% B=65%\n"
         "repaint: desktop invalidate ok, [1-9][0-9]* top-level windows invalidated\n";
}

class KvctlKvscreenTest : public ToolTest {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<XvfbServer>();
    display_ = {{"DISPLAY", server_->display().c_str()}};
    // Software drawing, so that also the XOR drawing (pointer, focus rectangle, selection)
    // is warmed exactly and the whole window can be compared.
    kvscreen_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kKvscreen, "--chain", "GENGRADD,KELVO023", "--size",
                                 std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                 "--simulate"},
        Env(display_));
    probe_ = X11Probe::Open(server_->display());
    ASSERT_NE(probe_, nullptr);
  }

  // The window once kvscreen has drawn it: no longer its blank background, and the same
  // on two looks in a row.
  std::vector<ULONG> FirstPicture() {
    std::vector<ULONG> last;
    const bool drawn = Eventually(
        [&] {
          if (!probe_->FindWindow("kvscreen")) return false;
          std::vector<ULONG> now = probe_->Picture();
          const bool settled = now.size() == kWidth * kHeight && now == last &&
                               std::ranges::any_of(now, [](ULONG pixel) { return pixel != 0; });
          last = std::move(now);
          return settled;
        },
        std::chrono::seconds(5));
    return drawn ? last : std::vector<ULONG>{};
  }

  // "" once the window shows `expected` within a few seconds, else the last difference.
  std::string AwaitPicture(const std::vector<ULONG> &expected) {
    std::string difference;
    Eventually([&] { return (difference = Difference(probe_->Picture(), expected)).empty(); },
               std::chrono::seconds(3));
    return difference;
  }

  ProgramResult Kvctl(const std::string &onOrOff) {
    return Run({kKvctl, "KELVO023", onOrOff}, display_);
  }

  EnvironmentChanges display_;
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ChildProcess> kvscreen_;
  std::unique_ptr<X11Probe> probe_;
};

TEST_F(KvctlKvscreenTest, OnWarmsTheWindowAndOffRestoresIt) {
  const std::vector<ULONG> off = FirstPicture();
  ASSERT_FALSE(off.empty()) << "kvscreen's window did not show the desktop";
  const std::vector<ULONG> warm = Warmed(off, 100, 85, 65);
  ASSERT_NE(warm, off);

  const ProgramResult on = Kvctl("ON");
  EXPECT_EQ(on.exitCode, 0) << on.err;
  EXPECT_THAT(on.out, ::testing::MatchesRegex(Report("ON")));
  EXPECT_EQ(AwaitPicture(warm), "") << "after kvctl ON";

  const ProgramResult offAgain = Kvctl("OFF");
  EXPECT_EQ(offAgain.exitCode, 0) << offAgain.err;
  EXPECT_THAT(offAgain.out, ::testing::MatchesRegex(Report("OFF")));
  EXPECT_EQ(AwaitPicture(off), "") << "after kvctl OFF";
}

}  // namespace
