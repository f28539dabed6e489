// kvscreen as a program: without a display it writes its PNGs and restores the filter's
// setting after the comparison; on an X server (Xvfb) another process switches night mode,
// invalidates kvscreen's window, and the redrawn window is warm.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "common/client_exports.h"
#include "common/counter_words.h"
#include "host/demo_desktop.h"
#include "platform/module_loader.h"
#include "x11_probe.h"

namespace kv::host::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The filter as a client program reaches it: loaded by name, bound by ordinal.
struct FilterClient {
  PFN_KVSETCONFIG setConfig = nullptr;
  PFN_KVGETCOUNTERS getCounters = nullptr;

  FilterClient() {
    char failName[260] = "";
    platform::Module *module = nullptr;
    if (platform::LoadModule(failName, sizeof failName, kFilterModuleName, &module) != platform::kLoadOk) return;
    void *address = nullptr;
    if (platform::QueryProcAddr(module, kOrdinalSetConfig, &address) == platform::kLoadOk)
      setConfig = reinterpret_cast<PFN_KVSETCONFIG>(address);
    if (platform::QueryProcAddr(module, kOrdinalGetCounters, &address) == platform::kLoadOk)
      getCounters = reinterpret_cast<PFN_KVGETCOUNTERS>(address);
  }
};

struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string pattern = "/tmp/kv-kvscreen-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

TEST(KvscreenTest, WithoutDisplayWritesPngsAndRestoresTheSetting) {
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  filter.setConfig(1, 90, 80, 70);
  ScratchDir scratch;
  ChildProcess kvscreen({KV_KVSCREEN_PATH, "--size", "320x240"}, {"DISPLAY"}, scratch.path,
                        scratch.path / "out.txt");
  ASSERT_TRUE(kvscreen.started());
  ASSERT_EQ(kvscreen.Wait(), 0);

  std::stringstream said;
  said << std::ifstream(scratch.path / "out.txt").rdbuf();
  EXPECT_NE(said.str().find("no display"), std::string::npos) << said.str();
  EXPECT_GT(fs::file_size(scratch.path / "kvscreen.png"), 0u);
  EXPECT_GT(fs::file_size(scratch.path / "kvscreen-compare.png"), 0u);
  const ULONG *counters = filter.getCounters();
  EXPECT_EQ(counters[counter::kCfgEnabled], 1u);
  EXPECT_EQ(counters[counter::kCfgR], 90u);
  EXPECT_EQ(counters[counter::kCfgG], 80u);
  EXPECT_EQ(counters[counter::kCfgB], 70u);
}

// An X server of its own, on the display number it picks itself.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                             "1280x1024x24", "-nolisten", "tcp"},
                    std::vector<std::string>{});
    ::close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    char number[16] = "";
    if (server_->started() && ::poll(&ready, 1, 15000) == 1 && ::read(fds[0], number, sizeof number - 1) > 0)
      display_ = std::string(":") + std::to_string(std::atoi(number));
    ::close(fds[0]);
  }
  const std::string &display() const { return display_; }

 private:
  std::optional<ChildProcess> server_;
  std::string display_;
};

// Polls until `done` holds or 20 seconds have passed.
template <typename Done>
bool Eventually(const Done &done) {
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(KvscreenTest, NightModeSwitchedFromAnotherProcessShowsOnTheNextRedraw) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  FilterClient filter;
  ASSERT_NE(filter.setConfig, nullptr);
  filter.setConfig(0, 100, 85, 65);
  Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  ChildProcess kvscreen({KV_KVSCREEN_PATH}, {"DISPLAY=" + server.display()});
  ASSERT_TRUE(kvscreen.started());

  const auto probe = X11Probe::Open(server.display());
  ASSERT_NE(probe, nullptr);
  const POINTL hills = DemoHillProbe(1024, 768);
  EXPECT_TRUE(Eventually([&] { return probe->FindWindow("kvscreen") && probe->Pixel(hills) == kDemoHillColour; }))
      << "kvscreen's window did not show the desktop";

  // As kvctl does: switch, then invalidate the window so that its owner redraws it.
  filter.setConfig(1, 100, 85, 65);
  probe->Invalidate();
  constexpr ULONG kWarmHills = 0x3C << 16 | (0x8D * 85 / 100) << 8 | (0x4F * 65 / 100);
  ULONG seen = 0;
  EXPECT_TRUE(Eventually([&] { return (seen = probe->Pixel(hills)) == kWarmHills; }))
      << std::hex << "the hills stayed " << seen;
}

}  // namespace
}  // namespace kv::host::test
