// Any chain line for the display chain host: it loads, or is refused with a reason. Entries
// are looked up by name in an empty library path, so only names of modules beside the
// fuzzer or in ../lib/kelvo from it load; names with '/' are left out, since the loader
// takes them as paths to open.
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "host/display_chain.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string dir = "/tmp/kv-fuzz-runtime-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  ::setenv("KELVO_RUNTIME_DIR", dir.c_str(), 1);
  ::setenv("KELVO_LIBPATH", "", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string line(reinterpret_cast<const char *>(data), size);
  if (line.find('/') != std::string::npos) return 0;
  const std::vector<std::string> entries = kv::host::SplitChainLine(line);
  if (entries.empty()) std::abort();
  kv::host::DisplayChain chain;
  chain.Load(line);
  return 0;
}
