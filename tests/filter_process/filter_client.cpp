// Loads the filter library by module name (argv[1], default KELVO023), as a client
// program does, and obeys one command a line on stdin, answering each on stdout:
//   set <on> <r> <g> <b>   -> KVSetConfig, "ok"
//   init [gid]             -> GHI_CMD_INIT as that gid (default 1) with a driver that does
//                             nothing; its result
//   caps <gid>             -> GHI_CMD_QUERYCAPS as that gid: its result and the class name
//                             answered, "-" for none
//   word <index>           -> counter block word
//   wait <seen> <ms>       -> KVWaitConfig: the configuration generation once it is no
//                             longer <seen> or the time (ms, -1: none) is up
//   exit, or end of input  -> ends, unloading the library
// The first line out is "loaded" or "load failed rc=<code>".
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>

#include "common/client_exports.h"
#include "common/counter_words.h"
#include "common/gradd.h"
#include "platform/module_loader.h"

namespace {

ULONG IdleDriver(ULONG, ULONG, void *, void *) { return RC_SUCCESS; }

template <typename Function>
Function Bind(kv::platform::Module *module, ULONG ordinal) {
  void *address = nullptr;
  kv::platform::QueryProcAddr(module, ordinal, &address);
  return reinterpret_cast<Function>(address);
}

}  // namespace

int main(int argc, char **argv) {
  ::alarm(60);  // a client that a broken test forgets still ends
  const char *moduleName = argc > 1 ? argv[1] : kv::kFilterModuleName;
  char failName[260] = "";
  kv::platform::Module *module = nullptr;
  const ULONG rc = kv::platform::LoadModule(failName, sizeof failName, moduleName, &module);
  if (rc != kv::platform::kLoadOk) {
    std::cout << "load failed rc=" << rc << std::endl;
    return 1;
  }
  const auto hwEntry = Bind<PFNHWENTRY>(module, kv::kOrdinalHWEntry);
  const auto getCounters = Bind<PFN_KVGETCOUNTERS>(module, kv::kOrdinalGetCounters);
  const auto setConfig = Bind<PFN_KVSETCONFIG>(module, kv::kOrdinalSetConfig);
  const auto waitConfig = Bind<PFN_KVWAITCONFIG>(module, kv::kOrdinalWaitConfig);
  std::cout << "loaded" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream command(line);
    std::string verb;
    command >> verb;
    ULONG on = 0, r = 0, g = 0, b = 0, index = 0;
    LONG timeoutMs = 0;
    if (verb == "exit") break;
    if (verb == "set" && command >> on >> r >> g >> b) {
      setConfig(on, r, g, b);
      std::cout << "ok" << std::endl;
    } else if (verb == "init") {
      ULONG gid = 1;
      command >> gid;
      GDDINITIN in{sizeof(GDDINITIN), &IdleDriver};
      GDDINITOUT out{sizeof(GDDINITOUT), 0};
      std::cout << hwEntry(gid, GHI_CMD_INIT, &in, &out) << std::endl;
    } else if (verb == "caps" && command >> index) {
      CAPSINFO caps{sizeof(CAPSINFO), nullptr, 0};
      const ULONG answer = hwEntry(index, GHI_CMD_QUERYCAPS, nullptr, &caps);
      std::cout << answer << " " << (caps.pszFunctionClassID ? caps.pszFunctionClassID : "-") << std::endl;
    } else if (verb == "wait" && command >> index >> timeoutMs) {
      std::cout << waitConfig(index, timeoutMs) << std::endl;
    } else if (verb == "word" && command >> index && index < kv::counter::kWords) {
      std::cout << getCounters()[index] << std::endl;
    } else {
      std::cout << "error" << std::endl;
    }
  }
  return 0;
}
