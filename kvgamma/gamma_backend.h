// One kind of display whose outputs' gamma kvgamma sets: everything in which the kinds
// differ, behind one interface, so that kvgamma's start-up and follow loop are written once.
// An implementation never ends the program: a display that goes away marks it lost, and
// every later call fails.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "desktop/gamma_ramp.h"

namespace kv::kvgamma {

using desktop::GammaRamp;

// The display's id of one output's gamma: a CRTC on X, a wl_output global on Wayland.
using OutputId = unsigned long;

struct GammaOutput {
  OutputId id;
  std::size_t gammaSize;                // entries per channel; 0: no ramp to set
  std::vector<std::string> names = {};  // the monitors' output names ("HDMI-1")
};

class GammaBackend {
 public:
  struct Abilities {
    // A ramp on the screen can be read: originals are taken as found. Else reading
    // answers the ramp kvgamma set last, or identity, and originals are identity.
    bool readsRamps;
    // Ramps stay on the screen after kvgamma ends: the originals are kept in the runtime
    // directory and put back at the end. Else the display drops them by itself.
    bool rampsOutliveProgram;
    // How often to look for ramps another program set without an event; zero: never.
    std::chrono::milliseconds rescanEvery;
    // The screen warms through the desktop's own night light, which is then never kept off.
    bool throughDesktopNightLight = false;
  };

  virtual ~GammaBackend() = default;

  virtual Abilities abilities() const = 0;
  // The display for messages, as it may be shown on a terminal: "the X display :0".
  virtual std::string shownName() const = 0;
  // What one output is called in messages: "CRTC" or "output".
  virtual const char *outputWord() const = 0;
  // The display's name among its kind, for the kept ramps' file.
  virtual std::string instanceName() const = 0;

  enum class Taken { kTaken, kTakenByAnother, kFailed };
  // Takes the display for this kvgamma alone, for as long as the backend lives: another
  // kvgamma of any user, started in any way, finds it taken. `problem` says why not when
  // it fails.
  virtual Taken TakeDisplay(std::string &problem) = 0;

  // Says in one line each which of these output names the display does not have.
  virtual void ReportUnknownOutputs(const std::vector<std::string> &names) = 0;
  // Asks for the gamma of the outputs named (every one when empty), now and as they
  // appear, where the display hands gamma out; waits for its answer.
  virtual void Claim(const std::vector<std::string> &names) = 0;

  // Every output with its gamma size, as the display told it last.
  virtual std::vector<GammaOutput> Outputs() = 0;
  // The ramps of these outputs, read together; none where one cannot be read.
  virtual std::vector<std::optional<GammaRamp>> ReadRamps(
      const std::vector<GammaOutput> &outputs) = 0;
  // False when the display refused it (a refusal that comes later is a refusal below).
  virtual bool WriteRamp(OutputId output, const GammaRamp &ramp) = 0;

  // The connection's file descriptor, for poll(); -1 without one.
  virtual int fd() const = 0;
  // Handles what the display sent (with `readable` false, only what was read already);
  // true when outputs came, went or changed.
  virtual bool TakeChanges(bool readable) = 0;
  // One line for each output whose gamma the display refused or took back since the last
  // call; true when there was any.
  virtual bool ReportRefusals() = 0;
  // Outputs claimed whose gamma size has not come yet.
  virtual std::size_t waiting() const = 0;
  // Outputs claimed that are there but whose gamma was refused or taken back.
  virtual std::size_t refused() const = 0;
  // True once the display has gone away.
  virtual bool lost() const = 0;
  // Gives back what was claimed; a display that drops ramps puts its own back.
  virtual void Release() = 0;

  // When the backend is to be called again though the display says nothing (a write to
  // try again, a read-back awaited): the loop wakes then and calls TakeChanges(false).
  // None: only events wake it for the backend.
  virtual std::optional<std::chrono::steady_clock::time_point> nextDue() const { return {}; }
  // Nothing is tried again after this (--reset ends after its writes): a write waits longer
  // for what holds it up, and one that still fails is final.
  virtual void NoLaterTries() {}

  // What --reset gave back beyond the ramps, in one line after "kvgamma: "; empty where
  // the ramps tell it all. Asked after the ramps were written, also when none was: then
  // why not, where the backend knows.
  virtual std::string resetNote() const { return {}; }
};

}  // namespace kv::kvgamma
