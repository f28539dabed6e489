// One thread draws converted pictures through the filter while another keeps switching its
// percentages, as the panel does while a chain draws. Every channel value that reaches the
// driver must be that channel's warming under one of the percentages that were set: the
// tables change entry by entry, so a pixel may mix old and new channels, but no channel
// may come out as no configuration would give it. Built with ThreadSanitizer as well,
// where any data race between the two fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "common/client_exports.h"
#include "common/gradd.h"
#include "filter/chain_entry.h"
#include "filter/shared_state.h"
#include "tests/support/filter_fixture.h"
#include "tests/support/source_copy.h"

namespace kv::test {
namespace {

struct Percent {
  ULONG r, g, b;
};
// The first is the filter's initial setting, which its first tables are built from.
constexpr Percent kSettings[] = {
    {100, 85, 65}, {50, 40, 30}, {93, 41, 7}, {1, 100, 64}, {77, 77, 77}};

constexpr ULONG kWidth = 64, kHeight = 16;

struct Channel {
  ULONG shift, bits;
  ULONG Percent::*pct;
};

struct Format {
  const char *name;
  ULONG bpp, bytes;
  Channel channels[3];
};

constexpr Format kFormats[] = {
    {"bpp32", 32, 4, {{16, 8, &Percent::r}, {8, 8, &Percent::g}, {0, 8, &Percent::b}}},
    {"bpp16", 16, 2, {{11, 5, &Percent::r}, {5, 6, &Percent::g}, {0, 5, &Percent::b}}},
};

const Format *gFormat = nullptr;
std::vector<std::uint8_t> gSource;
std::atomic<unsigned> gStaged{0}, gWrong{0};

ULONG PixelAt(const std::uint8_t *row, ULONG x, ULONG bytes) {
  ULONG pixel = 0;
  std::memcpy(&pixel, row + x * bytes, bytes);
  return pixel;
}

bool SomeSettingGives(ULONG source, ULONG staged, const Channel &channel) {
  const ULONG mask = (1u << channel.bits) - 1;
  const ULONG in = source >> channel.shift & mask, out = staged >> channel.shift & mask;
  for (const Percent &setting : kSettings)
    if (in * (setting.*channel.pct) / 100 == out) return true;
  return false;
}

ULONG CheckingDriver(ULONG, ULONG function, void *pIn, void *) {
  if (function != GHI_CMD_BITBLT) return RC_SUCCESS;
  const auto &blt = *static_cast<const BITBLTINFO *>(pIn);
  if (blt.pSrcBmapInfo != &Staging().stagingBitmap) return RC_SUCCESS;  // switched off meanwhile
  ++gStaged;
  const BMAPINFO &staged = *blt.pSrcBmapInfo;
  const ULONG sourceStride = kWidth * gFormat->bytes;
  for (ULONG y = 0; y < kHeight; ++y)
    for (ULONG x = 0; x < kWidth; ++x) {
      const ULONG source = PixelAt(gSource.data() + y * sourceStride, x, gFormat->bytes);
      const ULONG out = PixelAt(staged.pBits + y * staged.ulBytesPerLine, x, gFormat->bytes);
      for (const Channel &channel : gFormat->channels)
        if (!SomeSettingGives(source, out, channel)) ++gWrong;
    }
  return RC_SUCCESS;
}

class ConfigRaceTest : public FilterTest, public testing::WithParamInterface<Format> {};

TEST_P(ConfigRaceTest, EveryChannelIsWarmedUnderOneOfTheSettings) {
  gFormat = &GetParam();
  gStaged = 0;
  gWrong = 0;
  GDDINITIN in{sizeof(GDDINITIN), &CheckingDriver};
  GDDINITOUT out{sizeof(GDDINITOUT), 0};
  ASSERT_EQ(HWEntry(kFilterGid, GHI_CMD_INIT, &in, &out), RC_SUCCESS);
  KVSetConfig(1, kSettings[0].r, kSettings[0].g, kSettings[0].b);

  // Every byte value in every channel.
  gSource.resize(kWidth * kHeight * gFormat->bytes);
  for (std::size_t i = 0; i < gSource.size(); ++i)
    gSource[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  BMAPINFO source{sizeof(BMAPINFO),        BMAP_MEMORY,   kWidth, kHeight, gFormat->bpp,
                  kWidth * gFormat->bytes, gSource.data()};
  std::vector<std::uint8_t> screenPixels(kWidth * kHeight * gFormat->bytes);
  BMAPINFO screen{sizeof(BMAPINFO),   0, kWidth, kHeight, gFormat->bpp, kWidth * gFormat->bytes,
                  screenPixels.data()};

  constexpr int kRounds = 3000;
  std::atomic<bool> drawing{true};
  std::thread switcher([&] {
    for (unsigned i = 1; drawing; ++i) {
      const Percent &setting = kSettings[i % std::size(kSettings)];
      KVSetConfig(i % 17 != 0, setting.r, setting.g, setting.b);  // now and then off
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    POINTL origin{0, 0};
    BLTRECT rect{0, 0, kWidth, kHeight};
    BITBLTINFO blt = SourceCopy(source, screen, origin, rect);
    HWEntry(0, GHI_CMD_BITBLT, &blt, nullptr);
  }
  drawing = false;
  switcher.join();

  EXPECT_GT(gStaged.load(), 0u) << "no blit was converted";
  EXPECT_EQ(gWrong.load(), 0u) << "channel values that no setting gives";
}

INSTANTIATE_TEST_SUITE_P(Formats, ConfigRaceTest, testing::ValuesIn(kFormats),
                         [](const auto &param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kv::test
