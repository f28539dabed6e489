// What the host tests share: random bitmaps, an independent statement of the filter's
// warming arithmetic, and the chain with the real filter library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <random>
#include <string>

#include "host/driver/bitmap.h"
#include "host/display_chain.h"
#include "host/driver/display_driver.h"
#include "host/driver/pixel_format.h"
#include "host/video_manager.h"

namespace kv::host::test {

// A seed from the clock, printed so that a failure can be replayed with KV_TEST_SEED.
inline std::uint32_t TestSeed() {
  std::uint32_t seed = std::random_device{}();
  if (const char *fixed = std::getenv("KV_TEST_SEED"))
    seed = static_cast<std::uint32_t>(std::stoul(fixed));
  std::printf("random seed %u (replay with KV_TEST_SEED=%u)\n", seed, seed);
  return seed;
}

inline Bitmap RandomBitmap(std::mt19937 &random, ULONG width, ULONG height, ULONG bpp, ULONG type) {
  Bitmap bitmap(width, height, bpp, type);
  std::uint8_t *bytes = bitmap.info().pBits;
  for (std::size_t i = 0; i < bitmap.bytes().size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(random());
  return bitmap;
}

// floor(c * pct / 100) per channel, in the channels' own widths; 8 and 24 bpp unchanged.
inline ULONG ExpectedWarm(ULONG pixel, PixelFormat format, ULONG r, ULONG g, ULONG b) {
  struct Field {
    ULONG shift, bits, pct;
  };
  Field fields[3];
  if (format.bpp == 32) {
    fields[0] = {16, 8, r}, fields[1] = {8, 8, g}, fields[2] = {0, 8, b};
  } else if (format.bpp == 16 && format.is555) {
    fields[0] = {10, 5, r}, fields[1] = {5, 5, g}, fields[2] = {0, 5, b};
  } else if (format.bpp == 16) {
    fields[0] = {11, 5, r}, fields[1] = {5, 6, g}, fields[2] = {0, 5, b};
  } else {
    return pixel;
  }
  ULONG result = pixel;
  for (const Field &field : fields) {
    const ULONG mask = ((1u << field.bits) - 1) << field.shift;
    const ULONG value = (pixel & mask) >> field.shift;
    result = (result & ~mask) | (value * field.pct / 100) << field.shift;
  }
  return result;
}

// The bits of a pixel that carry colour.
inline ULONG ColourBits(PixelFormat format) {
  if (format.bpp == 32) return 0xFFFFFF;
  if (format.bpp == 16) return format.is555 ? 0x7FFF : 0xFFFF;
  return PixelMask(format.bpp);
}

struct ScreenMode {
  const char *name;
  ULONG bpp;
  bool is555;
};

inline std::string ModeName(const testing::TestParamInfo<ScreenMode> &info) {
  return info.param.name;
}

// Every depth the display driver offers, in both 16-bit formats.
inline constexpr ScreenMode kEveryScreenMode[] = {{"bpp32", 32, false},
                                                  {"bpp16_565", 16, false},
                                                  {"bpp16_555", 16, true},
                                                  {"bpp24", 24, false},
                                                  {"bpp8", 8, false}};

// GENGRADD,KELVO023 loaded once per test program (the library stays loaded, as the
// platform's programs keep theirs), and a fresh screen for each test.
class FilterChainTest : public testing::Test {
 protected:
  static const DisplayChain &Chain() {
    static DisplayChain chain = [] {
      DisplayChain loaded;
      const std::string why = loaded.Load(kDefaultChainLine);
      if (!why.empty()) throw std::runtime_error(why);
      return loaded;
    }();
    return chain;
  }
  static const ChainFilter &Filter() { return *Chain().ConfigurableFilter(); }
  static void Night(ULONG on, ULONG r = 100, ULONG g = 85, ULONG b = 65) {
    Filter().setConfig(on, r, g, b);
  }

  void UseScreen(ULONG width, ULONG height, ULONG bpp, bool is555, bool simulate = false) {
    SetDisplayMode({width, height, bpp, is555});
    SetDisplaySimulatesBlits(simulate);
    Chain();
    vman_.emplace(Chain(), DisplayScreen());
  }
  ~FilterChainTest() override { SetDisplaySimulatesBlits(false); }

  VideoManager &vman() { return *vman_; }
  Bitmap &screen() { return DisplayScreen(); }

 private:
  std::optional<VideoManager> vman_;
};

}  // namespace kv::host::test
