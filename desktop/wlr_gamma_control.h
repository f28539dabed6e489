// The gamma of a Wayland compositor's outputs, through the gamma control protocol of the
// wlroots-based compositors (zwlr_gamma_control_manager_v1): which outputs there are, with
// their gamma sizes, setting their ramps, and hearing when outputs come and go.
//
// The protocol differs from RandR:
//  - Ramps cannot be read. LastSet answers the ramp this client set last, or identity
//    before it set one: the compositor's own ramp counts as identity.
//  - A ramp lasts only while its control lives. When the controls are dropped (Release,
//    the destructor, the program ending or dying), the compositor puts each output's own
//    ramp back.
//  - A control holds its output's gamma alone. The compositor refuses it ("failed") when
//    another client holds it or the output has no gamma, and can take it back at any time;
//    such an output is left as it is, and said once by TakeRefusals.
// Nothing here ends the program: a compositor that goes away, or breaks the connection
// over a protocol error, marks the connection lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/gamma_ramp.h"

namespace kv::desktop {

// An output whose gamma may be set: the compositor's name for its wl_output global, and
// the output's own name ("DP-1"; empty until the compositor says it).
struct WlrOutput {
  std::uint32_t global;
  std::size_t gammaSize;
  std::string name;
};

class WlrGammaControl {
 public:
  enum class State {
    kConnected,
    kNoDisplay,       // no compositor at WAYLAND_DISPLAY (or wayland-0 in XDG_RUNTIME_DIR)
    kNoGammaControl,  // the compositor offers no zwlr_gamma_control_manager_v1
  };

  // An output whose gamma the compositor would not give, or took back.
  struct Refusal {
    std::string output;
    bool hadGamma;             // false: refused at once; true: taken back after kvgamma set ramps
    std::size_t tooLarge = 0;  // a gamma size above kMaxGammaSize: refused here
  };

  // Connects to the compositor of WAYLAND_DISPLAY (a name in XDG_RUNTIME_DIR or a path;
  // wayland-0 when unset) and learns its outputs and their names. Takes no gamma yet.
  WlrGammaControl();
  ~WlrGammaControl();
  WlrGammaControl(const WlrGammaControl &) = delete;
  WlrGammaControl &operator=(const WlrGammaControl &) = delete;

  State state() const { return state_; }
  // The connection's file descriptor, for poll(); -1 without a connection.
  int fd() const;
  // True once the compositor has gone away or closed the connection.
  bool lost() const;
  // The names of the outputs the compositor has now ("DP-1"), as it announces them.
  std::vector<std::string> OutputNames() const;

  // Asks for the gamma of the outputs named (every one when empty), now and as such
  // outputs appear, and waits for the compositor's answers.
  void Claim(std::vector<std::string> outputs);
  // Reads and handles what the compositor sent (with `readable` false only what was read
  // already); true when an output came, went, got its gamma size or lost its gamma. Sends
  // what is waiting to be sent.
  bool TakeChanges(bool readable);
  // The refusals since the last call, of outputs that are still there.
  std::vector<Refusal> TakeRefusals();
  // Outputs claimed whose gamma size has not come yet.
  std::size_t waiting() const;
  // Outputs claimed that are there but whose gamma was refused or taken back.
  std::size_t refused() const;
  // Drops every control, so the compositor puts the outputs' own ramps back.
  void Release();

  // Outputs with their gamma: each claimed output that has a gamma size.
  std::vector<WlrOutput> Outputs() const;
  // The ramp set last on the output, identity before the first; none when the output has
  // no control of this size.
  std::optional<GammaRamp> LastSet(std::uint32_t global, std::size_t gammaSize) const;
  // Sends the ramp to the compositor; false when the output has no control of this size
  // or the connection is lost. The compositor's refusal comes later, as a refusal.
  bool WriteRamp(std::uint32_t global, const GammaRamp &ramp);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  State state_ = State::kNoDisplay;
};

}  // namespace kv::desktop
