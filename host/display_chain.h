// The display chain named by a chain line such as "GENGRADD,KELVO023": the display driver
// first, each later entry a filter module loaded by name and chained onto the one before.
#pragma once

#include <string>
#include <vector>

#include "common/client_exports.h"
#include "common/gradd.h"

namespace kv::host {

inline constexpr char kDefaultChainLine[] = "GENGRADD,KELVO023";

// KELVO_CHAIN when set and not empty, else the default line.
std::string ChainLineFromEnvironment();

// The entries of a chain line, blanks around them removed; empty entries are kept, so the
// loader can name them.
std::vector<std::string> SplitChainLine(const std::string &line);

struct ChainFilter {
  std::string name;
  PFNHWENTRY entry;
  ULONG gid;
  PFN_KVSETCONFIG setConfig;      // ordinal 3, null when the module has none
  PFN_KVGETCOUNTERS getCounters;  // ordinal 2, null when the module has none
};

class DisplayChain {
 public:
  // Loads the filters, then sends GHI_CMD_INIT to each entry, driver first, with its own
  // gid (its place in the line) and the entry of the one before. Returns "" or why not,
  // e.g. "cannot load chain module KELVOXX: rc=2 (KELVOXX)".
  std::string Load(const std::string &line);

  // Every drawing command goes in at the head with the display driver's gid.
  ULONG Call(ULONG function, void *pIn, void *pOut) const {
    return head_(kDriverGid, function, pIn, pOut);
  }

  const std::vector<ChainFilter> &filters() const { return filters_; }
  // The first filter with a KVSetConfig export, or null.
  const ChainFilter *ConfigurableFilter() const;

  // The chain entered where `filter` (one of filters()) hands its commands on: what the
  // screen shows without that filter and the entries after it in the line. Nothing is
  // loaded or initialised again, so both chains can draw in turn.
  DisplayChain Beneath(const ChainFilter &filter) const;

  static constexpr ULONG kDriverGid = 0;

 private:
  PFNHWENTRY head_ = nullptr;
  std::vector<ChainFilter> filters_;
};

}  // namespace kv::host
