// A display chain of its own (GENGRADD,KELVO023 in this process) that draws the demo
// desktop on command, so that tests can run several chains at once. One command a line on
// stdin, one answer a line on stdout:
//   night <on> <r> <g> <b>   KVSetConfig through this chain's filter          -> "ok"
//   reference                draw once and keep the picture as drawn          -> "ok"
//   frames <n> <r> <g> <b>   draw n times, each frame compared with the reference warmed
//                            at r/g/b pixel by pixel                          -> frames that differ
// Arguments: <bpp> [simulate]. The first line out is "ready", or why the chain is not.
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "host/demo_desktop.h"
#include "tests/support/host_test_support.h"

namespace {

using namespace kv::host;

struct Percentages {
  ULONG r, g, b;
};

bool SameAsWarmed(const Bitmap &reference, const Bitmap &frame, const Percentages &pct) {
  const PixelFormat format = FormatOf(frame.info());
  const ULONG colourBits = kv::host::test::ColourBits(format);
  for (ULONG y = 0; y < frame.height(); ++y)
    for (ULONG x = 0; x < frame.width(); ++x) {
      const ULONG expected = kv::host::test::ExpectedWarm(ReadPixel(reference.info(), x, y), format,
                                                          pct.r, pct.g, pct.b);
      if (((expected ^ ReadPixel(frame.info(), x, y)) & colourBits) != 0) return false;
    }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::cout << "usage: kv_chain_painter <bpp> [simulate]" << std::endl;
    return 2;
  }
  DisplayChain chain;
  if (const std::string why = chain.Load(kDefaultChainLine); !why.empty()) {
    std::cout << why << std::endl;
    return 1;
  }
  const ChainFilter &filter = *chain.ConfigurableFilter();
  SetDisplayMode({640, 480, static_cast<ULONG>(std::stoul(argv[1])), false});
  SetDisplaySimulatesBlits(argc > 2 && std::string(argv[2]) == "simulate");
  VideoManager vman(chain, DisplayScreen());
  const DemoAssets assets = MakeDemoAssets(DisplayScreen().info());
  std::optional<Bitmap> reference;
  std::cout << "ready" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "night") {
      ULONG on = 0, r = 0, g = 0, b = 0;
      words >> on >> r >> g >> b;
      filter.setConfig(on, r, g, b);
      std::cout << "ok" << std::endl;
    } else if (command == "reference") {
      DrawDemoDesktop(vman, assets, false);
      reference = Duplicate(DisplayScreen());
      std::cout << "ok" << std::endl;
    } else if (command == "frames" && reference) {
      unsigned frames = 0;
      Percentages pct{};
      words >> frames >> pct.r >> pct.g >> pct.b;
      unsigned wrong = 0;
      for (unsigned i = 0; i < frames; ++i) {
        DrawDemoDesktop(vman, assets, false);
        if (!SameAsWarmed(*reference, DisplayScreen(), pct)) ++wrong;
      }
      std::cout << wrong << std::endl;
    } else {
      std::cout << "error" << std::endl;
    }
  }
  return 0;
}
