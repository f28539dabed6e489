// The demo desktop at 1920 x 1080, 32 bpp, drawn through GENGRADD,KELVO023 with night mode
// off and on in the same run: on may cost at most 2 % more than off.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/comparisons.h"
#include "host/demo_desktop.h"
#include "host/display_chain.h"
#include "host/driver/display_driver.h"
#include "host/video_manager.h"

namespace {

using namespace kv::host;

struct Desktop {
  DisplayChain chain;
  std::unique_ptr<VideoManager> vman;
  DemoAssets assets;
};

Desktop &TheDesktop() {
  static Desktop desktop = [] {
    Desktop loaded;
    SetDisplayMode({1920, 1080, 32, false});
    if (const std::string why = loaded.chain.Load(kDefaultChainLine); !why.empty()) {
      std::fprintf(stderr, "%s\n", why.c_str());
      std::exit(1);
    }
    loaded.vman = std::make_unique<VideoManager>(loaded.chain, DisplayScreen());
    SetArrowPointer(*loaded.vman);
    loaded.assets = MakeDemoAssets(DisplayScreen().info());
    return loaded;
  }();
  return desktop;
}

void DemoDesktopFrame(benchmark::State &state, ULONG nightMode) {
  Desktop &desktop = TheDesktop();
  desktop.chain.ConfigurableFilter()->setConfig(nightMode, 100, 85, 65);
  for (auto _ : state) {
    DrawDemoDesktop(*desktop.vman, desktop.assets);
    benchmark::DoNotOptimize(DisplayScreen().info().pBits);
  }
}

const bool kRegistered = [] {
  benchmark::RegisterBenchmark("desktop/night-off", DemoDesktopFrame, 0)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("desktop/night-on", DemoDesktopFrame, 1)
      ->Unit(benchmark::kMillisecond);
  // Night mode on at no less than 0.98 of the speed with it off.
  kv::bench::Comparisons().push_back({"desktop/night-on", "desktop/night-off", 0.98});
  return true;
}();

}  // namespace

// The filter's shared state goes into a private runtime directory for the run.
int main(int argc, char **argv) {
  std::string dir = "/tmp/kv-host-bench-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  ::setenv("KELVO_RUNTIME_DIR", dir.c_str(), 1);
  const int rc = kv::bench::RunAndCompare(argc, argv);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return rc;
}
