// The colour lookup tables of the X display's CRTCs (RandR gamma ramps): which CRTCs the
// screens have, reading and writing their ramps, and hearing when screens or CRTCs change.
// An X error never ends the program: the call that caused it answers false, and a server
// that goes away marks the connection lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::platform {

using CrtcId = unsigned long;  // the server's id of a CRTC

// One CRTC's ramp: for each channel, the output level (0..65535) of each input level.
struct GammaRamp {
  std::vector<std::uint16_t> red, green, blue;

  std::size_t size() const { return red.size(); }
  bool operator==(const GammaRamp &) const = default;
};

struct CrtcGamma {
  CrtcId crtc;
  std::size_t gammaSize;  // entries per channel; 0: no ramp to set (XWayland, for one)
  std::vector<std::string> outputs = {};  // names of the outputs it drives ("HDMI-1")
};

// What a program that follows the ramps needs of a display; GammaDisplay below, or a fake.
class GammaRamps {
 public:
  virtual ~GammaRamps() = default;
  // Every CRTC of every screen, with its gamma size.
  virtual std::vector<CrtcGamma> Crtcs() = 0;
  // False when the CRTC is gone or its ramp is not of the size asked for.
  virtual bool ReadRamp(CrtcId crtc, std::size_t gammaSize, GammaRamp &ramp) = 0;
  // Waits until the server has taken it; false when it refused it.
  virtual bool WriteRamp(CrtcId crtc, const GammaRamp &ramp) = 0;
};

class GammaDisplay final : public GammaRamps {
 public:
  enum class State {
    kConnected,
    kNoDisplay,  // DISPLAY unset, or its server cannot be reached
    kNoRandr,    // the server has no RandR 1.2, so no CRTC ramps
  };

  // Connects to the display named by DISPLAY and asks every screen for its screen and
  // CRTC change events.
  GammaDisplay();
  ~GammaDisplay() override;
  GammaDisplay(const GammaDisplay &) = delete;
  GammaDisplay &operator=(const GammaDisplay &) = delete;

  State state() const { return state_; }
  // The connection's file descriptor, for poll(); -1 without a connection.
  int fd() const;
  // Handles the events that came in; true when a screen or a CRTC changed. With
  // `readable` false (poll() saw nothing) only events already read are looked at, without
  // touching the connection.
  bool TakeChanges(bool readable);
  // True once the server has gone away; from then on every call fails.
  bool lost() const;

  std::vector<CrtcGamma> Crtcs() override;
  bool ReadRamp(CrtcId crtc, std::size_t gammaSize, GammaRamp &ramp) override;
  bool WriteRamp(CrtcId crtc, const GammaRamp &ramp) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  State state_ = State::kNoDisplay;
};

}  // namespace kv::platform
