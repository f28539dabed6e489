/*
 * Serves gamma ramps by passing each call on to a desktop::MutterDisplayConfig, with the CRTC's id
 * as the output's id. TakeDisplay claims the session, first through the X selections where there
 * is an X display, then through the bus name. Outputs gives the ids and sizes that ReadRamps and
 * WriteRamp work with, and ReportRefusals tells of CRTCs whose gamma is too large.
 */
#include "kvgamma/mutter_backend.h"

#include <cstdlib>

#include "desktop/manager_selection.h"
#include "kvgamma/kept_ramps.h"
#include "kvgamma/kvgamma_support.h"

namespace kv::kvgamma {

GammaBackend::Abilities MutterBackend::abilities() const {
  return {.readsRamps = true, .rampsOutliveProgram = true, .rescanEvery = std::chrono::seconds(2)};
}

// The session's display, as its programs name it.
std::string MutterBackend::instanceName() const {
  // Under XWayland both variables are set, and the Wayland one wins: "wayland-0" beside ":0" gives
  // the name for "wayland-0". An empty variable counts as unset.
  for (const char *variable : {"WAYLAND_DISPLAY", "DISPLAY"})
    if (const char *name = std::getenv(variable); name != nullptr && *name != '\0')
      return DisplayInstanceName("gnome", name);
  return DisplayInstanceName("gnome", "session");
}

GammaBackend::Taken MutterBackend::TakeDisplay(std::string &problem) {
  if (const char *x = std::getenv("DISPLAY"); x != nullptr && *x != '\0') {
    // The connection is a member because X drops a selection when its owner's connection closes.
    // The trap is made on it and declared after it, so it is destroyed first.
    x_ = std::make_unique<desktop::X11Connection>(nullptr,
                                                  desktop::X11Connection::WhenLost::kFailCalls);
    xTrap_ = std::make_unique<desktop::X11ErrorTrap>(*x_);
    // Only another owner stops the attempt here; with other outcomes the bus name decides.
    if (desktop::TakeManagerSelections(*x_, *xTrap_, kKvgammaSelection) ==
        desktop::SelectionOwnership::kOwnedByAnother)
      return Taken::kTakenByAnother;
  }
  switch (display_.TakeName(kKvgammaBusName)) {
    case desktop::MutterDisplayConfig::NameTaken::kTaken:
      return Taken::kTaken;
    case desktop::MutterDisplayConfig::NameTaken::kHeldByAnother:
      return Taken::kTakenByAnother;
    default:
      problem = std::string("cannot take the name ") + kKvgammaBusName +
                " on the session bus for " + shownName();
      return Taken::kFailed;
  }
}

void MutterBackend::ReportUnknownOutputs(const std::vector<std::string> &names) {
  ReportOutputsWithoutCrtc(*this, names);
}

std::vector<GammaOutput> MutterBackend::Outputs() {
  std::vector<GammaOutput> outputs;
  for (const desktop::MutterCrtc &crtc : display_.Crtcs())
    outputs.push_back({crtc.id, crtc.gammaSize, crtc.outputs});
  return outputs;
}

std::vector<std::optional<GammaRamp>> MutterBackend::ReadRamps(
    const std::vector<GammaOutput> &outputs) {
  std::vector<std::optional<GammaRamp>> ramps;
  // One entry is added for each output, in order, so callers can match ramps to outputs by index.
  for (const GammaOutput &output : outputs)
    ramps.push_back(display_.ReadRamp(static_cast<std::uint32_t>(output.id), output.gammaSize));
  return ramps;
}

bool MutterBackend::WriteRamp(OutputId output, const GammaRamp &ramp) {
  return display_.WriteRamp(static_cast<std::uint32_t>(output), ramp);
}

bool MutterBackend::ReportRefusals() {
  bool said = false;
  for (const auto &[crtc, gammaSize] : display_.tooLarge()) {
    // The pair is the key, so a CRTC is reported again only when its size changes to one not yet
    // reported. The result is true only when this call printed something.
    if (!refusalsSaid_.emplace(crtc, gammaSize).second) continue;
    Complain(
        "%s offers CRTC %u a gamma of %zu entries, more than the %zu kvgamma takes; "
        "left as it is",
        shownName().c_str(), crtc, gammaSize, desktop::kMaxGammaSize);
    said = true;
  }
  return said;
}

}  // namespace kv::kvgamma
