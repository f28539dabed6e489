/*
 * Turns a comma-separated chain line into linked command entries. Load splits the line, binds the
 * filter modules, and only then sends GHI_CMD_INIT from the display driver upwards, handing each
 * filter the entry below it. The last entry becomes head_, where Call sends its commands, so a
 * successful Load must come first. Beneath builds a second chain from modules that are already
 * initialised.
 */
#include "host/display_chain.h"

#include <cstdlib>

#include "client/filter_binding.h"
#include "host/driver/display_driver.h"
#include "platform/ascii_case.h"

namespace kv::host {
namespace {

std::string Trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string ChainLineFromEnvironment() {
  const char *line = std::getenv("KELVO_CHAIN");
  return line != nullptr && *line != '\0' ? line : kDefaultChainLine;
}

std::vector<std::string> SplitChainLine(const std::string &line) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    // For the last entry comma is npos and the count is far too large; substr cuts it at the end
    // of the text. An empty line still gives one empty entry, so Load can read entries[0] without
    // a check.
    entries.push_back(Trimmed(line.substr(start, comma - start)));
    if (comma == std::string::npos) return entries;
    start = comma + 1;
  }
}

std::string DisplayChain::Load(const std::string &line) {
  const std::vector<std::string> entries = SplitChainLine(line);
  if (!platform::EqualsIgnoringAsciiCase(entries[0], kDisplayDriverName))
    return "chain line \"" + line + "\" must begin with the display driver " + kDisplayDriverName;

  // Collected locally, so a line that fails to load or initialise leaves head_ and filters_ as
  // they were.
  std::vector<ChainFilter> filters;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const std::string &name = entries[i];
    if (name.empty()) return "chain line \"" + line + "\" has an empty entry";
    // One library has one chain entry: named twice it would be chained onto itself.
    for (const ChainFilter &loaded : filters)
      if (platform::EqualsIgnoringAsciiCase(loaded.name, name))
        return "chain module " + name + " is named twice in \"" + line + "\"";

    const client::FilterBinding module = client::BindFilterModule(name);
    if (!module.loaded())
      return "cannot load chain module " + name + ": rc=" + std::to_string(module.loadRc) + " (" +
             module.failName + ")";
    if (!module.hwEntry)
      return "chain module " + name + " has no HWEntry: rc=" + std::to_string(module.hwEntry.rc);
    const PFNHWENTRY entry = module.hwEntry.function;
    // The same library under another name (a path, a link) is loaded only once.
    for (const ChainFilter &loaded : filters)
      if (loaded.entry == entry)
        return "chain module " + name + " is the library " + loaded.name + " again in \"" + line +
               "\"";
    filters.push_back(ChainFilter{name, entry, static_cast<ULONG>(i), module.setConfig.function,
                                  module.getCounters.function});
  }

  // Moves up one filter per pass: for GENGRADD,A,B module A receives the driver's entry and B
  // receives A's.
  PFNHWENTRY next = &DisplayDriverEntry;
  GDDINITIN driverIn{sizeof(GDDINITIN), nullptr};
  GDDINITOUT driverOut{sizeof(GDDINITOUT), 0};
  DisplayDriverEntry(kDriverGid, GHI_CMD_INIT, &driverIn, &driverOut);
  for (const ChainFilter &filter : filters) {
    GDDINITIN in{sizeof(GDDINITIN), next};
    GDDINITOUT out{sizeof(GDDINITOUT), 0};
    if (const ULONG rc = filter.entry(filter.gid, GHI_CMD_INIT, &in, &out); rc != RC_SUCCESS)
      return "chain module " + filter.name + " refused GHI_CMD_INIT: rc=" + std::to_string(rc);
    next = filter.entry;
  }
  head_ = next;
  filters_ = std::move(filters);
  return "";
}

// The pointer leads into filters_, so it must not be kept across another Load.
const ChainFilter *DisplayChain::ConfigurableFilter() const {
  for (const ChainFilter &filter : filters_)
    if (filter.setConfig != nullptr) return &filter;
  return nullptr;
}

DisplayChain DisplayChain::Beneath(const ChainFilter &filter) const {
  DisplayChain below;
  below.head_ = &DisplayDriverEntry;
  for (const ChainFilter &entry : filters_) {
    // Matches by address, not by name: a copy of a filter is not found, and the result is then the
    // whole chain. For the first filter the loop ends at once and head_ stays the driver's entry.
    if (&entry == &filter) break;
    below.filters_.push_back(entry);
    below.head_ = entry.entry;
  }
  return below;
}

}  // namespace kv::host
