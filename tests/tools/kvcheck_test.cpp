// kvcheck run as a process: against modules that are missing, lack the export, or hand
// out another build's counter block; against the real filter after a known sequence of
// commands through the chain; and against a block that has something on every line.
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/tool_test.h"

namespace {

using namespace kv::test;

const std::string kNotInChain =
    "DLL is loaded but VMAN has not initialised it (magic=0): it is not in the GRADD chain.\n"
    "Check SET C1=GENGRADD,SBFILTER,KELVO023 in CONFIG.SYS and reboot.\n";
const std::string kOtherBuild =
    "WRONG BUILD: loaded DLL magic=4B320022, KVCHECK expects 4B320023.\n"
    "The old (locked) DLL is still active. Load the new DLL under its new name.\n";

struct RefusalCase {
  const char *label;
  std::vector<std::string> args;
  std::string out;
  int exitCode;
};

class KvcheckRefusalTest : public ToolTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(KvcheckRefusalTest, PrintsWhyAndExits) {
  std::vector<std::string> argv{kKvcheck};
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  const ProgramResult result = Run(argv);
  EXPECT_EQ(result.out, GetParam().out);
  EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
}

// clang-format off
const RefusalCase kRefusals[] = {
    {"DefaultModuleIsTheShippedFilter", {}, kNotInChain, 4},
    {"ModuleNotFound", {"NoSuchModule", "ignored"},
     "DosLoadModule NoSuchModule rc=2 (NoSuchModule)\n", 1},
    {"ModuleWithoutKVGetCounters", {KV_NO_CLIENT_EXPORTS_MODULE},
     "DosQueryProcAddr ordinal 2 rc=182\n", 1},
    {"FilterNoChainInitialised", {"KELVO023"}, kNotInChain, 4},
    {"AnotherBuildsMagic", {KV_OTHER_BUILD_MODULE}, kOtherBuild, 4},
    {"NoCounterBlockAtAll", {KV_NULL_BLOCK_MODULE},
     "WRONG BUILD: loaded DLL hands out no counter block, KVCHECK expects one.\n", 4},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, KvcheckRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

TEST_F(ToolTest, KvcheckWithoutArgumentLoadsKelvo023AlongTheLibraryPath) {
  TempDir libDir;
  std::filesystem::create_symlink(KV_OTHER_BUILD_MODULE, libDir / "kelvo023.so");
  const ProgramResult result = Run({kKvcheck}, {{"KELVO_LIBPATH", libDir.path().c_str()}});
  EXPECT_EQ(result.out, kOtherBuild);
  EXPECT_EQ(result.exitCode, 4);
}

// Eight hexadecimal digits, as the report prints addresses.
std::string Hex8(ULONG value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The report of the real filter after a known sequence through the chain: lines, text and
// blits of every kind the filter treats, so that every line of the report moves.
TEST_F(ToolTest, KvcheckReportsTheChainsCounters) {
  ChainHolder chain(Env());
  EXPECT_EQ(chain("call 5 9"), 3u);  // no chain yet: noChain
  EXPECT_EQ(chain("init 7"), 0u);
  EXPECT_EQ(chain("config 1 90 80 70"), 0u);
  chain("line 3 0 32 0xFFFFFF 0");  // screen, 32 bpp: warmed (xf)
  chain("text 3 1 32 0xFFFFFF 0");  // memory bitmap: skipMem
  chain("text 3 0 8 0xFF 0");       // screen of 8 bpp: skipBpp

  // Blits (each of one rectangle at the destination's top left corner), the driver
  // answering RC_SUCCESS.
  const ULONG screen = chain("bitmap screen 0 64 48 32");
  const ULONG offscreen = chain("bitmap offscreen 0 32 16 32");
  chain("bitmap picture 1 16 8 32");
  chain("bitmap photo 1 10 6 24");
  chain("bitmap saved 1 8 8 32");
  chain("bitmap mask 1 16 16 1");
  // Memory to screen: converted, 8 x 4 pixels.
  chain("blit 3 picture screen 0xCC 0x04 2 1 8 4");
  // External bits reaching left of the source: clipped and sampled, 7 x 4 pixels converted.
  chain("blit 3 picture screen 0xCC 0x1004 -3 2 10 4");
  // Wholly outside the source: clipped and sampled, nothing inside.
  chain("blit 3 picture screen 0xCC 0x04 20 -5 4 4");
  // A 24-bit source stretched and flipped: 6 x 4 pixels converted.
  chain("blit 3 photo screen 0xCC 0x404004 1 1 6 4");
  // A colour source under ROP 88: not converted, 88 tallied.
  chain("blit 3 picture screen 0x88 0x04 0 0 4 4");
  // Screen to memory (skipMem): handed back unwarmed, 8 x 8 pixels.
  chain("blit 3 screen saved 0xCC 0x04 4 2 8 8");
  // Between two video-memory bitmaps: sampled, not converted.
  chain("blit 3 offscreen screen 0xCC 0x04 0 0 16 8");
  // The pointer's XOR step, then its AND step (a monochrome source under ROP 88: skipped,
  // 88 tallied again).
  chain("blit 3 mask screen 0x66 0x04 0 0 16 16");
  chain("blit 3 mask screen 0x88 0x04 0 0 16 16");
  // DSTINVERT after a blit the driver drew itself: an XOR with warm white, not exact.
  chain("blit 3 - screen 0x55 0 0 0 8 8");
  // Software drawing: DSTINVERT after a blit answered RC_SIMULATE is done exactly, and so
  // is a halftone XOR.
  chain("driver 1");
  chain("blit 3 - screen 0x55 0 0 0 8 8");
  chain("blit 3 - screen 0x55 0 0 0 8 8");
  chain("blit 3 - screen 0x5A 0x08 0 0 8 8");

  chain("line 3 0x100 16 0x7FFF 0");  // screen, 1-5-5-5: warmed (xf), the last destination
  for (const char *result : {"0", "1", "1", "2", "7"}) {  // 7 counts as error by its low bits
    chain(std::string("driver ") + result);
    EXPECT_EQ(chain("call 3 8"), std::stoul(result));  // blits without a record
  }
  EXPECT_EQ(chain("call 3 10"), 1u);  // pointer: drawn in software
  EXPECT_EQ(chain("call 7 20"), 0u);  // the filter's own gid: answered by the filter
  chain("call 3 23");
  chain("call 3 30");  // not counted
  chain("config 0 150 0 50");

  const ProgramResult result = Run({kKvcheck, "KELVO023"});

  // The sample holds the low 32 bits of the two bitmaps' addresses in the holder.
  const std::string vramSample =
      "  vram sample 0: 32x16 bpl=128 type=00000000 bpp=32 src=" + Hex8(offscreen) +
      " dst=" + Hex8(screen) + " flags=00000004 rop=CC\n";
  EXPECT_EQ(result.out,
            "magic=4B320023 (this build)\n"
            "gid=7 noChain=1 xf=2 skipMem=2 skipBpp=1\n"
            "BITBLT result: ok=11 simulate=5 unsupp=1 error=1\n"
            "ropSkip=1\n"
            "SRC converted=3 pixels=148 | skip: rop=1 flag=0 tooBig=0 many=0 clipped=2 | "
            "stretch=1 (converted when srcConv rises)\n"
            "  memory source 24 bpp: 1\n"
            "  memory source 32 bpp: 5\n"
            "  skipped ROP 88 x2\n"
            "screen->memory reads handed back unwarmed: 1\n"
            "pointer XOR steps turned into colour source: 1\n"
            "DSTINVERT (ROP 55) turned into XOR with warm white: 3\n"
            "  of these done exactly (pixels pre-inverted, software drawing): 1\n"
            "patterned XOR (focus rectangles etc.) done exactly: 1\n"
            "blits with external source bits (GpiDrawBits, BF_SRC_CONVERT): 1, with flip: 1\n"
            "memory-source blits with NO rect inside the source bitmap: 1\n"
            "  sample 0: bmp 16x8 bpl=64 type=00000001 | rect at -3,2 ext 10x4 | "
            "flags=00001004 rop=CC dst=00000000 n=1\n"
            "  sample 1: bmp 16x8 bpl=64 type=00000001 | rect at 20,-5 ext 4x4 | "
            "flags=00000004 rop=CC dst=00000000 n=1\n"
            "blits from an offscreen VRAM bitmap (source is not memory and not the destination): "
            "1\n" +
                vramSample +
                "night mode: OFF  R=100% G=1% B=50%  (changes via KVCTL: 2)\n"
                "lastDst: type=00000100 bpp=16\n"
                "cmd[ 0]=1\n"
                "cmd[ 8]=18\n"
                "cmd[ 9]=3\n"
                "cmd[10]=1\n"
                "cmd[18]=2\n"
                "cmd[20]=1\n"
                "cmd[23]=1\n");
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

// A block with something on every line: histogram entries and skipped operations only
// where counted, at most six samples and four VRAM samples however many were counted,
// signed origins, hexadecimal with leading zeros.
TEST_F(ToolTest, KvcheckReportsEveryKindOfLine) {
  const ProgramResult result = Run({kKvcheck, KV_COUNTER_BLOCK_MODULE});
  EXPECT_EQ(result.out,
            "magic=4B320023 (this build)\n"
            "gid=2 noChain=3 xf=4 skipMem=5 skipBpp=6\n"
            "BITBLT result: ok=7 simulate=8 unsupp=9 error=4294967295\n"
            "ropSkip=10\n"
            "SRC converted=14 pixels=21 | skip: rop=15 flag=16 tooBig=17 many=18 clipped=19 | "
            "stretch=20 (converted when srcConv rises)\n"
            "  memory source  1 bpp: 11\n"
            "  memory source 24 bpp: 12\n"
            "  memory source 32 bpp: 13\n"
            "  skipped ROP 5A x22\n"
            "  skipped ROP 0F x23\n"
            "screen->memory reads handed back unwarmed: 24\n"
            "pointer XOR steps turned into colour source: 25\n"
            "DSTINVERT (ROP 55) turned into XOR with warm white: 26\n"
            "  of these done exactly (pixels pre-inverted, software drawing): 27\n"
            "patterned XOR (focus rectangles etc.) done exactly: 28\n"
            "blits with external source bits (GpiDrawBits, BF_SRC_CONVERT): 29, with flip: 30\n"
            "memory-source blits with NO rect inside the source bitmap: 31\n"
            "  sample 0: bmp 100x50 bpl=400 type=00000001 | rect at -3,0 ext 10x20 | "
            "flags=00001004 rop=00 dst=00000000 n=1\n"
            "  sample 1: bmp 101x51 bpl=401 type=00000001 | rect at -2,-1 ext 11x21 | "
            "flags=00001004 rop=05 dst=00000001 n=2\n"
            "  sample 2: bmp 102x52 bpl=402 type=00000001 | rect at -1,-2 ext 12x22 | "
            "flags=00001004 rop=0A dst=00000002 n=3\n"
            "  sample 3: bmp 103x53 bpl=403 type=00000001 | rect at 0,-3 ext 13x23 | "
            "flags=00001004 rop=0F dst=00000003 n=4\n"
            "  sample 4: bmp 104x54 bpl=404 type=00000001 | rect at 1,-4 ext 14x24 | "
            "flags=00001004 rop=14 dst=00000004 n=5\n"
            "  sample 5: bmp 105x55 bpl=405 type=00000001 | rect at 2,-5 ext 15x25 | "
            "flags=00001004 rop=19 dst=00000005 n=6\n"
            "blits from an offscreen VRAM bitmap (source is not memory and not the destination): "
            "32\n"
            "  vram sample 0: 640x480 bpl=2560 type=00000000 bpp=32 src=10000000 dst=A0000000 "
            "flags=00000000 rop=CC\n"
            "  vram sample 1: 641x481 bpl=2561 type=00000100 bpp=32 src=10000001 dst=A0000001 "
            "flags=00000001 rop=CC\n"
            "  vram sample 2: 642x482 bpl=2562 type=00000200 bpp=32 src=10000002 dst=A0000002 "
            "flags=00000002 rop=CC\n"
            "  vram sample 3: 643x483 bpl=2563 type=00000300 bpp=32 src=10000003 dst=A0000003 "
            "flags=00000003 rop=CC\n"
            "night mode: ON  R=90% G=80% B=70%  (changes via KVCTL: 33)\n"
            "lastDst: type=00000101 bpp=16\n"
            "cmd[ 0]=1\n"
            "cmd[ 9]=12\n"
            "cmd[23]=4294967295\n");
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
