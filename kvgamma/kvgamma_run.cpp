#include "kvgamma/kvgamma_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "desktop/service_notify.h"
#include "kvgamma/config_wake.h"
#include "kvgamma/follow_loop.h"
#include "kvgamma/gamma_follower.h"
#include "kvgamma/kept_ramps.h"
#include "kvgamma/kvgamma_support.h"
#include "kvgamma/night_light_guard.h"

namespace kv::kvgamma {
namespace {

using Clock = GammaFollower::Clock;
using Mode = KvgammaOptions::Mode;

// --reset: each output's kept original where one is known, else identity; nothing is
// kept afterwards. A display that drops ramps by itself has nothing to reset.
int Reset(GammaBackend &display, KeptRamps *kept, const std::vector<std::string> &names) {
  if (kept == nullptr) {
    std::printf(
        "kvgamma: nothing to reset on %s: the compositor puts back an output's own ramp when "
        "the program that set it ends\n",
        display.shownName().c_str());
    return kExitOk;
  }
  const char *word = display.outputWord();
  display.NoLaterTries();  // --reset ends after this: nothing is tried again
  std::size_t tried = 0, outputs = 0, originals = 0;
  for (const GammaOutput &found : display.Outputs()) {
    if (!NamedOneOf(found, names) || found.gammaSize == 0) continue;
    ++tried;
    const GammaRamp *original = kept->Original(found.id, found.gammaSize);
    if (!display.WriteRamp(found.id, original != nullptr ? OriginalRamp(*original)
                                                         : IdentityRamp(found.gammaSize)))
      continue;
    ++outputs;
    if (original != nullptr) ++originals;
    kept->Forget(found.id);
  }
  if (outputs == 0) {
    if (tried == 0)
      Complain("%s has no %s with a gamma ramp", display.shownName().c_str(), word);
    else if (const std::string note = display.resetNote(); !note.empty())
      Complain("%s", note.c_str());  // why not, where the backend knows it
    else                             // what is kept stays for the next try
      Complain("%s took no %s's ramp back; nothing was reset", display.shownName().c_str(), word);
    return kExitNoGamma;
  }
  if (kept->empty())
    kept->Remove();
  else
    kept->Save();
  if (const std::string note = display.resetNote(); !note.empty())
    std::printf("kvgamma: %s\n", note.c_str());
  else if (originals == 0)
    std::printf("kvgamma: identity ramps on %zu %s%s\n", outputs, word, Plural(outputs));
  else
    std::printf("kvgamma: kept original ramps on %zu %s%s, identity ramps on %zu\n", originals,
                word, Plural(originals), outputs - originals);
  return display.lost() ? kExitDisplay : kExitOk;
}

// The first scan, after the target is set so that it writes each output's warm ramp at
// once; false, after saying why, when it cannot go on.
bool FirstScan(GammaBackend &display, GammaFollower &follower, std::size_t &outputs,
               int &exitCode) {
  if (display.lost()) {
    Complain("lost the connection to %s", display.shownName().c_str());
    exitCode = kExitDisplay;
    return false;
  }
  exitCode = kExitNoGamma;
  return TakeUpOutputs(display, follower, true, outputs);
}

// --once: night mode as it is now, from identity (or the kept originals). Where the
// display drops ramps when kvgamma ends, it holds them until ended.
int ApplyOnce(GammaBackend &display, GammaFollower &follower, int endFd) {
  const ULONG *counters = BindFilter(false);
  if (counters == nullptr) return kExitFilter;
  const Warmth warmth = WarmthOfCounters(counters);
  follower.Follow(warmth, Clock::now());
  std::size_t outputs = 0;
  if (int exitCode = 0; !FirstScan(display, follower, outputs, exitCode)) return exitCode;
  const char *word = display.outputWord();
  if (warmth == Warmth{}) {
    std::printf("kvgamma: night mode off: identity ramps on %zu %s%s\n", outputs, word,
                Plural(outputs));
    return display.lost() ? kExitDisplay : kExitOk;
  }
  if (display.abilities().rampsOutliveProgram) {
    std::printf("kvgamma: night mode applied on %zu %s%s\n", outputs, word, Plural(outputs));
    return display.lost() ? kExitDisplay : kExitOk;
  }
  std::printf("kvgamma: night mode applied on %zu %s%s; kept until kvgamma is ended\n", outputs,
              word, Plural(outputs));
  std::fflush(stdout);
  return FollowUntilEnded(display, follower, {.endFd = endFd});
}

// Follows night mode until ended; then every original goes back.
int Follow(GammaBackend &display, GammaFollower &follower, int endFd) {
  PFN_KVWAITCONFIG waitConfig = nullptr;
  const ULONG *counters = BindFilter(true, &waitConfig);
  if (counters == nullptr) return kExitFilter;
  // Woken by every change from here on, so none between reading the words and sleeping
  // is missed.
  ConfigWake configWake;
  if (!configWake.Start(waitConfig)) {
    Complain("cannot wait for changes of night mode: %s", std::strerror(errno));
    return kExitSystem;
  }
  follower.Follow(WarmthOfCounters(counters), Clock::now());
  std::size_t outputs = 0;
  if (int exitCode = 0; !FirstScan(display, follower, outputs, exitCode)) return exitCode;
  // The desktop's own night light never warms on top while kvgamma warms.
  NightLightGuard nightLight(!display.abilities().throughDesktopNightLight);
  nightLight.Follow(follower.position() != Warmth{});
  std::printf("kvgamma: following %s on %zu %s%s\n", kv::kFilterModuleName, outputs,
              display.outputWord(), Plural(outputs));
  std::fflush(stdout);
  desktop::NotifyServiceReady();
  return FollowUntilEnded(
      display, follower,
      {.endFd = endFd, .counters = counters, .configWake = &configWake, .nightLight = &nightLight});
}

}  // namespace

int RunKvgamma(GammaBackend &display, const KvgammaOptions &options) {
  const GammaBackend::Abilities abilities = display.abilities();
  // 1. The ending signals wait in a signalfd before any ramp is written, so that one
  //    arriving while kvgamma starts still puts the originals back; taken only by a
  //    kvgamma that stays until ended.
  const bool staysUntilEnded = options.mode == Mode::kResident ||
                               (options.mode == Mode::kOnce && !abilities.rampsOutliveProgram);
  std::unique_ptr<desktop::EndingSignals> ending;
  if (staysUntilEnded && !(ending = TakeEndingSignals())) return kExitSystem;
  const int endFd = ending ? ending->fd() : -1;
  // 2. One kvgamma per display; then what the ones before it kept.
  if (const std::optional<int> exitCode = TakeDisplayFor(display)) return *exitCode;
  const std::string instance = display.instanceName();
  std::optional<KeptRamps> kept;
  if (abilities.rampsOutliveProgram) {
    kept.emplace(instance + ".ramps");
    kept->Load();
    if (!kept->problem().empty()) Complain("%s", kept->problem().c_str());
  }
  KeptRamps *keptRamps = kept ? &*kept : nullptr;
  if (!options.outputs.empty()) display.ReportUnknownOutputs(options.outputs);
  // 3. Ending at once, or following.
  if (options.mode == Mode::kReset) {
    NightLightGuard nightLight;
    nightLight.GiveBack();  // what a killed kvgamma left disabled
    return Reset(display, keptRamps, options.outputs);
  }
  display.Claim(options.outputs);
  if (options.mode == Mode::kOnce) {
    GammaFollower follower(display, GammaFollower::Originals::kIdentity, {}, keptRamps,
                           options.outputs);
    return ApplyOnce(display, follower, endFd);
  }
  GammaFollower follower(display,
                         abilities.readsRamps ? GammaFollower::Originals::kAsFound
                                              : GammaFollower::Originals::kIdentity,
                         options.fade, keptRamps, options.outputs);
  return Follow(display, follower, endFd);
}

}  // namespace kv::kvgamma
