// The control panel's link to the filter library: loading it by module name, binding its
// configuration export, handing it the settings, and telling whether the screen needs
// drawing again.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/client_exports.h"
#include "panel/night_fade.h"
#include "panel/panel_settings.h"

namespace kv::panel {

// Result of the last configuration attempt; the values are those the status line uses.
enum class FilterStatus : std::int32_t {
  kNone = 0,            // nothing tried yet
  kActive = 1,          // configured, night mode on, the display chain runs the filter
  kOff = 2,             // configured, night mode off, the display chain runs the filter
  kLoadFailed = 3,      // the library could not be loaded
  kOrdinalMissing = 4,  // the library has no configuration export
  kNotInChain = 5,      // configured, but no display chain had initialised the filter
};

inline constexpr std::size_t kFilterModuleSize = 64;  // with the NUL

class FilterLink {
 public:
  // The module name, cut to 63 characters.
  explicit FilterLink(std::string_view moduleName = kFilterModuleName);
  FilterLink(const FilterLink &) = delete;
  FilterLink &operator=(const FilterLink &) = delete;

  // Binds the library once per link. A failure sets the status and the code and is tried
  // again at the next call; a success is kept for the life of the link.
  bool EnsureFilterBound();

  // Hands the filter night mode and the percentages (also while off). Returns the new
  // status, or kNone when the library could not be bound.
  FilterStatus ApplyConfig(const PanelSettings &settings);

  // The percentages the filter gets for the settings: the effective ones, faded by how
  // deep into the night a gradual dusk or dawn stands.
  Rgb Percentages(const PanelSettings &settings) const;
  // Depth 0..kFullNight; kFullNight (the effective percentages) unless the schedule fades.
  std::int32_t fadeDepth() const { return fadeDepth_; }
  void SetFadeDepth(std::int32_t depth) { fadeDepth_ = depth; }

  // Looks again whether a display chain has initialised the filter: a chain started
  // after the panel shows at the next look. A configured status follows it, for the
  // night mode last sent; true when the status changed. Nothing before the library is
  // bound.
  bool RecheckChain();

  // True when night mode was switched, or while on a percentage changed, since the last
  // call (always true the first time). Records the current values either way.
  bool ConfigChanged(const PanelSettings &settings);

  const char *moduleName() const { return filterModule_; }
  FilterStatus status() const { return status_; }
  std::uint32_t lastRc() const { return lastRc_; }
  bool inChain() const { return inChain_; }
  bool bound() const { return setConfig_ != nullptr; }
  // Night mode as last sent to the filter; 0 before anything was sent.
  std::int32_t sentOn() const { return sentOn_; }

  // Whom a setting sent through the link reaches (kStatePrivate, kStateAlone or
  // kStateShared); a library without the export counts as shared.
  ULONG StateSharing() const;

 private:
  // Active, off or not in chain, from inChain_ and sentOn_.
  FilterStatus ConfiguredStatus() const;

  struct Applied {
    std::int32_t on = -1, r = 0, g = 0, b = 0;
  };

  char filterModule_[kFilterModuleSize] = {};
  PFN_KVSETCONFIG setConfig_ = nullptr;
  PFN_KVGETCOUNTERS getCounters_ = nullptr;  // null: the library has no counter export
  PFN_KVSTATESHARING stateSharing_ = nullptr;
  bool inChain_ = false;
  std::int32_t sentOn_ = 0;  // night mode as last sent to the filter
  std::int32_t fadeDepth_ = kFullNight;
  FilterStatus status_ = FilterStatus::kNone;
  std::uint32_t lastRc_ = 0;
  Applied lastApplied_;
};

// Whether a setting sent through the link reaches no display chain: the state is this
// process's private copy, or, unless `aloneWillDo` (a keeper that holds it for others to
// join), no other program holds it. Said on stderr when so.
bool ReportedUnreachable(const FilterLink &link, bool aloneWillDo);

}  // namespace kv::panel
