#include "tools/gamma_follower.h"

#include <algorithm>

namespace kv::tools {

GammaFollower::GammaFollower(platform::GammaRamps &display, Originals originals,
                             Clock::duration fade)
    : display_(display), originals_(originals), fade_(fade) {}

GammaFollower::Scan GammaFollower::Rescan() {
  Scan scan;
  std::vector<Crtc> followed;
  for (const platform::CrtcGamma &found : display_.Crtcs()) {
    if (found.gammaSize == 0) {
      if (reportedWithoutGamma_.insert(found.crtc).second) scan.withoutGamma.push_back(found.crtc);
      continue;
    }
    const auto known = std::find_if(crtcs_.begin(), crtcs_.end(),
                                    [&](const Crtc &crtc) { return crtc.id == found.crtc; });
    const bool sameSize = known != crtcs_.end() && known->original.size() == found.gammaSize;
    GammaRamp shown;
    if (!display_.ReadRamp(found.crtc, found.gammaSize, shown)) {
      // Unreadable for now: a known CRTC keeps what was saved, and its warmed ramp is never
      // taken for an original; a new one waits for the next scan.
      if (sameSize) followed.push_back(std::move(*known));
      continue;
    }
    if (sameSize && shown == known->written) {
      followed.push_back(std::move(*known));
      continue;
    }
    Crtc crtc{
        found.crtc,
        originals_ == Originals::kIdentity ? IdentityRamp(found.gammaSize) : OriginalRamp(shown),
        {}};
    Write(crtc);
    followed.push_back(std::move(crtc));
  }
  crtcs_ = std::move(followed);
  scan.crtcs = crtcs_.size();
  return scan;
}

void GammaFollower::Follow(Warmth target, Clock::time_point now) {
  if (target == target_) return;
  target_ = target;
  if (fade_ <= Clock::duration::zero()) {
    fading_ = false;
    position_ = target;
    for (Crtc &crtc : crtcs_) Write(crtc);
    return;
  }
  // A fade under way turns round where it stands.
  from_ = position_;
  fadeStart_ = now;
  fading_ = true;
}

void GammaFollower::Step(Clock::time_point now) {
  if (!fading_) return;
  const double fraction =
      std::chrono::duration<double>(now - fadeStart_) / std::chrono::duration<double>(fade_);
  if (fraction >= 1) fading_ = false;
  const Warmth next = WarmthBetween(from_, target_, fraction);
  if (next == position_) return;
  position_ = next;
  for (Crtc &crtc : crtcs_) Write(crtc);
}

void GammaFollower::Restore() {
  for (const Crtc &crtc : crtcs_) display_.WriteRamp(crtc.id, crtc.original);
}

void GammaFollower::Write(Crtc &crtc) {
  const GammaRamp ramp = WarmedRamp(crtc.original, position_);
  if (!display_.WriteRamp(crtc.id, ramp)) return;
  // What the display reads back, in case it keeps fewer bits than it was given: a later
  // scan compares with this to tell whether someone else changed the ramp.
  GammaRamp shown;
  crtc.written = display_.ReadRamp(crtc.id, ramp.size(), shown) ? std::move(shown) : ramp;
}

}  // namespace kv::tools
