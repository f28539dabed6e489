// kvgamma's GNOME backend: each CRTC's ramp through mutter's DisplayConfig on the session
// bus, on Wayland and on X11 alike, exactly as the X backend does through RandR. Ramps can
// be read and outlive kvgamma, so originals are taken as found and kept across crashes;
// mutter tells nobody of another program's ramp, so the ramps are looked at every two
// seconds. A CRTC offering a gamma size above desktop::kMaxGammaSize is refused, said
// once.
#pragma once

#include <memory>
#include <set>
#include <utility>

#include "desktop/mutter_display_config.h"
#include "desktop/x11_connection.h"
#include "kvgamma/gamma_backend.h"

namespace kv::kvgamma {

class MutterBackend final : public GammaBackend {
 public:
  MutterBackend() = default;

  desktop::MutterDisplayConfig::State state() const { return display_.state(); }

  Abilities abilities() const override;
  std::string shownName() const override { return "GNOME's display configuration"; }
  const char *outputWord() const override { return "CRTC"; }
  std::string instanceName() const override;
  Taken TakeDisplay(std::string &problem) override;

  void ReportUnknownOutputs(const std::vector<std::string> &names) override;
  void Claim(const std::vector<std::string> &) override {}

  std::vector<GammaOutput> Outputs() override;
  std::vector<std::optional<GammaRamp>> ReadRamps(const std::vector<GammaOutput> &outputs) override;
  bool WriteRamp(OutputId output, const GammaRamp &ramp) override;

  int fd() const override { return display_.fd(); }
  bool TakeChanges(bool) override { return display_.TakeChanges(); }
  bool ReportRefusals() override;
  std::size_t waiting() const override { return 0; }
  std::size_t refused() const override { return display_.tooLarge().size(); }
  bool lost() const override { return display_.lost(); }
  void Release() override {}

 private:
  desktop::MutterDisplayConfig display_;
  // On X11 (and XWayland) also the X display's manager selections, as the X backend takes
  // them, so that one kvgamma serves the session whichever backend each was started with.
  std::unique_ptr<desktop::X11Connection> x_;
  std::unique_ptr<desktop::X11ErrorTrap> xTrap_;
  std::set<std::pair<std::uint32_t, std::size_t>> refusalsSaid_;  // CRTC, gamma size
};

}  // namespace kv::kvgamma
