// Holds the filter library KELVO023, loaded by module name, in a process of its own, as
// the display chain does, so that its shared state lives while the tools run; and drives
// the filter through its exports on command, one command a line on stdin, one answer a
// line on stdout (numbers may be written in hex with 0x):
//   init <gid>                          GHI_CMD_INIT with a fake driver as the next entry
//   driver <rc>                         the fake driver answers rc from now on
//   call <gid> <function>               HWEntry without records
//   line <gid> <type> <bpp> <fg> <bg>   GHI_CMD_LINE onto a bitmap of that type and depth
//   text <gid> <type> <bpp> <fg> <bg>   GHI_CMD_TEXT likewise
//   bitmap <name> <type> <width> <height> <bpp>
//                                       a bitmap, its pixels all 0, kept under that name;
//                                       answers the low 32 bits of its pixels' address
//   blit <gid> <src> <dst> <rop> <flags> <x> <y> <w> <h>
//                                       GHI_CMD_BITBLT of the w x h rectangle at (0, 0) of the
//                                       bitmap dst, its source at (x, y) of the bitmap src ("-":
//                                       none); with BF_STRETCH (x, y, w, h) is the stretch
//                                       record's source rectangle. Monochrome sources and the
//                                       8 x 8 halftone pattern (origin 0, 0) are white on black.
//   config <on> <r> <g> <b>             KVSetConfig
//   churn <r> <g> <b>                   KVSetConfig, night mode on, alternating between these
//                                       percentages and 100 85 65, without end (no answer)
//   forkchurn <r> <g> <b> <us>          churn in a child forked from this process, killed
//                                       with SIGKILL after <us> microseconds while this
//                                       process draws through gid 0; the child's end signal
//   warmcheck <gid>                     a blit of every grey level 0..255 from memory onto the
//                                       screen at 32 bpp: how many channels the driver got
//                                       otherwise than the switch and the percentages in the
//                                       counter block say
//   generation                          the configuration generation
//   word <k>                            counter word k (common/counter_words.h)
//   exit, or end of input
// Each command answers its result as a decimal number, or "error". The first line out
// is "loaded", or why the library could not be had.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/client_exports.h"
#include "common/counter_words.h"
#include "common/gradd.h"
#include "client/filter_binding.h"

namespace {

ULONG gDriverResult = RC_SUCCESS;
// The first row of the source of the last blit the driver was given, at 32 bpp.
std::vector<std::uint32_t> gDriverSourceRow;

ULONG FakeDriver(ULONG, ULONG function, void *pIn, void *) {
  const auto *blit = static_cast<const BITBLTINFO *>(pIn);
  if (function == GHI_CMD_BITBLT && blit != nullptr && blit->pSrcBmapInfo != nullptr &&
      blit->pSrcBmapInfo->ulBpp == 32) {
    const BMAPINFO &source = *blit->pSrcBmapInfo;
    const POINTL origin = blit->aptlSrcOrg[0];
    const ULONG width = blit->abrDst[0].ulXExt;
    // Only a row that lies inside the source: other tests send clipped blits.
    if (origin.x >= 0 && origin.y >= 0 && static_cast<ULONG>(origin.y) < source.ulHeight &&
        static_cast<ULONG>(origin.x) + width <= source.ulWidth) {
      const auto *row = reinterpret_cast<const std::uint32_t *>(
          source.pBits + static_cast<std::size_t>(origin.y) * source.ulBytesPerLine);
      gDriverSourceRow.assign(row + origin.x, row + origin.x + width);
    }
  }
  return gDriverResult;
}

struct Filter {
  PFNHWENTRY hwEntry = nullptr;
  PFN_KVGETCOUNTERS getCounters = nullptr;
  PFN_KVSETCONFIG setConfig = nullptr;
  PFN_KVWAITCONFIG waitConfig = nullptr;
};

// Bitmaps that blits draw from and onto, by name.
struct HeldBitmap {
  std::vector<std::uint8_t> pixels;
  BMAPINFO info{};
};

std::map<std::string, HeldBitmap> gBitmaps;

ULONG LowAddressBits(const void *address) {
  return static_cast<ULONG>(reinterpret_cast<std::uintptr_t>(address));
}

ULONG HoldBitmap(const std::string &name, ULONG type, ULONG width, ULONG height, ULONG bpp) {
  HeldBitmap &held = gBitmaps[name];
  // Rows padded to 4 bytes.
  const ULONG stride = (width * bpp + 31) / 32 * 4;
  held.pixels.assign(std::size_t{stride} * height, 0);
  held.info = {sizeof(BMAPINFO), type, width, height, bpp, stride, held.pixels.data()};
  return LowAddressBits(held.pixels.data());
}

// The bitmap held under `name`, null for "-"; nothing when no bitmap has that name.
std::optional<BMAPINFO *> Named(const std::string &name) {
  if (name == "-") return nullptr;
  const auto found = gBitmaps.find(name);
  if (found == gBitmaps.end()) return std::nullopt;
  return &found->second.info;
}

// One rectangle; args are rop, flags, x, y, w, h.
ULONG Blit(const Filter &filter, ULONG gid, BMAPINFO *source, BMAPINFO *destination,
           const std::vector<ULONG> &args) {
  const ULONG rop = args[0], flags = args[1], width = args[4], height = args[5];
  const auto x = static_cast<LONG>(args[2]), y = static_cast<LONG>(args[3]);
  const auto signedWidth = static_cast<LONG>(width), signedHeight = static_cast<LONG>(height);
  BLTRECT area{0, 0, width, height};
  // The source origin; with BF_STRETCH the stretch record: the source rectangle, then the
  // destination's.
  POINTL origin[4] = {{x, y}, {signedWidth, signedHeight}, {0, 0}, {signedWidth, signedHeight}};
  std::uint8_t halftoneRows[8 * 4] = {};
  for (ULONG row = 0; row < 8; ++row) halftoneRows[row * 4] = row % 2 ? 0x55 : 0xAA;
  BMAPINFO halftone{sizeof(BMAPINFO), BMAP_MEMORY, 8, 8, 1, 4, halftoneRows};
  POINTL patternOrigin{0, 0};

  BITBLTINFO record{};
  record.ulLength = sizeof(BITBLTINFO);
  record.ulBltFlags = flags;
  record.cBlits = 1;
  record.ulROP = rop;
  record.ulSrcFGColor = record.ulPatFGColor = 0xFFFFFF;
  record.ulSrcBGColor = record.ulPatBGColor = 0;
  record.pSrcBmapInfo = source;
  record.pDstBmapInfo = destination;
  record.pPatBmapInfo = &halftone;
  record.aptlSrcOrg = origin;
  record.aptlPatOrg = &patternOrigin;
  record.abrDst = &area;
  return filter.hwEntry(gid, GHI_CMD_BITBLT, &record, nullptr);
}

// Grey levels 0..255 copied onto the screen: the channels that did not arrive warmed by
// the percentages that the counter block shows (read after the blit, which finishes a
// rewrite that a killed writer left).
ULONG WarmCheck(const Filter &filter, ULONG gid) {
  HeldBitmap &source = gBitmaps["warmcheck-source"];
  HoldBitmap("warmcheck-source", BMAP_MEMORY, 256, 1, 32);
  for (ULONG level = 0; level < 256; ++level) {
    const std::uint32_t grey = level << 16 | level << 8 | level;
    std::memcpy(source.pixels.data() + 4 * level, &grey, 4);
  }
  HoldBitmap("warmcheck-screen", 0, 256, 1, 32);
  gDriverSourceRow.clear();
  Blit(filter, gid, &source.info, &gBitmaps["warmcheck-screen"].info,
       {ROP_SRCCOPY, BF_SRC_USED, 0, 0, 256, 1});
  if (gDriverSourceRow.size() != 256) return 3 * 256;
  const kv::counter::ConfigWords config = kv::counter::LoadConfigWords(filter.getCounters());
  // Night mode off hands every level on as it is.
  const ULONG pct[3] = {config.enabled != 0 ? config.r : 100, config.enabled != 0 ? config.g : 100,
                        config.enabled != 0 ? config.b : 100};
  ULONG wrong = 0;
  for (ULONG level = 0; level < 256; ++level)
    for (int channel = 0; channel < 3; ++channel) {
      const ULONG got = gDriverSourceRow[level] >> (16 - 8 * channel) & 0xFF;
      if (got != level * pct[channel] / 100) ++wrong;
    }
  return wrong;
}

// A drawing record of type Record with its colours and destination filled in.
template <typename Record>
ULONG Draw(const Filter &filter, ULONG gid, ULONG function, const std::vector<ULONG> &args) {
  BMAPINFO destination{sizeof(BMAPINFO), args[0], 64, 64, args[1], 64 * 4, nullptr};
  Record record{};
  record.ulLength = sizeof(Record);
  record.ulFGColor = args[2];
  record.ulBGColor = args[3];
  record.pDstBmapInfo = &destination;
  return filter.hwEntry(gid, function, &record, nullptr);
}

// The answer to one command, or nothing when it is not understood. Every word is also
// read as a number; names are taken from the words themselves.
std::optional<ULONG> Obey(const Filter &filter, const std::string &verb,
                          const std::vector<std::string> &words) {
  std::vector<ULONG> args;
  for (const std::string &word : words)
    args.push_back(static_cast<ULONG>(std::strtoul(word.c_str(), nullptr, 0)));
  const auto takes = [&](std::size_t count) { return args.size() == count; };
  if (verb == "init" && takes(1)) {
    GDDINITIN in{sizeof(GDDINITIN), &FakeDriver};
    GDDINITOUT out{sizeof(GDDINITOUT), 0};
    return filter.hwEntry(args[0], GHI_CMD_INIT, &in, &out);
  }
  if (verb == "driver" && takes(1)) return gDriverResult = args[0];
  if (verb == "call" && takes(2)) return filter.hwEntry(args[0], args[1], nullptr, nullptr);
  if (verb == "line" && takes(5))
    return Draw<LINEINFO>(filter, args[0], GHI_CMD_LINE, {args.begin() + 1, args.end()});
  if (verb == "text" && takes(5))
    return Draw<TEXTBLTINFO>(filter, args[0], GHI_CMD_TEXT, {args.begin() + 1, args.end()});
  if (verb == "bitmap" && takes(5)) return HoldBitmap(words[0], args[1], args[2], args[3], args[4]);
  if (verb == "blit" && takes(9)) {
    const std::optional<BMAPINFO *> source = Named(words[1]), destination = Named(words[2]);
    if (!source || !destination) return std::nullopt;
    return Blit(filter, args[0], *source, *destination, {args.begin() + 3, args.end()});
  }
  if (verb == "config" && takes(4)) return filter.setConfig(args[0], args[1], args[2], args[3]);
  if (verb == "churn" && takes(3))
    for (bool given = true;; given = !given)
      given ? filter.setConfig(1, args[0], args[1], args[2]) : filter.setConfig(1, 100, 85, 65);
  if (verb == "forkchurn" && takes(4)) {
    const pid_t child = ::fork();
    if (child == 0) Obey(filter, "churn", {words.begin(), words.end() - 1});
    if (child < 0) return std::nullopt;
    // The chain draws on meanwhile, also while the child dies.
    std::atomic<bool> reaped{false};
    int status = 0;
    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(args[3]));
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      reaped = true;
    });
    while (!reaped) WarmCheck(filter, 0);
    killer.join();
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  if (verb == "warmcheck" && takes(1)) return WarmCheck(filter, args[0]);
  if (verb == "generation" && takes(0)) return filter.waitConfig(0, 0);
  if (verb == "word" && takes(1) && args[0] < kv::counter::kWords)
    return kv::counter::LoadCounterWord(filter.getCounters(), args[0]);
  return std::nullopt;
}

}  // namespace

int main() {
  ::alarm(120);  // a holder that a broken test forgets still ends
  const kv::client::FilterBinding binding = kv::client::BindFilterModule(kv::kFilterModuleName);
  if (!binding.hwEntry || !binding.getCounters || !binding.setConfig || !binding.waitConfig) {
    std::cout << "cannot load " << kv::kFilterModuleName << " rc=" << binding.loadRc << " "
              << binding.failName << std::endl;
    return 1;
  }
  const Filter filter{binding.hwEntry.function, binding.getCounters.function,
                      binding.setConfig.function, binding.waitConfig.function};
  std::cout << "loaded" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream input(line);
    std::string verb, word;
    input >> verb;
    if (verb == "exit") break;
    std::vector<std::string> words;
    while (input >> word) words.push_back(word);
    const std::optional<ULONG> answer = Obey(filter, verb, words);
    if (answer) {
      std::cout << *answer << std::endl;
    } else {
      std::cout << "error" << std::endl;
    }
  }
  return 0;
}
