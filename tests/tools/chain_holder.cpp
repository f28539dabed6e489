// Holds the filter library KELVO023, loaded by module name, in a process of its own, as
// the display chain does, so that its shared state lives while the tools run; and drives
// the filter through its exports on command, one command a line on stdin, one answer a
// line on stdout (numbers may be written in hex with 0x):
//   init <gid>                          GHI_CMD_INIT with a fake driver as the next entry
//   driver <rc>                         the fake driver answers rc from now on
//   call <gid> <function>               HWEntry without records
//   line <gid> <type> <bpp> <fg> <bg>   GHI_CMD_LINE onto a bitmap of that type and depth
//   text <gid> <type> <bpp> <fg> <bg>   GHI_CMD_TEXT likewise
//   config <on> <r> <g> <b>             KVSetConfig
//   word <k>                            counter word k
//   exit, or end of input
// Each command answers its result as a decimal number, or "error". The first line out
// is "loaded", or why the library could not be had.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/client_exports.h"
#include "common/counter_words.h"
#include "filter/gradd.h"
#include "platform/module_loader.h"

namespace {

ULONG gDriverResult = RC_SUCCESS;

ULONG FakeDriver(ULONG, ULONG, void *, void *) { return gDriverResult; }

struct Filter {
  PFNHWENTRY hwEntry = nullptr;
  PFN_KVGETCOUNTERS getCounters = nullptr;
  PFN_KVSETCONFIG setConfig = nullptr;
};

template <typename Fn>
bool Bind(kv::platform::Module *module, ULONG ordinal, Fn *fn) {
  void *address = nullptr;
  if (kv::platform::QueryProcAddr(module, ordinal, &address) != kv::platform::kLoadOk) return false;
  *fn = reinterpret_cast<Fn>(address);
  return true;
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

// The answer to one command, or nothing when it is not understood.
std::optional<ULONG> Obey(const Filter &filter, const std::string &verb,
                          const std::vector<ULONG> &args) {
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
  if (verb == "config" && takes(4)) return filter.setConfig(args[0], args[1], args[2], args[3]);
  if (verb == "word" && takes(1) && args[0] < kv::counter::kWords)
    return filter.getCounters()[args[0]];
  return std::nullopt;
}

}  // namespace

int main() {
  ::alarm(120);  // a holder that a broken test forgets still ends
  char failName[260] = "";
  kv::platform::Module *module = nullptr;
  const ULONG rc =
      kv::platform::LoadModule(failName, sizeof failName, kv::kFilterModuleName, &module);
  Filter filter;
  if (rc != kv::platform::kLoadOk ||
      !Bind(module, kv::kOrdinalHWEntry, &filter.hwEntry) ||
      !Bind(module, kv::kOrdinalGetCounters, &filter.getCounters) ||
      !Bind(module, kv::kOrdinalSetConfig, &filter.setConfig)) {
    std::cout << "cannot load " << kv::kFilterModuleName << " rc=" << rc << " " << failName
              << std::endl;
    return 1;
  }
  std::cout << "loaded" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb, word;
    words >> verb;
    if (verb == "exit") break;
    std::vector<ULONG> args;
    while (words >> word)
      args.push_back(static_cast<ULONG>(std::strtoul(word.c_str(), nullptr, 0)));
    const std::optional<ULONG> answer = Obey(filter, verb, args);
    if (answer) {
      std::cout << *answer << std::endl;
    } else {
      std::cout << "error" << std::endl;
    }
  }
  return 0;
}
