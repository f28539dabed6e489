// Reading and writing the gamma ramps of an X server's CRTCs, as a test looks at what a
// program did to them: a connection of its own, independent of the code under test.
//
// Xvfb (21.1) keeps a CRTC's ramp only while the client that set it first stays connected;
// once that client goes, the server reads back freed memory. A test therefore sets the
// ramps through its probe before any program does, and keeps the probe open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/gamma_ramp.h"

struct _XDisplay;  // Xlib's Display

namespace kv::test {

using kv::desktop::GammaRamp;

class GammaProbe {
 public:
  // Null when the display cannot be opened or has no RandR.
  static std::unique_ptr<GammaProbe> Open(const std::string &display);
  ~GammaProbe();
  GammaProbe(const GammaProbe &) = delete;
  GammaProbe &operator=(const GammaProbe &) = delete;

  // Every CRTC of every screen.
  std::vector<unsigned long> Crtcs();
  std::size_t GammaSize(unsigned long crtc);
  // Empty when it cannot be read.
  GammaRamp Read(unsigned long crtc);
  // True once the server has taken it.
  bool Write(unsigned long crtc, const GammaRamp &ramp);
  // Switches the CRTC off and on again with the same mode, so the server reports a CRTC
  // change as after a monitor's mode change.
  bool Reconfigure(unsigned long crtc);
  // Switches the CRTC off: it then drives no output, and keeps its ramp.
  bool SwitchOff(unsigned long crtc);

 private:
  GammaProbe() = default;
  _XDisplay *display_ = nullptr;
};

}  // namespace kv::test
