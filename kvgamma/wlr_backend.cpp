/*
 * Fits a Wayland compositor's gamma control to the GammaBackend interface, and works out from the
 * environment which compositor is meant and whether one is worth trying. Outputs, ramps and
 * refusals come from compositor_, while lock_ keeps a second instance off the same display. Output
 * ids are the compositor's 32-bit globals, widened in Outputs and narrowed again for reading and
 * writing.
 */
#include "kvgamma/wlr_backend.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "kvgamma/kept_ramps.h"
#include "kvgamma/kvgamma_options.h"
#include "kvgamma/kvgamma_support.h"

namespace kv::kvgamma {

std::string WaylandDisplay() {
  const char *name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && *name != '\0' ? name : "wayland-0";
}

std::string WaylandName() { return ShownOnTerminal(WaylandDisplay()); }

const char *RuntimeDirUnset() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  // An absolute WAYLAND_DISPLAY such as /tmp/wl-1 needs no runtime directory, so an unset one is
  // then not the reason. The empty string lets callers append the result to a message
  // unconditionally.
  return WaylandDisplay().starts_with('/') || (runtime != nullptr && *runtime != '\0')
             ? ""
             : " (XDG_RUNTIME_DIR is not set)";
}

bool WaylandSessionAround() {
  // One of the two with a non-empty value is enough; whether a compositor answers there is not
  // tested.
  for (const char *variable : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
    if (const char *value = std::getenv(variable); value != nullptr && *value != '\0') return true;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat status {};
  // stat follows links, so a link to a socket counts, while a plain file or directory of that name
  // does not.
  return ::stat((std::string(runtime) + "/wayland-0").c_str(), &status) == 0 &&
         S_ISSOCK(status.st_mode);
}

GammaBackend::Abilities WlrBackend::abilities() const {
  return {.readsRamps = false, .rampsOutliveProgram = false, .rescanEvery = {}};
}

std::string WlrBackend::shownName() const { return "the Wayland display " + WaylandName(); }

std::string WlrBackend::instanceName() const {
  return DisplayInstanceName("wayland", WaylandDisplay());
}

// The compositor gives each output's gamma to one client, but a second kvgamma would take
// the outputs the first one has not claimed: a lock in the runtime directory keeps it out.
GammaBackend::Taken WlrBackend::TakeDisplay(std::string &problem) {
  // The lock is named by instanceName(), which is built from the raw display name and so must stay
  // the same for every instance on one display.
  const std::uint32_t rc = lock_.Create(instanceName());
  if (rc == 0) return Taken::kTaken;
  if (rc == platform::kErrorDuplicateName) return Taken::kTakenByAnother;
  // Reached for any code other than success and a duplicate name; only then is `problem` set.
  problem = lock_.problem();
  return Taken::kFailed;
}

void WlrBackend::ReportUnknownOutputs(const std::vector<std::string> &names) {
  // Fetched once, so every name is checked against the same list.
  const std::vector<std::string> known = compositor_.OutputNames();
  for (const std::string &name : names)
    if (std::find(known.begin(), known.end(), name) == known.end())
      Complain("%s has no output '%s'", shownName().c_str(), ShownOnTerminal(name).c_str());
}

std::vector<GammaOutput> WlrBackend::Outputs() {
  std::vector<GammaOutput> outputs;
  for (desktop::WlrOutput &output : compositor_.Outputs()) {
    std::vector<std::string> names;
    // An output without a name gets an empty list, not a list holding an empty name.
    if (!output.name.empty()) names.push_back(std::move(output.name));
    outputs.push_back({output.global, output.gammaSize, std::move(names)});
  }
  return outputs;
}

std::vector<std::optional<GammaRamp>> WlrBackend::ReadRamps(
    const std::vector<GammaOutput> &outputs) {
  std::vector<std::optional<GammaRamp>> ramps;
  // Gives back what was last set through this connection, one entry per output in the caller's
  // order, since the display's own ramp cannot be read.
  for (const GammaOutput &output : outputs)
    ramps.push_back(compositor_.LastSet(static_cast<std::uint32_t>(output.id), output.gammaSize));
  return ramps;
}

bool WlrBackend::WriteRamp(OutputId output, const GammaRamp &ramp) {
  return compositor_.WriteRamp(static_cast<std::uint32_t>(output), ramp);
}

bool WlrBackend::ReportRefusals() {
  const std::vector<desktop::WlrGammaControl::Refusal> refusals = compositor_.TakeRefusals();
  // The size is tested first: a refusal with tooLarge above zero is reported as such whatever
  // hadGamma says.
  for (const desktop::WlrGammaControl::Refusal &refusal : refusals) {
    const std::string output = ShownOnTerminal(refusal.output);
    if (refusal.tooLarge > 0)
      Complain(
          "%s offers output %s a gamma of %zu entries, more than the %zu kvgamma takes; "
          "left as it is",
          shownName().c_str(), output.c_str(), refusal.tooLarge, desktop::kMaxGammaSize);
    else if (refusal.hadGamma)
      Complain("%s took back the gamma of output %s (another program took it over); left as it is",
               shownName().c_str(), output.c_str());
    else
      Complain(
          "%s refused the gamma of output %s (the output has none, or another program holds it)",
          shownName().c_str(), output.c_str());
  }
  // True when at least one refusal was taken and reported in this call.
  return !refusals.empty();
}

}  // namespace kv::kvgamma
