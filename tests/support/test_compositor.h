// A Wayland compositor of the test's own, for programs that set the outputs' gamma: it
// offers wl_outputs and the gamma control manager of the wlroots-based compositors
// (zwlr_gamma_control_manager_v1) on a socket in a directory of the test's, records every
// ramp a client sets, and does on command what a real compositor does on its own: an
// output comes or goes, a control fails (another client took the gamma), the compositor
// ends. It keeps to the protocol as wlroots does: one control per output, `failed` for an
// output without gamma or one already held, a bad table a protocol error, and the
// output's own ramp back when its control is destroyed or its client goes.
//
// It runs on a thread of its own; every method may be called from the test's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/gamma_ramp.h"

namespace kv::test {

using desktop::GammaRamp;

class TestCompositor {
 public:
  static constexpr const char *kSocketName = "wayland-kv-test";

  struct OutputOffered {
    std::string name;       // "DP-1"
    std::size_t gammaSize;  // 0: an output without gamma, as a headless one
  };

  // Listens at `directory`/`socketName` (so WAYLAND_DISPLAY=`socketName` with
  // XDG_RUNTIME_DIR=`directory`); with `gammaControl` false it offers no gamma manager,
  // as GNOME or KDE.
  TestCompositor(const std::string &directory, const std::vector<OutputOffered> &outputs,
                 bool gammaControl = true, const std::string &socketName = kSocketName);
  ~TestCompositor();
  TestCompositor(const TestCompositor &) = delete;
  TestCompositor &operator=(const TestCompositor &) = delete;

  void AddOutput(const OutputOffered &output);
  // The output's global goes; its control, if any, stops counting (no `failed`).
  void RemoveOutput(const std::string &name);
  // Sends `failed` on the output's control and puts the output's own ramp back.
  void Fail(const std::string &name);
  // Ends every client's connection and stops listening.
  void Close();

  // Every ramp set on the output, in order.
  std::vector<GammaRamp> Ramps(const std::string &name) const;
  // What the output shows: the ramp set last while a control holds it; empty when it
  // shows its own.
  GammaRamp Shown(const std::string &name) const;
  // Whether a client holds the output's gamma.
  bool Controlled(const std::string &name) const;
  // The protocol errors it sent to clients, one line each.
  std::vector<std::string> errors() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv::test
