// What kvgamma keeps of each output (a CRTC on X) of one display beyond its own life,
// where ramps outlive the program: the ramp the output had before kvgamma warmed it (its
// original) and the ramps kvgamma may have left on it. A kvgamma that starts after another
// one ended in any way (a crash, SIGKILL) and finds an output still showing one of those
// ramps takes the kept original instead of warming the
// warm ramp again. Kept in a file of the runtime directory, mode 0600, replaced whole.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kvgamma/gamma_backend.h"

namespace kv::kvgamma {

struct KeptOutput {
  GammaRamp original;
  std::vector<GammaRamp> ours;  // what kvgamma wrote last, and what it is about to write
};

class KeptRamps {
 public:
  // The file `fileName` in the runtime directory; nothing is read yet. An empty name keeps
  // everything in memory only.
  explicit KeptRamps(std::string fileName);

  // Reads the file. A missing file keeps nothing; an unreadable or malformed one keeps
  // nothing either, and problem() says why.
  void Load();
  // Replaces the file with what is kept now; false with problem() set when it cannot.
  bool Save();
  // Removes the file: the originals are back on the display.
  void Remove();

  // The kept original of `crtc` when its ramp `shown` is one that kvgamma left there.
  const GammaRamp *OriginalBehind(OutputId crtc, const GammaRamp &shown) const;
  // The kept original of `crtc` whatever it shows, when one of this size is kept.
  const GammaRamp *Original(OutputId crtc, std::size_t gammaSize) const;

  void Keep(OutputId crtc, KeptOutput kept) { outputs_[crtc] = std::move(kept); }
  void Forget(OutputId crtc) { outputs_.erase(crtc); }
  bool empty() const { return outputs_.empty(); }

  const std::string &problem() const { return problem_; }

  // The file's text, and what is read back from it (false: malformed).
  std::string Text() const;
  static bool Parse(const std::string &text, std::map<OutputId, KeptOutput> &crtcs);

 private:
  std::string fileName_;
  std::map<OutputId, KeptOutput> outputs_;
  std::string problem_;
};

// The runtime directory, checked as for every file of this user's shared state; empty,
// with the problem said, when it will not do.
std::string CheckedRuntimeDirectory(std::string &problem);

// The runtime directory's file names for one display: "kvgamma-x11-:0" for DISPLAY ":0.0".
// The screen number is dropped (one kvgamma serves every screen of a display), and a '/'
// or a control byte becomes '_', so that the name is always one plain file name.
std::string DisplayInstanceName(const std::string &backend, const std::string &display);

}  // namespace kv::kvgamma
