// kvgamma's backend for KDE Plasma on Wayland, where KWin keeps the gamma to itself: Night
// Color is driven at the temperature nearest to night mode's percentages, in constant
// mode, through kwinrc's [NightColor] keys (replaced under KConfig's own lock, then
// KConfig's change notice). The user's kwinrc is kept first in the runtime directory and
// given back when night mode goes off and when kvgamma ends, also after SIGKILL (the next
// start or --reset): byte for byte where nobody else changed the file meanwhile, else key
// by key. To the follow loop it is one output whose ramps outlive kvgamma.
#pragma once

#include <optional>
#include <string>

#include "desktop/kde_night_color.h"
#include "kvgamma/gamma_backend.h"

namespace kv::kvgamma {

class KdeBackend final : public GammaBackend {
 public:
  KdeBackend() = default;
  ~KdeBackend() override = default;

  bool present() const { return nightColor_.present(); }

  Abilities abilities() const override {
    return {.readsRamps = false,
            .rampsOutliveProgram = true,
            .rescanEvery = {},
            .throughDesktopNightLight = true};
  }
  std::string shownName() const override { return "KDE Plasma's Night Color"; }
  const char *outputWord() const override { return "output"; }
  std::string instanceName() const override;
  Taken TakeDisplay(std::string &problem) override;

  void ReportUnknownOutputs(const std::vector<std::string> &) override {}
  void Claim(const std::vector<std::string> &) override {}

  std::vector<GammaOutput> Outputs() override;
  std::vector<std::optional<GammaRamp>> ReadRamps(const std::vector<GammaOutput> &outputs) override;
  // Identity gives the user's Night Color back; any other ramp sets the temperature
  // nearest to the percentages it was warmed with.
  bool WriteRamp(OutputId output, const GammaRamp &ramp) override;

  int fd() const override { return -1; }
  bool TakeChanges(bool) override { return false; }
  bool ReportRefusals() override { return false; }
  std::size_t waiting() const override { return 0; }
  std::size_t refused() const override { return 0; }
  bool lost() const override { return false; }
  void Release() override {}

 private:
  bool SetTemperature(unsigned kelvin);
  bool GiveBack();

  desktop::KdeNightColor nightColor_;
  std::optional<GammaRamp> written_;
  std::optional<std::string> lastText_;  // kwinrc as kvgamma last wrote it
  std::optional<unsigned> setKelvin_;    // the temperature written last, until given back
  bool said_ = false;                    // what it does, said once
};

}  // namespace kv::kvgamma
