/*
 * Fits the X display's RandR ramps to the GammaBackend interface. The calls go to the one display_
 * connection: Outputs lists its CRTCs with their gamma sizes, and ReadRamps and WriteRamp then
 * address them by those ids. TakeDisplay claims the manager selections, and its failure message
 * uses the same shown name as the rest.
 */
#include "kvgamma/randr_backend.h"

#include <cstdlib>

#include "kvgamma/kept_ramps.h"
#include "kvgamma/kvgamma_options.h"
#include "kvgamma/kvgamma_support.h"

namespace kv::kvgamma {

std::string XDisplayName() {
  const char *name = std::getenv("DISPLAY");
  // An empty DISPLAY is treated like an unset one.
  if (name == nullptr || *name == '\0') return "(DISPLAY is not set)";
  return ShownOnTerminal(name);
}

GammaBackend::Abilities RandrBackend::abilities() const {
  return {.readsRamps = true, .rampsOutliveProgram = true, .rescanEvery = std::chrono::seconds(2)};
}

std::string RandrBackend::shownName() const { return "the X display " + XDisplayName(); }

std::string RandrBackend::instanceName() const {
  const char *display = std::getenv("DISPLAY");
  // Built from the raw DISPLAY, not the form escaped for the terminal; unset and empty give the
  // same name.
  return DisplayInstanceName("x11", display != nullptr ? display : "");
}

// The X server's own rule of one owner per selection, on every screen.
GammaBackend::Taken RandrBackend::TakeDisplay(std::string &problem) {
  switch (display_.TakeManagerSelections(kKvgammaSelection)) {
    case desktop::SelectionOwnership::kOwned:
      return Taken::kTaken;
    case desktop::SelectionOwnership::kOwnedByAnother:
      return Taken::kTakenByAnother;
    default:
      // `problem` is filled only here; the two outcomes above leave it untouched.
      problem = std::string("cannot take the manager selection ") + kKvgammaSelection + " of " +
                shownName();
      return Taken::kFailed;
  }
}

void RandrBackend::ReportUnknownOutputs(const std::vector<std::string> &names) {
  ReportOutputsWithoutCrtc(*this, names);
}

std::vector<GammaOutput> RandrBackend::Outputs() {
  std::vector<GammaOutput> outputs;
  for (const desktop::RandrCrtc &crtc : display_.Crtcs())
    outputs.push_back({crtc.id, crtc.gammaSize, crtc.outputs});
  return outputs;
}

std::vector<std::optional<GammaRamp>> RandrBackend::ReadRamps(
    const std::vector<GammaOutput> &outputs) {
  std::vector<std::pair<desktop::CrtcId, std::size_t>> crtcs;
  // Each id goes with the gamma size its output was listed with, in the caller's order.
  for (const GammaOutput &output : outputs) crtcs.emplace_back(output.id, output.gammaSize);
  return display_.ReadRamps(crtcs);
}

bool RandrBackend::WriteRamp(OutputId output, const GammaRamp &ramp) {
  return display_.WriteRamp(output, ramp);
}

}  // namespace kv::kvgamma
