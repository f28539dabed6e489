#include "panel/filter_link.h"

#include <algorithm>
#include <cstdio>

#include "client/filter_binding.h"
#include "common/counter_words.h"

namespace kv::panel {
namespace {

// The display chain's process writes the counter block while it is read here. A library
// without the counter export is never in a chain.
bool ChainInitialised(PFN_KVGETCOUNTERS getCounters) {
  const ULONG *counters = getCounters != nullptr ? getCounters() : nullptr;
  if (counters == nullptr) return false;
  return kv::counter::LoadCounterWord(counters, kv::counter::kMagic) != 0;
}

}  // namespace

FilterLink::FilterLink(std::string_view moduleName) {
  const std::size_t length = std::min(moduleName.size(), kFilterModuleSize - 1);
  std::copy_n(moduleName.begin(), length, filterModule_);
}

bool FilterLink::EnsureFilterBound() {
  // 1. Bound once, bound for good.
  if (setConfig_ != nullptr) return true;
  // 2. The library, by module name.
  const kv::client::FilterBinding filter = kv::client::BindFilterModule(filterModule_);
  if (!filter.loaded()) {
    status_ = FilterStatus::kLoadFailed;
    lastRc_ = filter.loadRc;
    return false;
  }
  // 3. The configuration export; without it nothing is kept, so the next try loads again.
  if (!filter.setConfig) {
    status_ = FilterStatus::kOrdinalMissing;
    lastRc_ = filter.setConfig.rc;
    return false;
  }
  // 4. The counter export tells whether a display chain has initialised the filter; a
  //    missing one is no error.
  getCounters_ = filter.getCounters.function;
  inChain_ = ChainInitialised(getCounters_);
  stateSharing_ = filter.stateSharing.function;
  // 5. Kept for the life of the process; the library stays loaded until it ends.
  setConfig_ = filter.setConfig.function;
  return true;
}

ULONG FilterLink::StateSharing() const {
  return stateSharing_ != nullptr ? stateSharing_() : kStateShared;
}

bool FilterLink::RecheckChain() {
  if (setConfig_ == nullptr) return false;
  inChain_ = ChainInitialised(getCounters_);
  // Only a configured filter has a status that depends on the chain.
  if (status_ != FilterStatus::kActive && status_ != FilterStatus::kOff &&
      status_ != FilterStatus::kNotInChain)
    return false;
  const FilterStatus before = status_;
  status_ = ConfiguredStatus();
  return status_ != before;
}

FilterStatus FilterLink::ConfiguredStatus() const {
  if (!inChain_) return FilterStatus::kNotInChain;
  return sentOn_ == 1 ? FilterStatus::kActive : FilterStatus::kOff;
}

FilterStatus FilterLink::ApplyConfig(const PanelSettings &settings) {
  // 1. The percentages.
  const Rgb rgb = Percentages(settings);
  // 2. The library.
  if (!EnsureFilterBound()) return FilterStatus::kNone;
  // 3. Configure; the percentages go along also while night mode is off.
  setConfig_(static_cast<ULONG>(settings.On), static_cast<ULONG>(rgb.r), static_cast<ULONG>(rgb.g),
             static_cast<ULONG>(rgb.b));
  sentOn_ = settings.On;
  // 4. The status, from a fresh look at the chain.
  inChain_ = ChainInitialised(getCounters_);
  status_ = ConfiguredStatus();
  return status_;
}

Rgb FilterLink::Percentages(const PanelSettings &settings) const {
  return FadedRgb(EffectiveRgb(settings), fadeDepth_);
}

bool FilterLink::ConfigChanged(const PanelSettings &settings) {
  const Rgb rgb = Percentages(settings);
  const bool changed = settings.On != lastApplied_.on ||
                       (settings.On != 0 && (rgb.r != lastApplied_.r || rgb.g != lastApplied_.g ||
                                             rgb.b != lastApplied_.b));
  lastApplied_ = {settings.On, rgb.r, rgb.g, rgb.b};
  return changed;
}

bool ReportedUnreachable(const FilterLink &link, bool aloneWillDo) {
  const ULONG sharing = link.StateSharing();
  if (sharing == kStateShared || (aloneWillDo && sharing == kStateAlone)) return false;
  std::fprintf(stderr,
               "kelvo2: no other program holds the filter's state, so no display "
               "chain receives the setting\n");
  return true;
}

}  // namespace kv::panel
