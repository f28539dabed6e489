// Blits sent through the chain entry onto bitmaps whose pixel buffers are exactly as large
// as their records say (ulHeight rows of ulBytesPerLine bytes), so that AddressSanitizer
// reports any access outside them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "common/client_exports.h"
#include "tests/support/filter_fixture.h"

namespace kv::test {

struct Bitmap {
  Bitmap(ULONG type, ULONG width, ULONG height, ULONG bpp, ULONG bytesPerLine)
      : bits(std::size_t{height} * bytesPerLine), info{sizeof(BMAPINFO), type, width,
                                                       height,           bpp,  bytesPerLine,
                                                       bits.data()} {}
  Bitmap(const Bitmap &) = delete;
  Bitmap &operator=(const Bitmap &) = delete;

  // A screen of tightly packed rows.
  static Bitmap Screen(ULONG width, ULONG height, ULONG bpp, ULONG type = 0) {
    return Bitmap(type, width, height, bpp, width * bpp / 8);
  }

  std::uint8_t *At(ULONG x, ULONG y, ULONG bytes) {
    return bits.data() + std::size_t{y} * info.ulBytesPerLine + std::size_t{x} * bytes;
  }
  ULONG Pixel32(ULONG x, ULONG y) {
    ULONG p;
    std::memcpy(&p, At(x, y, 4), 4);
    return p;
  }
  void SetPixel32(ULONG x, ULONG y, ULONG p) { std::memcpy(At(x, y, 4), &p, 4); }
  ULONG Pixel16(ULONG x, ULONG y) {
    std::uint16_t p;
    std::memcpy(&p, At(x, y, 2), 2);
    return p;
  }
  void SetPixel16(ULONG x, ULONG y, ULONG p) {
    const auto p16 = static_cast<std::uint16_t>(p);
    std::memcpy(At(x, y, 2), &p16, 2);
  }

  std::vector<std::uint8_t> bits;
  BMAPINFO info;
};

// Counter words a blit is expected to move, with their values (counters start at zero).
using Moved = std::vector<std::pair<ULONG, ULONG>>;

inline Moved Skipped(ULONG rop) {
  return {{counter::kRopSkip, 1}, {counter::kSkippedRop, rop}, {counter::kSkippedRop + 1, 1}};
}

inline BITBLTINFO MakeBlit(ULONG rop, ULONG flags, BMAPINFO *destination) {
  BITBLTINFO blt{};
  blt.ulLength = sizeof(BITBLTINFO);
  blt.ulROP = rop;
  blt.ulBltFlags = flags;
  blt.pDstBmapInfo = destination;
  return blt;
}

class BlitTest : public FilterTest {
 protected:
  BlitTest() {
    InitWithFakeDriver();
    KVSetConfig(1, 100, 85, 65);
    ZeroCounters();
  }

  // Sends the record through the chain entry and returns it as the driver received it.
  BITBLTINFO Send(BITBLTINFO &blt) {
    FakeDriver::calls.clear();
    HWEntry(kOtherGid, GHI_CMD_BITBLT, &blt, nullptr);
    EXPECT_EQ(FakeDriver::calls.size(), 1u);
    return FakeDriver::calls.empty() ? BITBLTINFO{} : FakeDriver::calls[0].blit;
  }

  // Software drawing: the driver answers this blit, and every later one, RC_SIMULATE.
  void StartSoftwareDrawing() {
    FakeDriver::result = RC_SIMULATE;
    HWEntry(kOtherGid, GHI_CMD_BITBLT, nullptr, nullptr);
    ZeroCounters();
  }

  void ZeroCounters() { std::memset(shared().CounterBlock, 0, sizeof shared().CounterBlock); }

  // Every counter word: one blit counted with the driver's answer, the destination recorded
  // when it was examined, and `moved`; all others still zero.
  void ExpectCounters(const BMAPINFO *examined, const Moved &moved) {
    std::vector<ULONG> expected(counter::kWords, 0);
    expected[counter::kCmd + GHI_CMD_BITBLT] = 1;
    expected[counter::kBltResult + (FakeDriver::result & 3)] = 1;
    if (examined != nullptr) {
      expected[counter::kLastDstType] = examined->ulType;
      expected[counter::kLastDstBpp] = examined->ulBpp;
    }
    for (const auto &[index, value] : moved) expected[index] = value;
    for (ULONG i = 0; i < counter::kWords; ++i)
      EXPECT_EQ(word(i), expected[i]) << "counter word " << i;
  }

  // The staging area and the saved-blit state, to show that a refusal wrote nothing. The
  // staging area is filled first, so that a write of any value shows.
  struct Untouched {
    std::vector<std::uint8_t> staging, saved;
  };

  Untouched FillAndKeep() {
    std::memset(&staging(), 0x5C, sizeof(StagingArea));
    return {Bytes(&staging(), sizeof(StagingArea)), SavedBytes()};
  }

  void ExpectStagingUntouched(const Untouched &before) {
    EXPECT_EQ(std::memcmp(before.staging.data(), &staging(), sizeof(StagingArea)), 0);
  }

  void ExpectUntouched(const Untouched &before) {
    ExpectStagingUntouched(before);
    EXPECT_EQ(SavedBytes(), before.saved);
  }

  ULONG StagingPixel(ULONG x, ULONG y) {
    const BMAPINFO &b = staging().stagingBitmap;
    ULONG p;
    std::memcpy(&p, b.pBits + std::size_t{y} * b.ulBytesPerLine + std::size_t{x} * 4, 4);
    return p;
  }

 private:
  static std::vector<std::uint8_t> Bytes(const void *from, std::size_t size) {
    const auto *p = static_cast<const std::uint8_t *>(from);
    return {p, p + size};
  }

  // The saved-blit state except lastBlitSimulated, which every blit rewrites.
  std::vector<std::uint8_t> SavedBytes() {
    const auto *base = reinterpret_cast<const std::uint8_t *>(&chain());
    return {base + offsetof(ChainState, invSavedBlit),
            base + offsetof(ChainState, lastBlitSimulated)};
  }
};

// The fields of two records, one by one.
inline void ExpectSameRecord(const BITBLTINFO &actual, const BITBLTINFO &expected) {
  EXPECT_EQ(actual.ulLength, expected.ulLength);
  EXPECT_EQ(actual.ulBltFlags, expected.ulBltFlags);
  EXPECT_EQ(actual.cBlits, expected.cBlits);
  EXPECT_EQ(actual.ulROP, expected.ulROP);
  EXPECT_EQ(actual.ulSrcFGColor, expected.ulSrcFGColor);
  EXPECT_EQ(actual.ulSrcBGColor, expected.ulSrcBGColor);
  EXPECT_EQ(actual.ulPatFGColor, expected.ulPatFGColor);
  EXPECT_EQ(actual.ulPatBGColor, expected.ulPatBGColor);
  EXPECT_EQ(actual.pSrcBmapInfo, expected.pSrcBmapInfo);
  EXPECT_EQ(actual.pDstBmapInfo, expected.pDstBmapInfo);
  EXPECT_EQ(actual.pPatBmapInfo, expected.pPatBmapInfo);
  EXPECT_EQ(actual.aptlSrcOrg, expected.aptlSrcOrg);
  EXPECT_EQ(actual.aptlPatOrg, expected.aptlPatOrg);
  EXPECT_EQ(actual.abrDst, expected.abrDst);
}

}  // namespace kv::test
