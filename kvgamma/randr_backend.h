// kvgamma's X backend: the RandR CRTCs' ramps of the display named by DISPLAY. Ramps can
// be read and outlive kvgamma, so originals are taken as found and kept across crashes;
// RandR tells nobody of another program's new ramp, so the ramps are looked at every two
// seconds.
#pragma once

#include "desktop/randr_gamma.h"
#include "kvgamma/gamma_backend.h"

namespace kv::kvgamma {

class RandrBackend final : public GammaBackend {
 public:
  RandrBackend() = default;

  desktop::RandrGamma::State state() const { return display_.state(); }
  bool xwayland() const { return display_.xwayland(); }

  Abilities abilities() const override;
  std::string shownName() const override;
  const char *outputWord() const override { return "CRTC"; }
  std::string instanceName() const override;
  Taken TakeDisplay(std::string &problem) override;

  void ReportUnknownOutputs(const std::vector<std::string> &names) override;
  void Claim(const std::vector<std::string> &) override {}

  std::vector<GammaOutput> Outputs() override;
  std::vector<std::optional<GammaRamp>> ReadRamps(const std::vector<GammaOutput> &outputs) override;
  bool WriteRamp(OutputId output, const GammaRamp &ramp) override;

  int fd() const override { return display_.fd(); }
  bool TakeChanges(bool readable) override { return display_.TakeChanges(readable); }
  bool ReportRefusals() override { return false; }
  std::size_t waiting() const override { return 0; }
  std::size_t refused() const override { return 0; }
  bool lost() const override { return display_.lost(); }
  void Release() override {}

 private:
  desktop::RandrGamma display_;
};

// DISPLAY as it may be shown on a terminal; "(DISPLAY is not set)" when unset or empty.
std::string XDisplayName();

}  // namespace kv::kvgamma
