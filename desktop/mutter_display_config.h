// GNOME's display configuration on the session bus (mutter's org.gnome.Mutter.DisplayConfig,
// on Wayland and on X11 alike): which CRTCs drive an output, reading and setting their
// gamma ramps, and hearing when the monitors change. A CRTC that drives no output is never
// asked for its ramp (mutter 43's nested backend would crash). Nothing here ends the
// program: mutter going away, or the bus closing, marks it lost. No call waits longer
// than kBusCallTimeout: a mutter that does not answer in time is not asked again until
// the bus brings something, and meanwhile every call fails at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/gamma_ramp.h"

namespace kv::desktop {

struct MutterCrtc {
  std::uint32_t id;
  std::size_t gammaSize;  // as GetCrtcGamma answers
  std::vector<std::string> outputs;
};

class MutterDisplayConfig {
 public:
  enum class State {
    kConnected,
    kNoBus,           // no session bus
    kNoDisplayConfig  // nobody serves org.gnome.Mutter.DisplayConfig on it
  };

  // Connects to the session bus and listens for MonitorsChanged; learns the CRTCs.
  MutterDisplayConfig();
  ~MutterDisplayConfig();
  MutterDisplayConfig(const MutterDisplayConfig &) = delete;
  MutterDisplayConfig &operator=(const MutterDisplayConfig &) = delete;

  State state() const { return state_; }
  int fd() const;
  // Handles what the bus sent (also what came while waiting for an answer); true when the
  // monitors changed, and the CRTCs are then asked for again.
  bool TakeChanges();
  bool lost() const { return lost_; }

  enum class NameTaken { kTaken, kHeldByAnother, kFailed };
  // Takes this well-known name on the session bus.
  NameTaken TakeName(const char *name);

  // The CRTCs that drive an output, with their gamma sizes.
  const std::vector<MutterCrtc> &Crtcs();
  struct TooLarge {
    std::uint32_t crtc;
    std::size_t gammaSize;
  };
  // The CRTCs left out of Crtcs() for a gamma size above kMaxGammaSize.
  const std::vector<TooLarge> &tooLarge() const { return tooLarge_; }
  std::optional<GammaRamp> ReadRamp(std::uint32_t crtc, std::size_t gammaSize);
  // mutter drops a ramp of the wrong size and still answers success: the size is checked
  // here.
  bool WriteRamp(std::uint32_t crtc, const GammaRamp &ramp);

 private:
  struct Impl;
  void LearnCrtcs();
  void ReadResources();
  // GetCrtcGamma; `offered` is the most entries a channel had, also when refused.
  std::optional<GammaRamp> AskRamp(std::uint32_t crtc, std::size_t &offered);
  bool WriteOnce(std::uint32_t crtc, const GammaRamp &ramp);

  std::unique_ptr<Impl> impl_;
  State state_ = State::kNoBus;
  bool lost_ = false;
  std::vector<MutterCrtc> crtcs_;
  std::vector<TooLarge> tooLarge_;
  bool crtcsKnown_ = false;
};

}  // namespace kv::desktop
