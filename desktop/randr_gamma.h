// The colour lookup tables of an X display's CRTCs (RandR gamma ramps): which CRTCs the
// screens have, reading and writing their ramps, hearing when screens or CRTCs change, and
// telling an XWayland server, whose ramps never reach the screen.
//
// The CRTCs are asked for once and again only after the server said that a screen or a
// CRTC changed; the ramps of many CRTCs are read in one round trip. An X error never ends
// the program: the call that caused it fails, and a server that goes away marks the
// connection lost.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/gamma_ramp.h"
#include "desktop/manager_selection.h"

namespace kv::desktop {

using CrtcId = unsigned long;  // the server's id of a CRTC

struct RandrCrtc {
  CrtcId id;
  std::size_t gammaSize;                  // entries per channel; 0: no ramp to set
  std::vector<std::string> outputs = {};  // names of the outputs it drives ("HDMI-1")
};

class RandrGamma {
 public:
  enum class State {
    kConnected,
    kNoDisplay,  // DISPLAY unset, or its server cannot be reached
    kNoRandr,    // the server has no RandR 1.2, so no CRTC ramps
  };

  // Connects to the display named by DISPLAY, asks every screen for its screen and CRTC
  // change events and learns the CRTCs.
  RandrGamma();
  ~RandrGamma();
  RandrGamma(const RandrGamma &) = delete;
  RandrGamma &operator=(const RandrGamma &) = delete;

  State state() const { return state_; }
  // The connection's file descriptor, for poll(); -1 without a connection.
  int fd() const;
  // Handles the events that came in; true when a screen or a CRTC changed (the CRTCs are
  // then asked for again). With `readable` false (poll() saw nothing) only events already
  // read are looked at.
  bool TakeChanges(bool readable);
  // True once the server has gone away; from then on every call fails.
  bool lost() const;

  // Whether the server is XWayland: it has the XWAYLAND extension, an output named
  // XWAYLAND<n> or one with the "RANDR Emulation" property. Its CRTCs take every ramp
  // and pass none to the screen, which the Wayland compositor draws.
  bool xwayland() const { return xwayland_; }

  // Every CRTC of every screen, with its gamma size and outputs.
  const std::vector<RandrCrtc> &Crtcs();
  // The ramps of these CRTCs (id and gamma size), all asked for before any answer is
  // read; none where the CRTC is gone or its ramp is not of the size given.
  std::vector<std::optional<GammaRamp>> ReadRamps(
      const std::vector<std::pair<CrtcId, std::size_t>> &crtcs);
  // Waits until the server has taken it; false when it refused it.
  bool WriteRamp(CrtcId crtc, const GammaRamp &ramp);

  // The display's manager selections `<name>_S<screen>` (manager_selection.h), held while
  // this connection lives.
  SelectionOwnership TakeManagerSelections(const std::string &name);

 private:
  struct Impl;
  void LearnCrtcs();

  std::unique_ptr<Impl> impl_;
  State state_ = State::kNoDisplay;
  std::vector<RandrCrtc> crtcs_;
  bool crtcsKnown_ = false;
  bool xwayland_ = false;
};

}  // namespace kv::desktop
