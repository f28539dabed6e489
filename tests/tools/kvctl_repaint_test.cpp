// kvctl's repaint on a real X server, seen by an X client that is no part of this
// project: xev prints every Expose event its window receives.
#include <gmock/gmock.h>

#include <memory>

#include "tests/support/xvfb_server.h"
#include "tests/support/tool_test.h"

namespace {

using namespace kv::test;

class KvctlRepaintTest : public ToolTest {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    if (!OnPath("xev")) GTEST_SKIP() << "xev (x11-apps) is not installed";
    server_ = std::make_unique<XvfbServer>();
  }
  void TearDown() override {
    xev_.reset();
    server_.reset();
  }

  // Starts xev and waits until its window is shown and drawn for the first time.
  void StartXev() {
    xev_ = std::make_unique<ChildProcess>(std::vector<std::string>{"xev"},
                                          Env({{"DISPLAY", server_->display().c_str()}}),
                                          ChildErrors::kDiscarded);
    ASSERT_TRUE(WaitForExpose(std::chrono::seconds(10))) << "xev shows no window";
    while (WaitForExpose(std::chrono::milliseconds(300))) {
    }
  }

  // True when xev reports an Expose event within the time.
  bool WaitForExpose(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      const std::optional<std::string> line = xev_->ReadLine(left);
      if (!line) return false;
      if (line->starts_with("Expose event")) return true;
    }
  }

  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<ChildProcess> xev_;
};

TEST_F(KvctlRepaintTest, AnotherClientsWindowIsToldToRedraw) {
  StartXev();
  ChainHolder chain(Env());  // the setting reaches a display chain
  const ProgramResult result =
      Run({kKvctl, "KELVO023", "ON"}, {{"DISPLAY", server_->display().c_str()}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out,
              ::testing::MatchesRegex("night mode ON  R=100% G=85% B=65%\n"
                                      "repaint: desktop invalidate ok, [1-9][0-9]* top-level "
                                      "windows invalidated\n"));
  EXPECT_TRUE(WaitForExpose(std::chrono::seconds(5))) << "xev saw no Expose event";
}

}  // namespace
