// Bit-block transfers on their way to the driver: which records are rewritten, how, and
// which are put back when they come again.
#include <gtest/gtest.h>

#include "blit_fixture.h"

namespace kv::test {
namespace {

using BitBltTest = BlitTest;

// Colours as the caller fills them, and warmed at 32 bpp with 100 / 85 / 65.
constexpr ULONG kPatFG = 0x00FFFFFF, kWarmPatFG = 0x00FFD8A5;
// Warming scales red, green and blue by 100, 85 and 65 percent and drops the fraction: 0xC0 is
// 192, so green is 163.2, kept as 0xA3, and blue 124.8, kept as 0x7C. Rounding to nearest would
// fail these constants.
constexpr ULONG kPatBG = 0x00C0C0C0, kWarmPatBG = 0x00C0A37C;
constexpr ULONG kSrcFG = 0x00808080, kWarmSrcFG = 0x00806C53;
constexpr ULONG kSrcBG = 0x00404040, kWarmSrcBG = 0x00403629;

// kMemory is a 32-bpp bitmap that differs from k32 only in its type. k565 and k555 are both 16 bpp
// and are told apart by BMAP_555. kNone passes a null destination.
enum class Dst { k32, k565, k555, kMemory, k8Bpp, kNone };
// The three mono kinds differ in one property each: kMonoNoBits has rows of 0 bytes and so an
// empty pixel buffer, kMonoScreen lacks the BMAP_MEMORY type.
enum class Src { kNone, kMono, kMonoNoBits, kMonoScreen, kColour };
enum class Pat { kNone, kMono, k8Bpp };

// One row of the table: the record to send, then the fields in which the driver's copy may differ
// from it. A field not listed here is expected to arrive as it was sent, so a stray write to it
// fails the row.
struct DecisionCase {
  const char *name;
  // the record as the caller passes it
  ULONG length;  // 0: the full record
  ULONG rop, flags;
  Dst dst;
  Src src;
  Pat pat;
  // At most 17, the size of the rectangle and origin arrays that the test hands over.
  ULONG cBlits;
  bool simulated;  // the previous blit was answered RC_SIMULATE
  // the record as the driver must receive it
  ULONG rop2, flags2, patFG, patBG, srcFG, srcBG;
  bool srcStaged;  // the source now is the staging bitmap
  Moved moved;     // counters besides the blit's own and the destination's
};

// Nothing beyond what ExpectCounters adds by itself: the blit, the driver's answer and, for an
// examined destination, its type and depth.
const Moved kNone;
// One count for the record, not for each colour: the rows that warm both a foreground and a
// background expect 1 as well.
const Moved kWarmed{{counter::kXf, 1}};
// As the pattern of an XOR it swaps black and warm white: 0 becomes 0x00FFD8A5 and 0x00FFD8A5
// becomes 0. At 16 bpp the same white is 0xFEB4 in 5-6-5, with green 63 * 0.85 = 53 and blue 31 *
// 0.65 = 20, and 0xFF54 in 1-5-5-5, with green 26 and the top bit set.
constexpr ULONG kWW = 0x00FFD8A5;  // warm white at 32 bpp
// The 8 pixels of a 32-bpp memory source row, converted after the pre-processing.
const Moved kColourSourceConverted{
    {counter::kMemSrcBpp + 32, 1}, {counter::kSrcConv, 1}, {counter::kPixels, 8}};

// clang-format off
const DecisionCase kDecisions[] = {
    // name, length, rop, flags, dst, src, pat, cBlits, simulated,
    //   rop2, flags2, patFG, patBG, srcFG, srcBG, srcStaged, moved
    {"length 64: nothing, not even the destination", 64, ROP_DSTINVERT, 0, Dst::k32, Src::kNone,
     Pat::kNone, 1, false, ROP_DSTINVERT, 0, kPatFG, kPatBG, kSrcFG, kSrcBG, false, kNone},
    {"no destination", 0, ROP_PATCOPY, BF_PAT_USED | BF_PAT_SOLID, Dst::kNone, Src::kNone,
     Pat::kNone, 1, false, ROP_PATCOPY, BF_PAT_USED | BF_PAT_SOLID, kPatFG, kPatBG, kSrcFG, kSrcBG,
     false, kNone},
    {"memory destination", 0, ROP_PATCOPY, BF_PAT_USED | BF_PAT_SOLID, Dst::kMemory, Src::kNone,
     Pat::kNone, 1, false, ROP_PATCOPY, BF_PAT_USED | BF_PAT_SOLID, kPatFG, kPatBG, kSrcFG, kSrcBG,
     false, {{counter::kSkipMem, 1}}},
    {"8-bpp screen", 0, ROP_DSTINVERT, 0, Dst::k8Bpp, Src::kNone, Pat::kNone, 1, false,
     ROP_DSTINVERT, 0, kPatFG, kPatBG, kSrcFG, kSrcBG, false, {{counter::kSkipBpp, 1}}},
    {"DSTINVERT at 32 bpp", 0, ROP_DSTINVERT, 0, Dst::k32, Src::kNone, Pat::kNone, 1, false,
     ROP_PATINVERT, BF_PAT_USED | BF_PAT_SOLID, kWW, kWW, kSrcFG, kSrcBG, false,
     {{counter::kDstInvertToXor, 1}}},
    {"DSTINVERT in 5-6-5 keeps other flags", 0, ROP_DSTINVERT, BF_SRC_CONVERT, Dst::k565,
     Src::kNone, Pat::kNone, 1, false, ROP_PATINVERT, BF_SRC_CONVERT | BF_PAT_USED | BF_PAT_SOLID,
     0xFEB4, 0xFEB4, kSrcFG, kSrcBG, false, {{counter::kDstInvertToXor, 1}}},
    {"DSTINVERT in 1-5-5-5", 0, ROP_DSTINVERT, BF_PAT_SOLID, Dst::k555, Src::kNone, Pat::kNone, 1,
     false, ROP_PATINVERT, BF_PAT_USED | BF_PAT_SOLID, 0xFF54, 0xFF54, kSrcFG, kSrcBG, false,
     {{counter::kDstInvertToXor, 1}}},
    {"DSTINVERT during software drawing, pre-inverted", 0, ROP_DSTINVERT, 0, Dst::k32, Src::kNone,
     Pat::kNone, 1, true, ROP_PATINVERT, BF_PAT_USED | BF_PAT_SOLID, kWW, kWW, kSrcFG, kSrcBG,
     false, {{counter::kDstInvertToXor, 1}, {counter::kDstInvertExact, 1}}},
    {"DSTINVERT during software drawing, pre-inversion declined", 0, ROP_DSTINVERT, 0, Dst::k32,
     Src::kNone, Pat::kNone, 17, true, ROP_PATINVERT, BF_PAT_USED | BF_PAT_SOLID, kWW, kWW, kSrcFG,
     kSrcBG, false, {{counter::kDstInvertToXor, 1}}},
    {"DSTINVERT with the pattern bit is skipped", 0, ROP_DSTINVERT, BF_PAT_USED, Dst::k32,
     Src::kNone, Pat::kNone, 1, false, ROP_DSTINVERT, BF_PAT_USED, kPatFG, kPatBG, kSrcFG, kSrcBG,
     false, Skipped(ROP_DSTINVERT)},
    {"DSTINVERT with a mono source is skipped", 0, ROP_DSTINVERT, BF_SRC_USED, Dst::k32,
     Src::kMono, Pat::kNone, 1, false, ROP_DSTINVERT, BF_SRC_USED, kPatFG, kPatBG, kSrcFG, kSrcBG,
     false, Skipped(ROP_DSTINVERT)},
    {"mono XOR source expanded", 0, ROP_SRCINVERT, BF_SRC_USED, Dst::k32, Src::kMono, Pat::kNone,
     1, false, ROP_SRCINVERT, BF_SRC_USED, kPatFG, kPatBG, kSrcFG, kSrcBG, true,
     {{counter::kPtrXorToColour, 1}}},
    {"mono XOR source onto 5-6-5 is skipped", 0, ROP_SRCINVERT, BF_SRC_USED, Dst::k565,
     Src::kMono, Pat::kNone, 1, false, ROP_SRCINVERT, BF_SRC_USED, kPatFG, kPatBG, kSrcFG, kSrcBG,
     false, Skipped(ROP_SRCINVERT)},
    {"mono XOR source in two rectangles is skipped", 0, ROP_SRCINVERT, BF_SRC_USED, Dst::k32,
     Src::kMono, Pat::kNone, 2, false, ROP_SRCINVERT, BF_SRC_USED, kPatFG, kPatBG, kSrcFG, kSrcBG,
     false, Skipped(ROP_SRCINVERT)},
    {"mono XOR source with another flag is skipped", 0, ROP_SRCINVERT,
     BF_SRC_CONVERT | BF_SRC_USED, Dst::k32, Src::kMono, Pat::kNone, 1, false, ROP_SRCINVERT,
     BF_SRC_CONVERT | BF_SRC_USED, kPatFG, kPatBG, kSrcFG, kSrcBG, false, Skipped(ROP_SRCINVERT)},
    {"mono XOR source on the screen is skipped", 0, ROP_SRCINVERT, BF_SRC_USED, Dst::k32,
     Src::kMonoScreen, Pat::kNone, 1, false, ROP_SRCINVERT, BF_SRC_USED, kPatFG, kPatBG, kSrcFG,
     kSrcBG, false, Skipped(ROP_SRCINVERT)},
    {"mono XOR source the expansion declines is skipped", 0, ROP_SRCINVERT, BF_SRC_USED, Dst::k32,
     Src::kMonoNoBits, Pat::kNone, 1, false, ROP_SRCINVERT, BF_SRC_USED, kPatFG, kPatBG, kSrcFG,
     kSrcBG, false, Skipped(ROP_SRCINVERT)},
    {"colour XOR source: no colour work, the source conversion takes it", 0, ROP_SRCINVERT,
     BF_SRC_USED, Dst::k32, Src::kColour, Pat::kNone, 1, false, ROP_SRCINVERT, BF_SRC_USED, kPatFG,
     kPatBG, kSrcFG, kSrcBG, true, kColourSourceConverted},
    // 0x03: two low flag bits without a name, which the rewrite keeps.
    {"pattern XOR during software drawing is staged", 0, ROP_PATINVERT, BF_PAT_USED | 0x03,
     Dst::k32, Src::kNone, Pat::kMono, 1, true, ROP_SRCCOPY, BF_SRC_USED | 0x03, kPatFG, 0, kSrcFG,
     kSrcBG, true, {{counter::kPatXorExact, 1}}},
    {"pattern XOR otherwise warms both pattern colours", 0, ROP_PATINVERT, BF_PAT_USED, Dst::k32,
     Src::kNone, Pat::kMono, 1, false, ROP_PATINVERT, BF_PAT_USED, kWarmPatFG, kWarmPatBG, kSrcFG,
     kSrcBG, false, kWarmed},
    {"solid pattern XOR warms its colour", 0, ROP_PATINVERT, BF_PAT_USED | BF_PAT_SOLID, Dst::k32,
     Src::kNone, Pat::kNone, 1, false, ROP_PATINVERT, BF_PAT_USED | BF_PAT_SOLID, kWarmPatFG,
     kPatBG, kSrcFG, kSrcBG, false, kWarmed},
    {"pattern XOR without a pattern bitmap is skipped", 0, ROP_PATINVERT, BF_PAT_USED, Dst::k32,
     Src::kNone, Pat::kNone, 1, false, ROP_PATINVERT, BF_PAT_USED, kPatFG, kPatBG, kSrcFG, kSrcBG,
     false, Skipped(ROP_PATINVERT)},
    {"pattern XOR with an 8-bpp pattern is skipped", 0, ROP_PATINVERT, BF_PAT_USED, Dst::k32,
     Src::kNone, Pat::k8Bpp, 1, false, ROP_PATINVERT, BF_PAT_USED, kPatFG, kPatBG, kSrcFG, kSrcBG,
     false, Skipped(ROP_PATINVERT)},
    {"pattern XOR with BF_PAT_KEEP_COLOURS warms nothing", 0, ROP_PATINVERT,
     BF_PAT_KEEP_COLOURS | BF_PAT_USED, Dst::k32, Src::kNone, Pat::kMono, 1, false, ROP_PATINVERT,
     BF_PAT_KEEP_COLOURS | BF_PAT_USED, kPatFG, kPatBG, kSrcFG, kSrcBG, false, kNone},
    {"solid pattern copy warms its colour", 0, ROP_PATCOPY, BF_PAT_USED | BF_PAT_SOLID, Dst::k32,
     Src::kNone, Pat::kNone, 1, false, ROP_PATCOPY, BF_PAT_USED | BF_PAT_SOLID, kWarmPatFG, kPatBG,
     kSrcFG, kSrcBG, false, kWarmed},
    {"solid pattern copy in 1-5-5-5", 0, ROP_PATCOPY, BF_PAT_USED | BF_PAT_SOLID, Dst::k555,
     Src::kNone, Pat::kNone, 1, false, ROP_PATCOPY, BF_PAT_USED | BF_PAT_SOLID, 0x00FFFF54, kPatBG,
     kSrcFG, kSrcBG, false, kWarmed},
    {"mono pattern copy warms both colours", 0, ROP_PATCOPY, BF_PAT_USED, Dst::k32, Src::kNone,
     Pat::kMono, 1, false, ROP_PATCOPY, BF_PAT_USED, kWarmPatFG, kWarmPatBG, kSrcFG, kSrcBG, false,
     kWarmed},
    {"pattern copy with BF_PAT_KEEP_COLOURS warms nothing and is not skipped", 0, ROP_PATCOPY,
     BF_PAT_KEEP_COLOURS | BF_PAT_USED, Dst::k32, Src::kNone, Pat::kMono, 1, false, ROP_PATCOPY,
     BF_PAT_KEEP_COLOURS | BF_PAT_USED, kPatFG, kPatBG, kSrcFG, kSrcBG, false, kNone},
    {"pattern with another rop is skipped", 0, ROP_PATAND, BF_PAT_USED | BF_PAT_SOLID, Dst::k32,
     Src::kNone, Pat::kNone, 1, false, ROP_PATAND, BF_PAT_USED | BF_PAT_SOLID, kPatFG, kPatBG,
     kSrcFG, kSrcBG, false, Skipped(ROP_PATAND)},
    {"mono source copy warms both source colours", 0, ROP_SRCCOPY, BF_SRC_USED, Dst::k32,
     Src::kMono, Pat::kNone, 1, false, ROP_SRCCOPY, BF_SRC_USED, kPatFG, kPatBG, kWarmSrcFG,
     kWarmSrcBG, false, kWarmed},
    {"mono source with another rop is skipped", 0, ROP_SRCAND, BF_SRC_USED, Dst::k32, Src::kMono,
     Pat::kNone, 1, false, ROP_SRCAND, BF_SRC_USED, kPatFG, kPatBG, kSrcFG, kSrcBG, false,
     Skipped(ROP_SRCAND)},
    {"pattern copy with a mono source is skipped for the source", 0, ROP_PATCOPY,
     BF_PAT_USED | BF_PAT_SOLID | BF_SRC_USED, Dst::k32, Src::kMono, Pat::kNone, 1, false,
     ROP_PATCOPY, BF_PAT_USED | BF_PAT_SOLID | BF_SRC_USED, kPatFG, kPatBG, kSrcFG, kSrcBG, false,
     Skipped(ROP_PATCOPY)},
    {"colour source copy: no colour work, the source conversion takes it", 0, ROP_SRCCOPY,
     BF_SRC_USED, Dst::k32, Src::kColour, Pat::kNone, 1, false, ROP_SRCCOPY, BF_SRC_USED, kPatFG,
     kPatBG, kSrcFG, kSrcBG, true, kColourSourceConverted},
    {"neither source nor pattern passes", 0, ROP_WHITENESS, 0, Dst::k32, Src::kNone, Pat::kNone,
     1, false, ROP_WHITENESS, 0, kPatFG, kPatBG, kSrcFG, kSrcBG, false, kNone},
};
// clang-format on

TEST_F(BitBltTest, DecisionTable) {
  for (const DecisionCase &c : kDecisions) {
    SCOPED_TRACE(c.name);
    // ExpectCounters compares whole values and not differences, so counts left by the row before
    // would fail this one.
    ZeroCounters();
    // Starts each row with an empty cache, so that its result cannot depend on colours an earlier
    // row left there.
    chain().bltColourCache = ColourCache{};
    // Set by hand in place of sending a blit that is answered RC_SIMULATE. It has to be set again
    // for each row, as the blit sent at the end of a row rewrites it.
    chain().lastBlitSimulated = c.simulated ? 1 : 0;

    const ULONG dstType = c.dst == Dst::kMemory ? BMAP_MEMORY : c.dst == Dst::k555 ? BMAP_555 : 0;
    // kNone falls to 16 here, which has no effect: the record then gets a null pointer and not
    // this bitmap.
    const ULONG dstBpp = c.dst == Dst::k32 || c.dst == Dst::kMemory ? 32
                         : c.dst == Dst::k8Bpp                      ? 8
                                                                    : 16;
    Bitmap destination = Bitmap::Screen(8, 2, dstBpp, dstType);
    // Eight pixels at 1 bpp fill one byte a row. With 0 bytes a row the buffer is empty although
    // the record still says 8 by 2, which is the source the expansion declines.
    Bitmap monoSource(c.src == Src::kMonoScreen ? 0 : BMAP_MEMORY, 8, 2, 1,
                      c.src == Src::kMonoNoBits ? 0 : 1);
    Bitmap colourSource(BMAP_MEMORY, 8, 2, 32, 32);
    Bitmap monoPattern(BMAP_MEMORY, 8, 8, 1, 1);
    Bitmap bytePattern(BMAP_MEMORY, 8, 8, 8, 8);
    // Half the bits of each row are set, so both pattern colours take part. The count must not
    // exceed the eight bytes allocated: a larger buffer would move, and the record's pointer would
    // be left on the old one.
    monoPattern.bits.assign(8, 0xF0);
    // The first two rectangles are the two rows of the 8 by 2 destination, and the other fifteen
    // are empty. The row with 17 blits can thus be walked to its end without leaving the array or
    // the bitmap.
    BLTRECT rects[17] = {{0, 0, 8, 1}, {0, 1, 8, 1}};
    POINTL origins[17] = {};

    BITBLTINFO blt = MakeBlit(c.rop, c.flags, c.dst == Dst::kNone ? nullptr : &destination.info);
    // MakeBlit has already entered the full size, so 0 in the table leaves that in place.
    if (c.length != 0) blt.ulLength = c.length;
    blt.cBlits = c.cBlits;
    blt.ulPatFGColor = kPatFG;
    // The staged pattern XOR is tested with a background of 0, which is why its row in the table
    // expects 0 there and not kPatBG.
    blt.ulPatBGColor = c.pat == Pat::kMono && c.simulated ? 0 : kPatBG;  // white and black XOR
    blt.ulSrcFGColor = kSrcFG;
    blt.ulSrcBGColor = kSrcBG;
    blt.pSrcBmapInfo = c.src == Src::kNone     ? nullptr
                       : c.src == Src::kColour ? &colourSource.info
                                               : &monoSource.info;
    blt.pPatBmapInfo = c.pat == Pat::kNone   ? nullptr
                       : c.pat == Pat::kMono ? &monoPattern.info
                                             : &bytePattern.info;
    // Set even when the row has no source or pattern, so that a rewrite which replaces a pointer
    // it should leave alone shows up in the comparison.
    blt.aptlSrcOrg = origins;
    blt.aptlPatOrg = origins;
    blt.abrDst = rects;

    // Copied before the blit is sent, since the filter rewrites the caller's record in place; a
    // copy taken afterwards would agree with whatever the filter had done.
    BITBLTINFO expected = blt;
    expected.ulROP = c.rop2;
    expected.ulBltFlags = c.flags2;
    expected.ulPatFGColor = c.patFG;
    expected.ulPatBGColor = c.patBG;
    expected.ulSrcFGColor = c.srcFG;
    expected.ulSrcBGColor = c.srcBG;
    // Bitmap and origins are replaced together: the caller's origins belong to the caller's bitmap
    // and not to the staging one.
    if (c.srcStaged) {
      expected.pSrcBmapInfo = &staging().stagingBitmap;
      expected.aptlSrcOrg = staging().stagingOrigins;
    }
    ExpectSameRecord(Send(blt), expected);
    // Memory and 8-bpp destinations count as examined although their blits are then skipped: their
    // type and depth are still recorded. For a short record or a null destination those words must
    // stay zero.
    const bool examined = c.length == 0 && c.dst != Dst::kNone;
    ExpectCounters(examined ? &destination.info : nullptr, c.moved);
  }
}

// A record that the destination-invert or the pattern rewrite changed, passed again after the
// caller changed (or did not change) some of it. It comes with ulLength 64, so that nothing
// but the put-back touches it and the driver shows what the put-back did.
struct PutBackCase {
  const char *name;
  // Called on the record after its first trip, when it already holds the rewritten fields. It
  // plays the caller who fills in part of the record and passes it again.
  void (*refill)(BITBLTINFO &);
  // All or nothing: either the saved fields all return, or the record goes on exactly as refill
  // left it.
  bool putBack;
};

// The record is recognised by its address and by the four fields the rewrite wrote: ulROP,
// ulBltFlags and both pattern colours. If one of them differs, the caller has filled the record
// anew, and restoring the old values would destroy the new request.
TEST_F(BitBltTest, AnInvertRewriteIsPutBackOnlyWhileTheRecordCarriesIt) {
  const PutBackCase cases[] = {
      {"unchanged", [](BITBLTINFO &) {}, true},
      {"other fields changed",
       [](BITBLTINFO &b) {
         // Neither field is written by the invert rewrite, so changing them does not stop the
         // put-back, and the new values must reach the driver.
         b.cBlits = 3;
         b.ulSrcFGColor = 9;
       },
       true},
      {"ulPatFGColor changed", [](BITBLTINFO &b) { b.ulPatFGColor = 0x123; }, false},
      {"ulPatBGColor changed", [](BITBLTINFO &b) { b.ulPatBGColor = 0x123; }, false},
      {"ulROP changed", [](BITBLTINFO &b) { b.ulROP = ROP_PATCOPY; }, false},
      {"ulBltFlags changed", [](BITBLTINFO &b) { b.ulBltFlags = BF_PAT_USED | BF_PAT_SOLID; },
       false},
  };
  for (const PutBackCase &c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap screen = Bitmap::Screen(4, 4, 32);
    // BF_SRC_CONVERT passes through the rewrite and must be there after the put-back too, which
    // shows that the saved flags return and not a plain 0.
    BITBLTINFO blt = MakeBlit(ROP_DSTINVERT, BF_SRC_CONVERT, &screen.info);
    // Two different values, both overwritten with warm white by the rewrite, so the put-back can
    // only get them from the save and cannot mix them up unnoticed.
    blt.ulPatFGColor = 0x11;
    blt.ulPatBGColor = 0x22;
    Send(blt);
    // The save is keyed by the record's address; 0 means that none is pending.
    EXPECT_EQ(chain().invSavedBlit, reinterpret_cast<std::uintptr_t>(&blt));

    c.refill(blt);
    blt.ulLength = 64;
    // Taken after refill, so the caller's changes are part of what is expected. With putBack false
    // nothing is added: the driver must see the record as it stands now.
    BITBLTINFO expected = blt;
    if (c.putBack) {
      expected.ulROP = ROP_DSTINVERT;
      expected.ulBltFlags = BF_SRC_CONVERT;
      expected.ulPatFGColor = 0x11;
      expected.ulPatBGColor = 0x22;
    }
    ExpectSameRecord(Send(blt), expected);
    // The save is used up in both outcomes. One that stayed after a mismatch could later be
    // applied to an unrelated blit built at the same address.
    EXPECT_EQ(chain().invSavedBlit, 0u);
  }
}

// The staged rewrite is recognised by other fields than the invert one: ulROP, ulBltFlags and
// pSrcBmapInfo count, while the colours may change.
TEST_F(BitBltTest, APatternRewriteIsPutBackOnlyWhileTheRecordCarriesIt) {
  // Needed for the staging: otherwise the pattern XOR would have its colours warmed, as in the
  // decision table, and would stay a pattern XOR. The driver keeps answering RC_SIMULATE, so this
  // holds for all the rows.
  StartSoftwareDrawing();
  Bitmap screen = Bitmap::Screen(8, 8, 32);
  Bitmap pattern(BMAP_MEMORY, 8, 8, 1, 1);
  // Serves only as an address to be replaced and restored; the blit does not set BF_SRC_USED, so
  // it does not ask for a source.
  BMAPINFO callerSource{};
  POINTL callerOrigins[1] = {};
  BLTRECT rect{0, 0, 8, 8};
  POINTL patternOrigin{0, 0};
  const PutBackCase cases[] = {
      {"unchanged", [](BITBLTINFO &) {}, true},
      {"colours changed",
       [](BITBLTINFO &b) {
         // The put-back leaves both colours alone, so the driver must receive the values set here
         // and not those of the first pass.
         b.ulPatFGColor = 0;
         b.ulSrcFGColor = 1;
       },
       true},
      {"ulROP changed", [](BITBLTINFO &b) { b.ulROP = ROP_SRCINVERT; }, false},
      {"ulBltFlags changed", [](BITBLTINFO &b) { b.ulBltFlags = BF_SRC_USED; }, false},
      {"pSrcBmapInfo changed", [](BITBLTINFO &b) { b.pSrcBmapInfo = nullptr; }, false},
  };
  for (const PutBackCase &c : cases) {
    SCOPED_TRACE(c.name);
    BITBLTINFO blt = MakeBlit(ROP_PATINVERT, BF_SRC_CONVERT | BF_PAT_USED, &screen.info);
    // White on a background of 0, which MakeBlit leaves there: the same pair of colours as in the
    // staged row of the decision table.
    blt.ulPatFGColor = 0xFFFFFF;
    blt.pPatBmapInfo = &pattern.info;
    blt.pSrcBmapInfo = &callerSource;
    blt.aptlSrcOrg = callerOrigins;
    blt.aptlPatOrg = &patternOrigin;
    blt.abrDst = &rect;
    blt.cBlits = 1;
    const BITBLTINFO staged = Send(blt);
    EXPECT_EQ(staged.ulROP, ROP_SRCCOPY);
    // BF_PAT_USED gives way to BF_SRC_USED, and the flag that has nothing to do with the pattern
    // stays.
    EXPECT_EQ(staged.ulBltFlags, BF_SRC_CONVERT | BF_SRC_USED);
    EXPECT_EQ(chain().patSavedBlit, reinterpret_cast<std::uintptr_t>(&blt));

    c.refill(blt);
    blt.ulLength = 64;
    BITBLTINFO expected = blt;
    // Four fields return, the source origins among them; left behind, they would still point into
    // the staging area.
    if (c.putBack) {
      expected.ulROP = ROP_PATINVERT;
      expected.ulBltFlags = BF_SRC_CONVERT | BF_PAT_USED;
      expected.pSrcBmapInfo = &callerSource;
      expected.aptlSrcOrg = callerOrigins;
    }
    ExpectSameRecord(Send(blt), expected);
    EXPECT_EQ(chain().patSavedBlit, 0u);
  }
}

// Both records stay in use at once, so each pass rewrites one while the save of the other is
// pending. This works only because the two kinds of rewrite keep separate saves: with a shared
// one, the pattern blit would replace the save of the invert.
TEST_F(BitBltTest, ARecordPassedAgainUnchangedIsPutBackAndRewrittenAfresh) {
  StartSoftwareDrawing();
  Bitmap screen = Bitmap::Screen(8, 8, 32);
  Bitmap pattern(BMAP_MEMORY, 8, 8, 1, 1);
  BLTRECT rect{0, 0, 8, 8};
  POINTL patternOrigin{0, 0};
  BITBLTINFO invert = MakeBlit(ROP_DSTINVERT, 0, &screen.info);
  BITBLTINFO patternXor = MakeBlit(ROP_PATINVERT, BF_PAT_USED, &screen.info);
  patternXor.ulPatFGColor = 0xFFFFFF;
  patternXor.pPatBmapInfo = &pattern.info;
  patternXor.aptlPatOrg = &patternOrigin;
  patternXor.abrDst = &rect;
  patternXor.cBlits = 1;
  for (int pass = 0; pass < 2; ++pass) {
    // Without the put-back the second pass would warm warm white again, or see a plain copy.
    const BITBLTINFO inverted = Send(invert);
    EXPECT_EQ(inverted.ulROP, ROP_PATINVERT);
    EXPECT_EQ(inverted.ulBltFlags, BF_PAT_USED | BF_PAT_SOLID);
    // This is the check that catches a missing put-back, as the rop and the flags would look the
    // same. Warm white warmed once more would be 0x00FFB76B: 216 * 0.85 = 183 and 165 * 0.65 =
    // 107.
    EXPECT_EQ(inverted.ulPatFGColor, 0x00FFD8A5u);
    const BITBLTINFO staged = Send(patternXor);
    EXPECT_EQ(staged.ulROP, ROP_SRCCOPY);
    EXPECT_EQ(staged.ulBltFlags, BF_SRC_USED);
  }
  // The counters are not cleared between the passes, so 2 means that each pass did its own
  // rewrite. A kXf of 0 shows that neither record went through the plain warming of pattern
  // colours.
  EXPECT_EQ(word(counter::kDstInvertToXor), 2u);
  EXPECT_EQ(word(counter::kPatXorExact), 2u);
  EXPECT_EQ(word(counter::kXf), 0u);
}

// There is room for one invert save. It outlives blits of other records and a spell with night
// mode off, and it is lost when a second invert is rewritten.
TEST_F(BitBltTest, PendingSavesWaitForTheirRecordAndANewerRewriteReplacesThem) {
  Bitmap screen = Bitmap::Screen(4, 4, 32);
  BITBLTINFO first = MakeBlit(ROP_DSTINVERT, 0, &screen.info);
  // Its flags differ from those of the first record, so the put-back at the end shows whose save
  // was used.
  BITBLTINFO second = MakeBlit(ROP_DSTINVERT, BF_SRC_CONVERT, &screen.info);
  BITBLTINFO other = MakeBlit(ROP_PATCOPY, BF_PAT_USED | BF_PAT_SOLID, &screen.info);
  Send(first);
  Send(other);  // another record leaves the save pending
  EXPECT_EQ(chain().invSavedBlit, reinterpret_cast<std::uintptr_t>(&first));

  // Night mode off: the record passes as it is and the save stays pending.
  KVSetConfig(0, 100, 85, 65);
  // The rop is still the rewritten one from the first trip: with night mode off nothing is put
  // back, even for the very record the save belongs to.
  EXPECT_EQ(Send(first).ulROP, ROP_PATINVERT);
  EXPECT_EQ(chain().invSavedBlit, reinterpret_cast<std::uintptr_t>(&first));
  KVSetConfig(1, 100, 85, 65);

  // A newer rewrite replaces the save: the first record keeps its rewritten fields.
  Send(second);
  // With the short length neither record is rewritten again, so the rop the driver sees tells
  // whether a put-back took place.
  first.ulLength = 64;
  second.ulLength = 64;
  EXPECT_EQ(Send(first).ulROP, ROP_PATINVERT);
  // Sending the first record must not use up the save, since the address in it is that of the
  // second.
  EXPECT_EQ(chain().invSavedBlit, reinterpret_cast<std::uintptr_t>(&second));
  const BITBLTINFO putBack = Send(second);
  EXPECT_EQ(putBack.ulROP, ROP_DSTINVERT);
  EXPECT_EQ(putBack.ulBltFlags, BF_SRC_CONVERT);
  // 0 is the colour MakeBlit left in the record, in place of the warm white written by the
  // rewrite.
  EXPECT_EQ(putBack.ulPatFGColor, 0u);
}

}  // namespace
}  // namespace kv::test
