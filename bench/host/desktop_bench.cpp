// The demo desktop at 1920 x 1080, 32 bpp, drawn through GENGRADD,KELVO023 with night mode
// off and on in the same run: on may cost at most 1.3 times off.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "host/demo_desktop.h"
#include "host/display_chain.h"
#include "host/display_driver.h"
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

// state.range(0): night mode off (0) or on (1), at 100/85/65.
void BM_DemoDesktopFrame(benchmark::State &state) {
  Desktop &desktop = TheDesktop();
  desktop.chain.ConfigurableFilter()->setConfig(static_cast<ULONG>(state.range(0)), 100, 85, 65);
  for (auto _ : state) {
    DrawDemoDesktop(*desktop.vman, desktop.assets);
    benchmark::DoNotOptimize(DisplayScreen().info().pBits);
  }
  state.SetLabel(state.range(0) != 0 ? "night mode on" : "night mode off");
}
BENCHMARK(BM_DemoDesktopFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The filter's shared state goes into a private runtime directory for the run.
int main(int argc, char **argv) {
  std::string dir = "/tmp/kv-host-bench-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  ::setenv("KELVO_RUNTIME_DIR", dir.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
