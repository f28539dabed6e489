/*
 * Holds the steps RunKvgamma and its modes share: binding the filter module, claiming the display,
 * taking the ending signals and reporting problems. Each step prints its own message when it
 * fails, so a caller just passes on an exit code. RunKvgamma takes the signals first, then the
 * display, and the filter is bound last, when a mode starts to apply night mode.
 */
#include "kvgamma/kvgamma_support.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>

#include "client/filter_binding.h"
#include "common/gradd.h"
#include "desktop/service_notify.h"
#include "kvgamma/kvgamma_options.h"

namespace kv::kvgamma {
namespace {

// The filter's place after kvgamma's own driver in this process's chain.
constexpr ULONG kFilterGid = 1;

// kvgamma's display driver: nothing to draw, every command done.
ULONG OwnDriverEntry(ULONG, ULONG, void *, void *) { return RC_SUCCESS; }

}  // namespace

void Complain(const char *format, ...) {
  std::fputs("kvgamma: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// The returned pointer alone tells success: waitConfig may already be filled when a later step
// fails.
const ULONG *BindFilter(bool asChain, PFN_KVWAITCONFIG *waitConfig) {
  const char *name = kv::kFilterModuleName;
  const client::FilterBinding filter = client::BindFilterModule(name);
  if (!filter.loaded()) {
    Complain("cannot load the filter module %s: rc=%lu (%s)", name,
             static_cast<unsigned long>(filter.loadRc), filter.failName.c_str());
    return nullptr;
  }
  const auto bound = [&](const auto &exported, ULONG ordinal) {
    if (!exported)
      Complain("the filter module %s has no export ordinal %lu: rc=%lu", name,
               static_cast<unsigned long>(ordinal), static_cast<unsigned long>(exported.rc));
    return static_cast<bool>(exported);
  };
  // The counters are needed in both modes, but the entry point and the wait just for a chain, so
  // --once works with a module that lacks those two.
  if (!bound(filter.getCounters, kv::kOrdinalGetCounters)) return nullptr;
  if (asChain && (!bound(filter.hwEntry, kv::kOrdinalHWEntry) ||
                  !bound(filter.waitConfig, kv::kOrdinalWaitConfig)))
    return nullptr;
  // A private copy of the filter's state (its runtime directory refused, or another
  // process that never lets go of it) would never see night mode switched elsewhere.
  if (filter.stateSharing && filter.stateSharing.function() == kv::kStatePrivate) {
    Complain(
        "the filter module %s could not share its state (said above): night mode "
        "switched elsewhere would never reach the screen",
        name);
    return nullptr;
  }
  // Without asChain the caller gets null here, since that export was not checked.
  if (waitConfig != nullptr) *waitConfig = asChain ? filter.waitConfig.function : nullptr;
  if (asChain) {
    // Hands the filter OwnDriverEntry, which answers each command with RC_SUCCESS, so the chain
    // needs no real display driver.
    GDDINITIN in{sizeof(GDDINITIN), &OwnDriverEntry};
    GDDINITOUT out{sizeof(GDDINITOUT), 0};
    if (const ULONG rc = filter.hwEntry.function(kFilterGid, GHI_CMD_INIT, &in, &out);
        rc != RC_SUCCESS) {
      Complain("the filter module %s refused GHI_CMD_INIT: rc=%lu", name,
               static_cast<unsigned long>(rc));
      return nullptr;
    }
  }
  const ULONG *counters = filter.getCounters.function();
  if (counters == nullptr) Complain("the filter module %s hands out no counter block", name);
  return counters;
}

std::optional<int> TakeDisplayFor(GammaBackend &display) {
  std::string problem;
  switch (display.TakeDisplay(problem)) {
    // An empty result means go on; RunKvgamma ends with the code held in any other.
    case GammaBackend::Taken::kTaken:
      return std::nullopt;
    case GammaBackend::Taken::kTakenByAnother:
      std::printf("kvgamma: already running for %s; left to it\n", display.shownName().c_str());
      // Ready is reported here too, although this process ends at once, so that a service manager
      // waiting for it sees a start and not a failure.
      desktop::NotifyServiceReady();
      return kExitOk;
    default:
      Complain("%s", problem.c_str());
      return kExitSystem;
  }
}

std::unique_ptr<desktop::EndingSignals> TakeEndingSignals() {
  auto ending =
      std::make_unique<desktop::EndingSignals>(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP});
  // A negative descriptor marks a failed set-up. Null makes RunKvgamma end with kExitSystem before
  // any ramp is written.
  if (ending->fd() >= 0) return ending;
  Complain("cannot take the ending signals: %s", std::strerror(errno));
  return nullptr;
}

void ReportOutputsWithoutCrtc(GammaBackend &display, const std::vector<std::string> &names) {
  // Names from all outputs go into one set first, as one output can carry several. With "HDMI-1"
  // and "DP-2" driven, asking for "DP-2" and "DP-9" complains about "DP-9" alone.
  std::set<std::string> driven;
  for (const GammaOutput &output : display.Outputs())
    driven.insert(output.names.begin(), output.names.end());
  for (const std::string &name : names)
    if (!driven.contains(name))
      Complain("%s has no output '%s' driven by a CRTC", display.shownName().c_str(),
               ShownOnTerminal(name).c_str());
}

}  // namespace kv::kvgamma
