// kvgamma's backend for wlroots-based Wayland compositors: the outputs' gamma through the
// gamma-control protocol. Ramps cannot be read, so each output's original is identity, and
// they last only while kvgamma holds them: the compositor puts each output's own ramp back
// when kvgamma releases them or ends. The compositor announces every output, so nothing is
// looked at without an event.
#pragma once

#include "desktop/wlr_gamma_control.h"
#include "kvgamma/gamma_backend.h"
#include "platform/named_lock.h"

namespace kv::kvgamma {

class WlrBackend final : public GammaBackend {
 public:
  WlrBackend() = default;

  desktop::WlrGammaControl::State state() const { return compositor_.state(); }

  Abilities abilities() const override;
  std::string shownName() const override;
  const char *outputWord() const override { return "output"; }
  std::string instanceName() const override;
  Taken TakeDisplay(std::string &problem) override;

  void ReportUnknownOutputs(const std::vector<std::string> &names) override;
  void Claim(const std::vector<std::string> &names) override { compositor_.Claim(names); }

  std::vector<GammaOutput> Outputs() override;
  std::vector<std::optional<GammaRamp>> ReadRamps(const std::vector<GammaOutput> &outputs) override;
  bool WriteRamp(OutputId output, const GammaRamp &ramp) override;

  int fd() const override { return compositor_.fd(); }
  bool TakeChanges(bool readable) override { return compositor_.TakeChanges(readable); }
  bool ReportRefusals() override;
  std::size_t waiting() const override { return compositor_.waiting(); }
  std::size_t refused() const override { return compositor_.refused(); }
  bool lost() const override { return compositor_.lost(); }
  void Release() override { compositor_.Release(); }

 private:
  desktop::WlrGammaControl compositor_;
  platform::NamedLock lock_;
};

// The compositor's name as WAYLAND_DISPLAY gives it, wayland-0 when unset.
std::string WaylandDisplay();
// The same as it may be shown on a terminal.
std::string WaylandName();
// " (XDG_RUNTIME_DIR is not set)" when that is why a compositor named relative to it
// cannot be reached; else empty.
const char *RuntimeDirUnset();
// Whether a Wayland session is to be tried at all: WAYLAND_DISPLAY (or a socket handed
// over in WAYLAND_SOCKET) is set, or wayland-0 is a socket in XDG_RUNTIME_DIR.
bool WaylandSessionAround();

}  // namespace kv::kvgamma
