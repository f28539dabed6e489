// Source conversion and screen read-back through the chain entry, with night mode on at
// 100 / 85 / 65: what the chained driver receives, the staging copy it reads, the
// counters and samples, and the refusals that leave everything untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/client_exports.h"
#include "filter/pixel_warming.h"
#include "filter/source_conversion.h"
#include "tests/support/filter_fixture.h"
#include "tests/support/source_copy.h"

namespace kv::test {
namespace {

using namespace counter;

// Three different percentages, so a channel scaled by another's percentage shows up. Red at 100
// comes out unchanged both ways; white (255, 255, 255) becomes 255, 255 * 85 / 100 = 216 and 255 *
// 65 / 100 = 165, which is the 0xFFD8A5 the background colour cases expect.
inline constexpr Percentages kPct{100, 85, 65};
// The leftmost x an origin can hold. In the case that uses it the copy starts at x = 0x7FFFFFF0,
// so translating this origin by that amount gives a number below the range of LONG, and the blit
// has to be refused rather than wrapped.
inline constexpr LONG kMinLong = std::numeric_limits<LONG>::min();

// A bitmap whose rows lie in a buffer of exactly the bytes it describes (or fewer, for
// descriptions that must be refused before any pixel is read), filled with varied bytes.
struct Bitmap {
  BMAPINFO info{};
  // Owns the bytes that info.pBits points at. Moving a Bitmap hands over the vector's buffer, so
  // the pointer stays good; a copied Bitmap would have its own bits but still point into the first
  // one's buffer.
  std::vector<std::uint8_t> bits;
};

// Passing 0 for bytesPerLine derives the stride, and 0 for bytesThere allocates every described
// row. A description too large to allocate passes a small bytesThere instead, which is only valid
// for blits that are refused before a pixel is read.
Bitmap MakeBitmap(ULONG type, ULONG bpp, ULONG width, ULONG height, ULONG bytesPerLine,
                  std::size_t bytesThere) {
  Bitmap b;
  // Rounds the row up to a multiple of 4 bytes: 10 pixels of 24 bits are 30 bytes, and (30 + 3) &
  // ~3 gives 32, while 9 pixels of 16 bits are 18 bytes and give 20.
  if (bytesPerLine == 0) bytesPerLine = (width * bpp / 8 + 3) & ~3u;
  b.bits.resize(bytesThere != 0 ? bytesThere : std::size_t{bytesPerLine} * height);
  // i * 7 alone repeats every 256 bytes, so with a 64-byte stride rows 0 and 4 would be identical
  // and a copy taken from the wrong row could pass. Adding i / 251 breaks this: byte 0 is 0, but
  // byte 256 is 1792 + 1, stored as 1.
  for (std::size_t i = 0; i < b.bits.size(); ++i)
    b.bits[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  // The pointer is taken only after the resize, which may have moved the buffer.
  b.info = {sizeof(BMAPINFO), type, width, height, bpp, bytesPerLine, b.bits.data()};
  return b;
}

// Forward rounds down, inverse rounds up and stops at 255, so that warming an unwarmed value gives
// the start value back unless the cap cut in. At 85 %, 100 warms to 85, and 85 goes back as (8500
// + 84) / 85 = 100; 217 would go back as 256 and is held at 255. The inverse divides by pct, so
// pct must not be 0.
ULONG Scaled(ULONG c, ULONG pct, bool inverse) {
  return inverse ? std::min<ULONG>(255, (100 * c + pct - 1) / pct) : c * pct / 100;
}

// The converted value of the source pixel at p, from the percentages alone.
ULONG ExpectedPixel(const std::uint8_t *p, ULONG bpp, ULONG type, bool inverse) {
  // 16-bit channels are scaled within their own 5 or 6 bits, not widened to 8 first. The inverse
  // argument has no effect here, because a 16-bit read-back is refused and never reaches this
  // comparison as a converted case.
  if (bpp == 16) {
    const ULONG v = static_cast<ULONG>(p[0] | p[1] << 8);
    // In 5-5-5 pixels bit 15 belongs to no channel and is carried over. White 0xFFFF gives 0x8000,
    // red 31, green 31 * 85 / 100 = 26 and blue 31 * 65 / 100 = 20, together 0xFF54.
    if (type & BMAP_555)
      return (v & 0x8000) | Scaled(v >> 10 & 31, kPct.red, false) << 10 |
             Scaled(v >> 5 & 31, kPct.green, false) << 5 | Scaled(v & 31, kPct.blue, false);
    // 5-6-5 has no spare bit and gives green six bits, so white green is 63 * 85 / 100 = 53 here,
    // not 26, and white as a whole becomes 0xFEB4.
    return Scaled(v >> 11, kPct.red, false) << 11 | Scaled(v >> 5 & 63, kPct.green, false) << 5 |
           Scaled(v & 31, kPct.blue, false);
  }
  // Bytes lie in the order blue, green, red, so the first takes the blue percentage. Mixing up the
  // order would swap the 65 % and the 100 % channel.
  ULONG value = Scaled(p[0], kPct.blue, inverse) | Scaled(p[1], kPct.green, inverse) << 8 |
                Scaled(p[2], kPct.red, inverse) << 16;
  // The top byte is passed on unscaled. It is widened to ULONG before the shift because a byte of
  // 0x80 or more shifted left by 24 as a plain int would run into the sign bit.
  if (bpp == 32) value |= ULONG{p[3]} << 24;
  return value;
}

// Copies just the pixel's own bytes into a zeroed word, so a 24-bit pixel has a zero top byte, as
// in ExpectedPixel, and no byte of the neighbouring pixel is read. memcpy also allows the 24-bit
// pixels that do not start on a word.
ULONG PixelAt(const std::uint8_t *p, ULONG bpp) {
  ULONG value = 0;
  std::memcpy(&value, p, bpp / 8);
  return value;
}

// A source rectangle: where it starts and how big it is.
struct Rect {
  // Origins are signed because rectangles may start left of or above the source. Sizes are
  // unsigned and go up to 0xFFFFFFFF in the cases, so x + width has to be summed in 64 bits.
  LONG x, y;
  ULONG width, height;
};

// Builds the cases at the rectangle limit, where 64 equal rectangles are still converted and 65
// are refused.
std::vector<Rect> Repeat(std::size_t n, Rect r) { return std::vector<Rect>(n, r); }

// One row of the case table. The defaults describe a plain 32-bit copy from memory to screen, so a
// case names only what differs from it; as converted starts out false, a case that does not set it
// expects the blit to reach the driver unchanged. Designated initialisers must follow the order of
// declaration, so moving a field here can break the table.
struct StageCase {
  std::string name{};
  // The source bitmap; bytesPerLine 0 is width x bytes per pixel rounded up to 4.
  ULONG srcType = BMAP_MEMORY, srcBpp = 32, srcWidth = 16, srcHeight = 8, srcBytesPerLine = 0;
  std::size_t srcBytesThere = 0;  // 0: every described row
  ULONG dstType = 0, dstBpp = 32;
  ULONG rop = ROP_SRCCOPY, flags = BF_SRC_USED;
  // Multi-rectangle blits: one origin and one destination rectangle per entry. Stretch
  // blits: the first entry is the stretch record's source rectangle.
  std::vector<Rect> rects{};
  // Each replaces one pointer with null while the counts and sizes stay valid, so that the null
  // pointer alone causes the refusal. For a stretch blit nullOrigins means that no stretch record
  // is attached.
  bool nullOrigins = false, nullRects = false, nullBits = false;
  ULONG srcBGColor = 0, warmedBGColor = 0;
  // Expected: converted with this copy size and these translated origins, or untouched.
  bool converted = false;
  // Looked at only when converted is true. The stride is the copy's own, not the source's: 5
  // pixels of 24 bits take 15 bytes and are rounded up to 16.
  ULONG width = 0, height = 0, stride = 0;
  // The origins as the driver should see them, relative to the top left corner of the copied area:
  // with rectangles at (1, 1) and (4, 4) the area starts at (1, 1), which leaves (0, 0) and (3,
  // 3). For a stretch blit the first entry is compared with xSrc and ySrc.
  std::vector<POINTL> origins{};
  // Refused blits list their counters too, as the counter check runs for both outcomes. Sampled
  // values are also given as changes, which works because those words hold zero before the blit; a
  // negative x is written as its unsigned word, so -3 is 0xFFFFFFFD.
  std::vector<std::pair<ULONG, ULONG>> counts{};  // word, by how much it changes
};

// Lets a failing case print its name instead of a dump of the bytes of the struct.
std::ostream &operator<<(std::ostream &os, const StageCase &c) { return os << c.name; }

// Runs each row of kStageCases on a fixture object of its own. The checks rely on a zeroed staging
// area and an empty list of driver calls at the start of a case, so state left over from an
// earlier blit would make refusals look like conversions.
class StageTest : public FilterTest, public ::testing::WithParamInterface<StageCase> {
 protected:
  StageTest() {
    InitWithFakeDriver();
    KVSetConfig(1, kPct.red, kPct.green, kPct.blue);
  }

  // True if the bitmap record, the origins, the stretch record and the pixels are still zero
  // throughout, so that a refusal which came after a partial write is noticed. The sizes come from
  // sizeof on the members, which covers the pixels and origins only as long as these are arrays
  // and not pointers.
  bool StagingUntouched() {
    const StagingArea &s = staging();
    const auto zero = [](const void *p, std::size_t n) {
      const auto *bytes = static_cast<const std::uint8_t *>(p);
      return std::all_of(bytes, bytes + n, [](std::uint8_t b) { return b == 0; });
    };
    return zero(&s.stagingBitmap, sizeof s.stagingBitmap) &&
           zero(s.stagingOrigins, sizeof s.stagingOrigins) &&
           zero(&s.stagingStretchRect, sizeof s.stagingStretchRect) &&
           zero(s.stagingPixels, sizeof s.stagingPixels);
  }
};

// Every source pixel the chained driver reads through the rewritten record, compared with
// the converted value of the source pixel it stands for.
void ExpectCopyReadsAsSource(const Bitmap &src, const Rect &rect, const POINTL &stagedOrigin,
                             const BMAPINFO &staged, bool inverse) {
  const BMAPINFO &s = src.info;
  const ULONG bytesPerPixel = s.ulBpp / 8;
  // A row reaches to the end of its stride, whatever ulWidth says: a stride of 64 bytes at 32 bits
  // gives 16 readable pixels though the bitmap is 10 wide, and a stride of 40 gives only 10 though
  // it claims 16.
  const std::int64_t width = s.ulBytesPerLine / bytesPerPixel;
  // Only the part of the rectangle inside the source can be compared. For an empty rectangle, or
  // one wholly outside, the end is not beyond the start, so the loops do not run and nothing is
  // checked.
  const std::int64_t x0 = std::max<std::int64_t>(rect.x, 0), y0 = std::max<std::int64_t>(rect.y, 0);
  // Summed in 64 bits: x = 1 with width 0xFFFFFFFF ends at 0x100000000 and is cut to the row's 16
  // pixels, where a 32-bit sum would wrap to 0 and skip the comparison altogether.
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{rect.x} + rect.width, width);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height, s.ulHeight);
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) {
      // Walks the copy as the driver does, from the translated origin by the same distance as in
      // the source. For a rectangle at x = -3 whose translated origin is also -3, source column 0
      // is read from -3 + (0 + 3) = column 0 of the copy.
      const std::int64_t sx = stagedOrigin.x + (x - rect.x), sy = stagedOrigin.y + (y - rect.y);
      // Checked before the pointers are formed, so a wrong origin fails here instead of reading
      // beyond the staged pixels. The assertion leaves only this function; the caller goes on with
      // its next rectangle.
      ASSERT_TRUE(sx >= 0 && sx < staged.ulWidth && sy >= 0 && sy < staged.ulHeight)
          << "pixel " << x << "," << y << " outside the copy";
      const std::uint8_t *from = s.pBits + y * s.ulBytesPerLine + x * bytesPerPixel;
      const std::uint8_t *to = staged.pBits + sy * staged.ulBytesPerLine + sx * bytesPerPixel;
      ASSERT_EQ(PixelAt(to, s.ulBpp), ExpectedPixel(from, s.ulBpp, s.ulType, inverse))
          << "pixel " << x << "," << y;
    }
  }
}

// Builds the blit a case describes, sends it through HWEntry and compares three things: the record
// the fake driver received, the pixels it would read through that record, and the whole counter
// block before and after.
TEST_P(StageTest, DriverReceivesWhatTheCaseSays) {
  const StageCase &c = GetParam();
  Bitmap src =
      MakeBitmap(c.srcType, c.srcBpp, c.srcWidth, c.srcHeight, c.srcBytesPerLine, c.srcBytesThere);
  if (c.nullBits) src.info.pBits = nullptr;
  std::vector<std::uint8_t> screen(64);
  BMAPINFO dst{sizeof(BMAPINFO), c.dstType, 4, 4, c.dstBpp, 16, screen.data()};

  const bool stretch = (c.flags & BF_STRETCH) != 0;
  std::vector<POINTL> origins;
  std::vector<BLTRECT> rects;
  // One Rect feeds both arrays: its position becomes the source origin, its size that of the
  // destination rectangle. The blit keeps pointers into these vectors, so they must be filled
  // completely before data() is taken below.
  for (const Rect &r : c.rects) {
    origins.push_back({r.x, r.y});
    rects.push_back({0, 0, r.width, r.height});
  }
  STRETCHRECORD stretchRecord{};
  if (stretch) {
    // at() throws if a stretch case gives no rectangle, so a badly written case fails at once
    // instead of reading past an empty vector.
    const Rect &r = c.rects.at(0);
    stretchRecord = {r.x, r.y, r.width, r.height, {10, 20, 30, 40}};  // the last four passed on
  }

  BITBLTINFO blit{};
  blit.ulLength = sizeof(BITBLTINFO);
  blit.ulBltFlags = c.flags;
  blit.cBlits = static_cast<ULONG>(rects.size());
  blit.ulROP = c.rop;
  blit.ulSrcBGColor = c.srcBGColor;
  blit.pSrcBmapInfo = &src.info;
  blit.pDstBmapInfo = &dst;
  blit.aptlSrcOrg = c.nullOrigins ? nullptr : origins.data();
  if (stretch && !c.nullOrigins) SetStretchRecord(blit, &stretchRecord);
  blit.abrDst = c.nullRects ? nullptr : rects.data();
  // The filter rewrites the caller's record in place, so the comparison needs a copy taken before
  // the call.
  const BITBLTINFO original = blit;
  // Taken after the fixture has set up the driver and the percentages, so that anything counted
  // during setup does not show up as a change.
  std::vector<ULONG> before(shared().CounterBlock, shared().CounterBlock + kWords);

  EXPECT_EQ(HWEntry(kOtherGid, GHI_CMD_BITBLT, &blit, nullptr), RC_SUCCESS);

  // A refused blit must still reach the driver, and a converted one must reach it once and not a
  // second time in its old form. Stopping here also protects the access to calls[0] below.
  ASSERT_EQ(FakeDriver::calls.size(), 1u);
  const BITBLTINFO &received = FakeDriver::calls[0].blit;
  if (!c.converted) {
    EXPECT_EQ(std::memcmp(&received, &original, sizeof original), 0);
    EXPECT_TRUE(StagingUntouched());
  } else {
    // The source decides the direction: pixels from memory are warmed, pixels read back from the
    // screen have the warming taken out.
    const bool inverse = !(c.srcType & BMAP_MEMORY);
    const BMAPINFO &staged = staging().stagingBitmap;
    EXPECT_EQ(received.pSrcBmapInfo, &staged);
    EXPECT_EQ(staged.ulLength, src.info.ulLength);
    // A read-back copy lies in memory although its source did not, so its type gains BMAP_MEMORY
    // and keeps only the 555 bit: BMAP_555 | 0x200 becomes BMAP_555 | BMAP_MEMORY. A forward copy
    // takes the source type over whole.
    EXPECT_EQ(staged.ulType, inverse ? (c.srcType & BMAP_555) | BMAP_MEMORY : c.srcType);
    EXPECT_EQ(staged.ulWidth, c.width);
    EXPECT_EQ(staged.ulHeight, c.height);
    EXPECT_EQ(staged.ulBpp, c.srcBpp);
    EXPECT_EQ(staged.ulBytesPerLine, c.stride);
    EXPECT_EQ(staged.pBits, staging().stagingPixels);
    if (stretch) {
      const STRETCHRECORD *moved = StretchRecordOf(received);
      EXPECT_EQ(moved, &staging().stagingStretchRect);
      // Starts from the caller's stretch record and changes only the source position, so the byte
      // comparison also proves that the source size and the four trailing values 10, 20, 30, 40
      // were carried over.
      STRETCHRECORD expected = stretchRecord;
      expected.xSrc = c.origins.at(0).x;
      expected.ySrc = c.origins.at(0).y;
      EXPECT_EQ(std::memcmp(moved, &expected, sizeof expected), 0);
      ExpectCopyReadsAsSource(src, c.rects[0], POINTL{moved->xSrc, moved->ySrc}, staged, inverse);
    } else {
      EXPECT_EQ(received.aptlSrcOrg, staging().stagingOrigins);
      for (std::size_t i = 0; i < c.origins.size(); ++i) {
        EXPECT_EQ(received.aptlSrcOrg[i].x, c.origins[i].x) << "origin " << i;
        EXPECT_EQ(received.aptlSrcOrg[i].y, c.origins[i].y) << "origin " << i;
      }
      // Uses the origins the driver received, not those of the case, so the pixel check holds for
      // what is actually read. Rectangles partly outside the source are compared over their inner
      // part only.
      for (std::size_t i = 0; i < c.rects.size(); ++i)
        ExpectCopyReadsAsSource(src, c.rects[i], received.aptlSrcOrg[i], staged, inverse);
    }
    // Everything else of the record stays as it was.
    BITBLTINFO rest = received;
    // These three fields are the ones a conversion may change. They are put back to their old
    // values so that a single byte comparison covers the remaining fields, including any added to
    // the record later.
    rest.pSrcBmapInfo = original.pSrcBmapInfo;
    rest.aptlSrcOrg = original.aptlSrcOrg;
    rest.ulSrcBGColor = original.ulSrcBGColor;
    EXPECT_EQ(std::memcmp(&rest, &original, sizeof original), 0);
    // Both colours default to 0, so a case without a background colour checks that the field stays
    // 0.
    EXPECT_EQ(received.ulSrcBGColor, c.warmedBGColor);
  }

  // The counters named change by exactly that much; no other word moves but the command
  // and result counts of the blit itself.
  std::vector<ULONG> expected = before;
  expected[kCmd + GHI_CMD_BITBLT] += 1;
  expected[kBltResult + RC_SUCCESS] += 1;
  // Unsigned addition wraps, which lets a sampled negative coordinate be added as a word. An index
  // listed twice would add up rather than replace.
  for (const auto &[index, change] : c.counts) expected[index] += change;
  // The blit pre-processing, which runs first, examines the destination.
  expected[kLastDstType] = dst.ulType;
  expected[kLastDstBpp] = dst.ulBpp;
  // Follows the order of the pre-processing, where a destination in memory is counted before its
  // depth matters. Read-back cases therefore get kSkipMem and the 24-bit screen gets kSkipBpp
  // here, without the table listing them.
  if (dst.ulType & BMAP_MEMORY) {
    expected[kSkipMem] += 1;
  } else if (dst.ulBpp != 16 && dst.ulBpp != 32) {
    expected[kSkipBpp] += 1;
  }
  const std::vector<ULONG> after(shared().CounterBlock, shared().CounterBlock + kWords);
  // Compares the whole block, so a refusal counted under the wrong reason fails twice: once for
  // the word that moved and once for the one that did not.
  for (ULONG w = 0; w < kWords; ++w) EXPECT_EQ(after[w], expected[w]) << "counter word " << w;
}

// Word k counted from the first sample. A sample takes 12 words in the table, so Sample(4) is the
// x of the first clipped rectangle and Sample(16) that of the second. Only clipped rectangles are
// sampled, so the index does not follow the rectangle's place in the blit.
ULONG Sample(ULONG k) { return kSamples + k; }

// clang-format off
const StageCase kStageCases[] = {
    // Forward: memory to screen.
    {.name = "Forward32",
     .rects = {{2, 1, 5, 3}},
     .converted = true, .width = 5, .height = 3, .stride = 20, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 32, 1}, {kSrcConv, 1}, {kPixels, 15}}},
    {.name = "Forward24StrideRoundedUpToFour",
     .srcBpp = 24, .srcWidth = 10, .srcHeight = 4,
     .rects = {{1, 1, 5, 2}},
     .converted = true, .width = 5, .height = 2, .stride = 16, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 24, 1}, {kSrcConv, 1}, {kPixels, 10}}},
    {.name = "Forward555KeepsItsTopBitAndType",
     .srcType = BMAP_MEMORY | BMAP_555, .srcBpp = 16, .srcWidth = 9, .srcHeight = 3, .dstBpp = 16,
     .rects = {{0, 0, 9, 3}},
     .converted = true, .width = 9, .height = 3, .stride = 20, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 16, 1}, {kSrcConv, 1}, {kPixels, 27}}},
    {.name = "Forward565To32BitScreen",
     .srcBpp = 16, .srcWidth = 20, .srcHeight = 3,
     .rects = {{3, 0, 17, 3}},
     .converted = true, .width = 17, .height = 3, .stride = 36, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 16, 1}, {kSrcConv, 1}, {kPixels, 51}}},
    {.name = "BackgroundColourWarmedAt32",
     .flags = BF_SRC_USED | BF_SRC_BACKGROUND, .rects = {{0, 0, 2, 2}},
     .srcBGColor = 0x12FFFFFF, .warmedBGColor = 0x12FFD8A5,
     .converted = true, .width = 2, .height = 2, .stride = 8, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 32, 1}, {kSrcConv, 1}, {kPixels, 4}}},
    {.name = "BackgroundColourOf24BitSourceTakenAs32",
     .srcBpp = 24, .flags = BF_SRC_USED | BF_SRC_BACKGROUND, .rects = {{0, 0, 2, 2}},
     .srcBGColor = 0x00FFFFFF, .warmedBGColor = 0x00FFD8A5,
     .converted = true, .width = 2, .height = 2, .stride = 8, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 24, 1}, {kSrcConv, 1}, {kPixels, 4}}},
    {.name = "BackgroundColourWarmedAt555",
     .srcType = BMAP_MEMORY | BMAP_555, .srcBpp = 16, .flags = BF_SRC_USED | BF_SRC_BACKGROUND,
     .rects = {{0, 0, 2, 2}}, .srcBGColor = 0xFFFF, .warmedBGColor = 0xFF54,
     .converted = true, .width = 2, .height = 2, .stride = 4, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 16, 1}, {kSrcConv, 1}, {kPixels, 4}}},
    {.name = "FlipAndExternalBitsCountedRowsInStoredOrder",
     .flags = BF_SRC_USED | BF_SRC_CONVERT | BF_FLIP_X | BF_FLIP_Y, .rects = {{0, 0, 3, 4}},
     .converted = true, .width = 3, .height = 4, .stride = 12, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 32, 1}, {kExtSrcBits, 1}, {kFlipped, 1}, {kSrcConv, 1},
                {kPixels, 12}}},

    // Read-back: screen to memory.
    {.name = "ReadBack32",
     .srcType = 0, .dstType = BMAP_MEMORY, .rects = {{4, 2, 6, 5}},
     .converted = true, .width = 6, .height = 5, .stride = 24, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 32, 1}, {kReadBackUnwarmed, 1}, {kPixels, 30}}},
    // 0x200: a type bit without a name, which the copy does not keep.
    {.name = "ReadBack24KeepsOnlyThe555TypeBit",
     .srcType = BMAP_555 | 0x200, .srcBpp = 24, .dstType = BMAP_MEMORY, .rects = {{0, 0, 7, 2}},
     .converted = true, .width = 7, .height = 2, .stride = 24, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 24, 1}, {kReadBackUnwarmed, 1}, {kPixels, 14}}},
    {.name = "ReadBack16Refused",
     .srcType = 0, .srcBpp = 16, .dstType = BMAP_MEMORY, .rects = {{0, 0, 2, 2}},
     .counts = {{kMemSrcBpp + 16, 1}, {kSkipFlag, 1}}},
    {.name = "ReadBackXorLeftAlone",
     .srcType = 0, .dstType = BMAP_MEMORY, .rop = ROP_SRCINVERT, .rects = {{0, 0, 2, 2}}},
    {.name = "ReadBackWithBackgroundFlagLeftAlone",
     .srcType = 0, .dstType = BMAP_MEMORY, .flags = BF_SRC_USED | BF_SRC_BACKGROUND,
     .rects = {{0, 0, 2, 2}}},

    // Blits the selection leaves alone without counting.
    {.name = "MemoryToMemory", .dstType = BMAP_MEMORY, .rects = {{0, 0, 2, 2}}},
    {.name = "MemoryTo24BitScreen", .dstBpp = 24, .rects = {{0, 0, 2, 2}}},
    // Left to the pre-processing, which warms its two (black) colours.
    {.name = "MonochromeSource", .srcBpp = 1, .rects = {{0, 0, 2, 2}}, .counts = {{kXf, 1}}},
    {.name = "NoSourceInTheRasterOperation", .flags = 0, .rects = {{0, 0, 2, 2}}},

    // Refusals of the multi-rectangle path.
    {.name = "EightBitSource", .srcBpp = 8, .rects = {{0, 0, 2, 2}},
     .counts = {{kMemSrcBpp + 8, 1}, {kSkipFlag, 1}}},
    {.name = "EightBitSourceUnconvertedRopCountedFirst", .srcBpp = 8, .rop = ROP_SRCAND,
     .rects = {{0, 0, 2, 2}},
     .counts = {{kMemSrcBpp + 8, 1}, {kSkipRop, 1}, {kSkippedRop, ROP_SRCAND},
                {kSkippedRop + 1, 1}}},
    // 0x20000000: one of the bits of BMAP_TYPES_NOT_CONVERTED.
    {.name = "RefusedSourceType", .srcType = BMAP_MEMORY | 0x20000000, .rects = {{0, 0, 2, 2}},
     .counts = {{kMemSrcBpp + 32, 1}, {kSkipFlag, 1}}},
    // The pre-processing skips the pattern copy it cannot warm before the conversion refuses it.
    {.name = "PatternInTheRasterOperation", .flags = BF_SRC_USED | BF_PAT_USED,
     .rects = {{0, 0, 2, 2}},
     .counts = {{kMemSrcBpp + 32, 1}, {kSkipFlag, 1}, {kRopSkip, 1}, {kSkippedRop, ROP_SRCCOPY},
                {kSkippedRop + 1, 1}}},
    {.name = "DepthAbove32CountedInTheLastWord", .srcBpp = 48, .rects = {{0, 0, 2, 2}},
     .counts = {{kMemSrcBppLast, 1}, {kSkipFlag, 1}}},
    {.name = "NoRectangles", .rects = {}, .counts = {{kMemSrcBpp + 32, 1}, {kMany, 1}}},
    {.name = "SixtyFiveRectangles", .rects = Repeat(65, {1, 1, 1, 1}),
     .counts = {{kMemSrcBpp + 32, 1}, {kMany, 1}}},
    {.name = "NoOrigins", .rects = {{0, 0, 2, 2}}, .nullOrigins = true,
     .counts = {{kMemSrcBpp + 32, 1}, {kMany, 1}}},
    {.name = "NoRectangleArray", .rects = {{0, 0, 2, 2}}, .nullRects = true,
     .counts = {{kMemSrcBpp + 32, 1}, {kMany, 1}}},
    {.name = "NoSourceBits", .rects = {{0, 0, 2, 2}}, .nullBits = true,
     .counts = {{kMemSrcBpp + 32, 1}, {kMany, 1}}},
    {.name = "SixtyFourRectangles", .rects = Repeat(64, {1, 1, 1, 1}),
     .converted = true, .width = 1, .height = 1, .stride = 4,
     .origins = std::vector<POINTL>(64, {0, 0}),
     .counts = {{kMemSrcBpp + 32, 1}, {kSrcConv, 1}, {kPixels, 64}}},

    // Clipping and the bounding box.
    {.name = "OneRectangleInsideOneReachingLeftOfTheSource",
     .rects = {{0, 0, 10, 2}, {-3, 2, 10, 2}},
     .converted = true, .width = 10, .height = 4, .stride = 40, .origins = {{0, 0}, {-3, 2}},
     .counts = {{kMemSrcBpp + 32, 1}, {kClipped, 1}, {kSampleCount, 1},
                {Sample(0), 16}, {Sample(1), 8}, {Sample(2), 64}, {Sample(3), BMAP_MEMORY},
                {Sample(4), static_cast<ULONG>(-3)}, {Sample(5), 2}, {Sample(6), 10},
                {Sample(7), 2}, {Sample(8), BF_SRC_USED}, {Sample(9), ROP_SRCCOPY},
                {Sample(10), 0}, {Sample(11), 2},
                {kSrcConv, 1}, {kPixels, 20 + 14}}},
    {.name = "EveryRectangleOutside",
     .rects = {{-20, 0, 5, 5}, {16, 7, 3, 3}},
     .counts = {{kMemSrcBpp + 32, 1}, {kClipped, 2}, {kSampleCount, 2},
                {Sample(0), 16}, {Sample(1), 8}, {Sample(2), 64}, {Sample(3), BMAP_MEMORY},
                {Sample(4), static_cast<ULONG>(-20)}, {Sample(5), 0}, {Sample(6), 5},
                {Sample(7), 5}, {Sample(8), BF_SRC_USED}, {Sample(9), ROP_SRCCOPY},
                {Sample(10), 0}, {Sample(11), 2},
                {Sample(12), 16}, {Sample(13), 8}, {Sample(14), 64}, {Sample(15), BMAP_MEMORY},
                {Sample(16), 16}, {Sample(17), 7}, {Sample(18), 3}, {Sample(19), 3},
                {Sample(20), BF_SRC_USED}, {Sample(21), ROP_SRCCOPY}, {Sample(22), 0},
                {Sample(23), 2},
                {kNoRectInside, 1}}},
    {.name = "EmptyRectangleStillGetsItsOrigin",
     .rects = {{1, 1, 2, 2}, {4, 4, 0, 3}},
     .converted = true, .width = 2, .height = 2, .stride = 8, .origins = {{0, 0}, {3, 3}},
     .counts = {{kMemSrcBpp + 32, 1}, {kSrcConv, 1}, {kPixels, 4}}},
    {.name = "RectangleUpToTheEndOfAWideStrideIsInside",
     .srcWidth = 10, .srcHeight = 2, .srcBytesPerLine = 64, .rects = {{12, 0, 4, 2}},
     .converted = true, .width = 4, .height = 2, .stride = 16, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 32, 1}, {kSrcConv, 1}, {kPixels, 8}}},
    {.name = "RectangleAtTheBottomRightCorner",
     .rects = {{12, 6, 4, 2}},
     .converted = true, .width = 4, .height = 2, .stride = 16, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 32, 1}, {kSrcConv, 1}, {kPixels, 8}}},
    {.name = "RectangleOnePastTheBottomIsClipped",
     .rects = {{12, 6, 4, 3}},
     .converted = true, .width = 4, .height = 2, .stride = 16, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 32, 1}, {kClipped, 1}, {kSampleCount, 1},
                {Sample(0), 16}, {Sample(1), 8}, {Sample(2), 64}, {Sample(3), BMAP_MEMORY},
                {Sample(4), 12}, {Sample(5), 6}, {Sample(6), 4}, {Sample(7), 3},
                {Sample(8), BF_SRC_USED}, {Sample(9), ROP_SRCCOPY}, {Sample(10), 0},
                {Sample(11), 1}, {kSrcConv, 1}, {kPixels, 8}}},
    // A width beyond what the stride holds would run the last row past the bitmap: rows
    // are read up to the end of the stride only.
    {.name = "WidthBeyondTheStrideIsClippedToTheStride",
     .srcWidth = 16, .srcHeight = 2, .srcBytesPerLine = 40, .rects = {{8, 0, 4, 2}},
     .converted = true, .width = 2, .height = 2, .stride = 8, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 32, 1}, {kClipped, 1}, {kSampleCount, 1},
                {Sample(0), 16}, {Sample(1), 2}, {Sample(2), 40}, {Sample(3), BMAP_MEMORY},
                {Sample(4), 8}, {Sample(5), 0}, {Sample(6), 4}, {Sample(7), 2},
                {Sample(8), BF_SRC_USED}, {Sample(9), ROP_SRCCOPY}, {Sample(10), 0},
                {Sample(11), 1}, {kSrcConv, 1}, {kPixels, 4}}},

    // Sums that would wrap in 32 bits.
    {.name = "WidthReachingPastTwoToThe32IsClipped",
     .rects = {{1, 0, 0xFFFFFFFF, 1}},
     .converted = true, .width = 15, .height = 1, .stride = 60, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 32, 1}, {kClipped, 1}, {kSampleCount, 1},
                {Sample(0), 16}, {Sample(1), 8}, {Sample(2), 64}, {Sample(3), BMAP_MEMORY},
                {Sample(4), 1}, {Sample(5), 0}, {Sample(6), 0xFFFFFFFF}, {Sample(7), 1},
                {Sample(8), BF_SRC_USED}, {Sample(9), ROP_SRCCOPY}, {Sample(10), 0},
                {Sample(11), 1}, {kSrcConv, 1}, {kPixels, 15}}},
    {.name = "OriginPlusWidthPastTheLargestSignedWordIsOutside",
     .rects = {{0x7FFFFFF0, 0, 0x20, 1}},
     .counts = {{kMemSrcBpp + 32, 1}, {kClipped, 1}, {kSampleCount, 1},
                {Sample(0), 16}, {Sample(1), 8}, {Sample(2), 64}, {Sample(3), BMAP_MEMORY},
                {Sample(4), 0x7FFFFFF0}, {Sample(5), 0}, {Sample(6), 0x20}, {Sample(7), 1},
                {Sample(8), BF_SRC_USED}, {Sample(9), ROP_SRCCOPY}, {Sample(10), 0},
                {Sample(11), 1}, {kNoRectInside, 1}}},
    {.name = "CopyWhoseSizeWrapsIn32BitsIsTooBig",
     .srcWidth = 0x10000000, .srcHeight = 0x40, .srcBytesPerLine = 0x40000000,
     .srcBytesThere = 64, .rects = {{0, 0, 0x10000000, 0x40}},
     .counts = {{kMemSrcBpp + 32, 1}, {kTooBig, 1}}},
    {.name = "TranslatedOriginBelowTheSmallestSignedWordIsTooBig",
     .srcBpp = 16, .srcWidth = 0x7FFFFFFF, .srcHeight = 1, .srcBytesPerLine = 0xFFFFFFFF,
     .srcBytesThere = 64, .rects = {{kMinLong, 0, 1, 1}, {0x7FFFFFF0, 0, 5, 1}},
     .counts = {{kMemSrcBpp + 16, 1}, {kClipped, 1}, {kSampleCount, 1},
                {Sample(0), 0x7FFFFFFF}, {Sample(1), 1}, {Sample(2), 0xFFFFFFFF},
                {Sample(3), BMAP_MEMORY}, {Sample(4), 0x80000000}, {Sample(5), 0},
                {Sample(6), 1}, {Sample(7), 1}, {Sample(8), BF_SRC_USED},
                {Sample(9), ROP_SRCCOPY}, {Sample(10), 0}, {Sample(11), 2},
                {kTooBig, 1}}},

    // The staging size limit: exactly 0x900000 bytes fit, one row more does not.
    {.name = "CopyOfExactlyTheStagingSize",
     .srcWidth = 1024, .srcHeight = 2304, .rects = {{0, 0, 1024, 2304}},
     .converted = true, .width = 1024, .height = 2304, .stride = 4096, .origins = {{0, 0}},
     .counts = {{kMemSrcBpp + 32, 1}, {kSrcConv, 1}, {kPixels, 1024 * 2304}}},
    {.name = "CopyOneRowBeyondTheStagingSize",
     .srcWidth = 1024, .srcHeight = 2305, .rects = {{0, 0, 1024, 2305}},
     .counts = {{kMemSrcBpp + 32, 1}, {kTooBig, 1}}},

    // Stretch blits: the source rectangle of the stretch record, wholly inside.
    {.name = "Stretch",
     .srcBpp = 24, .flags = BF_SRC_USED | BF_STRETCH, .rects = {{2, 1, 5, 3}},
     .converted = true, .width = 5, .height = 3, .stride = 16, .origins = {{0, 0}, {5, 3}},
     .counts = {{kMemSrcBpp + 24, 1}, {kStretch, 1}, {kSrcConv, 1}, {kPixels, 15}}},
    {.name = "StretchReadBack",
     .srcType = 0, .dstType = BMAP_MEMORY, .flags = BF_SRC_USED | BF_STRETCH,
     .rects = {{0, 0, 16, 8}},
     .converted = true, .width = 16, .height = 8, .stride = 64, .origins = {{0, 0}, {16, 8}},
     .counts = {{kMemSrcBpp + 32, 1}, {kStretch, 1}, {kReadBackUnwarmed, 1}, {kPixels, 128}}},
    {.name = "StretchOnePixelPastTheEffectiveWidth",
     .flags = BF_SRC_USED | BF_STRETCH, .rects = {{12, 0, 5, 3}},
     .counts = {{kMemSrcBpp + 32, 1}, {kStretch, 1}, {kClipped, 1}, {kSkipFlag, 1}}},
    {.name = "StretchOfNoWidth",
     .flags = BF_SRC_USED | BF_STRETCH, .rects = {{0, 0, 0, 3}},
     .counts = {{kMemSrcBpp + 32, 1}, {kStretch, 1}, {kClipped, 1}, {kSkipFlag, 1}}},
    {.name = "StretchWithUnconvertedRopIsNoRopSkip",
     .rop = ROP_SRCAND, .flags = BF_SRC_USED | BF_STRETCH, .rects = {{0, 0, 2, 2}},
     .counts = {{kMemSrcBpp + 32, 1}, {kStretch, 1}, {kSkipFlag, 1}}},
    {.name = "StretchWithoutRecord",
     .flags = BF_SRC_USED | BF_STRETCH, .rects = {{0, 0, 2, 2}}, .nullOrigins = true,
     .counts = {{kMemSrcBpp + 32, 1}, {kStretch, 1}, {kSkipFlag, 1}}},
    {.name = "StretchOfExactlyTheStagingSize",
     .srcWidth = 1024, .srcHeight = 2304, .flags = BF_SRC_USED | BF_STRETCH,
     .rects = {{0, 0, 1024, 2304}},
     .converted = true, .width = 1024, .height = 2304, .stride = 4096,
     .origins = {{0, 0}, {1024, 2304}},
     .counts = {{kMemSrcBpp + 32, 1}, {kStretch, 1}, {kSrcConv, 1}, {kPixels, 1024 * 2304}}},
    {.name = "StretchOneRowBeyondTheStagingSize",
     .srcWidth = 1024, .srcHeight = 2305, .flags = BF_SRC_USED | BF_STRETCH,
     .rects = {{0, 0, 1024, 2305}},
     .counts = {{kMemSrcBpp + 32, 1}, {kStretch, 1}, {kTooBig, 1}}},
    {.name = "StretchWhoseSizeWrapsIn32BitsIsTooBig",
     .srcWidth = 0x10000000, .srcHeight = 0x40, .srcBytesPerLine = 0x40000000,
     .srcBytesThere = 64, .flags = BF_SRC_USED | BF_STRETCH, .rects = {{0, 0, 0x10000000, 0x40}},
     .counts = {{kMemSrcBpp + 32, 1}, {kStretch, 1}, {kTooBig, 1}}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, StageTest, ::testing::ValuesIn(kStageCases),
                         [](const auto &test) { return test.param.name; });

// For checks the case table cannot express: several blits in a row, records that already point
// into the staging area, and limits on the number of samples.
class SourceConversionTest : public FilterTest {
 protected:
  SourceConversionTest() {
    InitWithFakeDriver();
    KVSetConfig(1, kPct.red, kPct.green, kPct.blue);
  }
};

// The first call leaves the caller's record pointing at the staged copy. The second must recognise
// this and pass the record on as it is, otherwise pixels already warmed would be warmed again.
TEST_F(SourceConversionTest, ARecordHandedInAgainIsNotConvertedTwice) {
  Bitmap src = MakeBitmap(BMAP_MEMORY, 32, 4, 4, 0, 0);
  Bitmap screen = MakeBitmap(0, 32, 4, 4, 0, 0);
  POINTL origin{1, 1};
  BLTRECT rect{0, 0, 2, 2};
  BITBLTINFO blit =
      SourceCopy(src.info, screen.info, origin, rect, BF_SRC_USED | BF_SRC_BACKGROUND);
  blit.ulSrcBGColor = 0x00FFFFFF;
  HWEntry(kOtherGid, GHI_CMD_BITBLT, &blit, nullptr);
  ASSERT_EQ(blit.pSrcBmapInfo, &staging().stagingBitmap);
  const BITBLTINFO once = blit;
  // Sixteen bytes are the whole copy: 2 x 2 pixels of 4 bytes, with a stride of 8.
  std::vector<std::uint8_t> pixels(staging().stagingPixels, staging().stagingPixels + 16);

  HWEntry(kOtherGid, GHI_CMD_BITBLT, &blit, nullptr);
  EXPECT_EQ(std::memcmp(&blit, &once, sizeof blit), 0);
  // A second warming would scale 216 to 183 and 165 to 107, giving 0x00FFB76B.
  EXPECT_EQ(blit.ulSrcBGColor, 0x00FFD8A5u);  // warmed once only
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), staging().stagingPixels));
  EXPECT_EQ(word(kSrcConv), 1u);
  // The count by source depth stays at 1 as well, so the repeated record is let through before its
  // source is even counted, not refused later on.
  EXPECT_EQ(word(kMemSrcBpp + 32), 1u);
  EXPECT_EQ(word(kPixels), 4u);

  // With night mode off a fresh record passes unconverted.
  KVSetConfig(0, kPct.red, kPct.green, kPct.blue);
  BITBLTINFO off = SourceCopy(src.info, screen.info, origin, rect);
  HWEntry(kOtherGid, GHI_CMD_BITBLT, &off, nullptr);
  EXPECT_EQ(off.pSrcBmapInfo, &src.info);
  EXPECT_EQ(word(kSrcConv), 1u);
}

// A record the filter rewrote before keeps pointing into the staging area; passed again
// with another source, its origins are read there while the new ones are written there.
TEST_F(SourceConversionTest, OriginsLyingInTheStagingAreaAreAllReadBeforeAnyIsWritten) {
  // The leftmost rectangle is not the topmost one: x = 1 comes from the first and y = 2 from the
  // second. The copied area is known only after the origins have been read together, and relative
  // to (1, 2) they become (0, 28), (2, 0) and (5, 10).
  const Rect sources[] = {{1, 30, 2, 2}, {3, 2, 2, 3}, {6, 12, 1, 1}};
  Bitmap src = MakeBitmap(BMAP_MEMORY, 32, 8, 40, 0, 0);
  Bitmap screen = MakeBitmap(0, 32, 4, 4, 0, 0);
  POINTL *origins = staging().stagingOrigins;
  BLTRECT rects[3];
  for (int i = 0; i < 3; ++i) {
    origins[i] = {sources[i].x, sources[i].y};
    rects[i] = {0, 0, sources[i].width, sources[i].height};
  }
  BITBLTINFO blit = SourceCopy(src.info, screen.info, origins[0], rects[0]);
  // The record is built from the first origin and the first rectangle; raising the count to 3
  // extends it over both arrays, which works because their entries lie next to each other.
  blit.cBlits = 3;
  HWEntry(kOtherGid, GHI_CMD_BITBLT, &blit, nullptr);
  ASSERT_EQ(blit.pSrcBmapInfo, &staging().stagingBitmap);
  // The expected positions come from sources, since the origins array lies in the staging area and
  // has been overwritten with the translated values by now.
  for (int i = 0; i < 3; ++i)
    ExpectCopyReadsAsSource(src, sources[i], blit.aptlSrcOrg[i], staging().stagingBitmap, false);
}

// Neither bitmap has BMAP_MEMORY set, so these blits are only observed. The fifth one goes past
// the room for four samples: the count must go on while the samples stop.
TEST_F(SourceConversionTest, BlitsBetweenVideoMemoryBitmapsAreCountedAndTheFirstFourSampled) {
  constexpr ULONG kOffscreenType = 0x400;  // a type bit without a name, sampled as it is
  Bitmap offscreen = MakeBitmap(kOffscreenType, 16, 8, 2, 0, 0);
  Bitmap screen = MakeBitmap(0, 32, 4, 4, 0, 0);
  POINTL origin{0, 0};
  BLTRECT rect{0, 0, 2, 2};
  for (int i = 0; i < 5; ++i) {
    BITBLTINFO blit = SourceCopy(offscreen.info, screen.info, origin, rect);
    blit.ulROP = ROP_SRCINVERT + static_cast<ULONG>(i);  // five different codes
    HWEntry(kOtherGid, GHI_CMD_BITBLT, &blit, nullptr);
    EXPECT_EQ(FakeDriver::calls.back().blit.pSrcBmapInfo, &offscreen.info);  // not converted
  }
  // Within the screen: neither counted nor converted.
  BITBLTINFO within = SourceCopy(screen.info, screen.info, origin, rect);
  // Source and destination are the same bitmap here, so the count checked below stays at 5 and
  // does not become 6.
  HWEntry(kOtherGid, GHI_CMD_BITBLT, &within, nullptr);

  EXPECT_EQ(word(kVramSrc), 5u);
  EXPECT_EQ(word(kVramSampleCount), 4u);
  // A sample keeps one word per address, so the expected value drops the upper half of a 64-bit
  // pointer in the same way.
  const auto low = [](const void *p) {
    return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(p));
  };
  // Each sample describes the source (width, height, depth, type, stride), then the low words of
  // the source and destination bits, the flags and the raster operation. The operation differs
  // from blit to blit, so ROP_SRCINVERT + i shows that sample i came from blit i and that the
  // fifth overwrote none.
  for (ULONG i = 0; i < 4; ++i) {
    // clang-format off
    const ULONG expected[kVramSampleWords] = {
        8, 2, 16, kOffscreenType, 16, low(offscreen.bits.data()), low(screen.bits.data()),
        BF_SRC_USED, ROP_SRCINVERT + i};
    // clang-format on
    for (ULONG k = 0; k < kVramSampleWords; ++k)
      EXPECT_EQ(word(kVramSamples + kVramSampleWords * i + k), expected[k]) << i << "," << k;
  }
  EXPECT_EQ(word(kMemSrcBpp + 16), 0u);
  EXPECT_EQ(word(kReadBackUnwarmed), 0u);
}

// Sends eight clipped blits, each starting one pixel further left. The first still has one column
// inside the source and the others none, but a rectangle is counted as clipped and sampled either
// way.
TEST_F(SourceConversionTest, SamplesStopAtSixAndKeepTheFirst) {
  Bitmap src = MakeBitmap(BMAP_MEMORY, 32, 4, 4, 0, 0);
  Bitmap screen = MakeBitmap(0, 32, 4, 4, 0, 0);
  BLTRECT rect{0, 0, 2, 2};
  for (LONG i = 0; i < 8; ++i) {
    POINTL origin{-1 - i, 0};
    BITBLTINFO blit = SourceCopy(src.info, screen.info, origin, rect);
    HWEntry(kOtherGid, GHI_CMD_BITBLT, &blit, nullptr);
  }
  EXPECT_EQ(word(kClipped), 8u);
  EXPECT_EQ(word(kSampleCount), 6u);
  // Word 4 of a sample is the x of its rectangle, so the six must read -1 to -6. If later samples
  // replaced earlier ones, -7 or -8 would turn up.
  for (ULONG i = 0; i < 6; ++i)
    EXPECT_EQ(static_cast<LONG>(word(kSamples + kSampleWords * i + 4)), -1 - static_cast<LONG>(i));
  EXPECT_EQ(word(kVramSrc), 0u);  // the samples end where the video-memory count begins
}

}  // namespace
}  // namespace kv::test
