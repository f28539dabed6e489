// kvgamma's backend for KDE Plasma on Wayland, where KWin keeps the gamma to itself: Night
// Color is driven at the temperature nearest to night mode's percentages, in constant
// mode, through kwinrc's [NightColor] keys (written under KConfig's own lock, then
// KConfig's change notice). What kvgamma changes there is recorded first in the state
// directory, so that it outlives a crash and a reboot, and given back key by key, only
// where the file still holds kvgamma's value, when night mode goes off, when kvgamma ends,
// and after a crash by the next kvgamma or --reset. A write that cannot be done (a busy
// lock, a read-only file) is said once and tried again every 2 s; at the end and in
// --reset it waits longer and then says what is left for the next kvgamma. KWin's own
// temperature is read back, and one line says so when it does not follow. To the follow
// loop it is one output whose ramps outlive kvgamma, with a timer only while a write or a
// read-back waits.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "desktop/kde_night_color.h"
#include "kvgamma/gamma_backend.h"

namespace kv::kvgamma {

class KdeBackend final : public GammaBackend {
 public:
  using Clock = std::chrono::steady_clock;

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
  // What kwinrc holds of kvgamma's; none while a write waits to be tried again, so that the
  // follower never takes the old state for another program's.
  std::vector<std::optional<GammaRamp>> ReadRamps(const std::vector<GammaOutput> &outputs) override;
  // Identity gives the user's Night Color back; any other ramp sets the temperature
  // nearest to the percentages it was warmed with.
  bool WriteRamp(OutputId output, const GammaRamp &ramp) override;

  int fd() const override { return -1; }
  // Tries a write that failed again once its time has come (true when it is done now),
  // writes a temperature held back, says why a write failed, and looks whether KWin
  // follows what was written.
  bool TakeChanges(bool) override;
  std::optional<Clock::time_point> nextDue() const override;
  void NoLaterTries() override { lastTries_ = true; }
  bool ReportRefusals() override { return false; }
  std::size_t waiting() const override { return 0; }
  std::size_t refused() const override { return 0; }
  bool lost() const override { return false; }
  // At the end: a give-back still waiting is tried once more, waiting longer, and what is
  // left in kwinrc is said.
  void Release() override;
  std::string resetNote() const override { return givenBack_; }

 private:
  static constexpr std::chrono::milliseconds kRetryEvery{2000};

  struct Problem {
    std::string text;
    bool leftAlone = false;  // a kwinrc the user keeps from writes: looked at, not tried
  };

  // Brings kwinrc to wanted_; false, with why kept for the next pass to say (or, with no
  // later tries, said now), when it cannot yet.
  bool Apply(Clock::time_point now);
  std::chrono::milliseconds LockWait() const;
  bool SetTemperature(unsigned kelvin, Problem &problem);
  bool GiveBack(Problem &problem);
  void SayProblem();
  // Whether KWin heads for the temperature written last, read back a few times a second
  // at most; says so once when it does not by the time allowed.
  void CheckKwinFollows(Clock::time_point now);

  desktop::KdeNightColor nightColor_;
  std::optional<GammaRamp> wanted_;   // what the follower asked for last
  std::optional<GammaRamp> written_;  // in kwinrc now, as far as kvgamma knows
  bool retrying_ = false;             // wanted_ is not written yet
  Clock::time_point nextTry_;
  bool lastTries_ = false;             // nothing is tried again later
  bool heldBack_ = false;              // wanted_'s temperature waits for its time to be written
  Clock::time_point lastWrite_;        // of a temperature to kwinrc
  std::optional<Problem> unsaid_;      // why the last write failed, to be said
  std::string saidProblem_;            // why it cannot write, said once
  std::optional<unsigned> setKelvin_;  // the temperature written last, until given back
  std::string givenBack_;              // what the last give-back did, for --reset

  struct Awaited {
    unsigned kelvin;
    double r, g, b;  // night mode's percentages it stands for
    Clock::time_point by;
  };
  std::optional<Awaited> awaited_;  // KWin is to head there
  Clock::time_point nextLook_;      // KWin is read back then at the earliest
  bool followingSaid_ = false;
  bool ignoredSaid_ = false;
};

}  // namespace kv::kvgamma
