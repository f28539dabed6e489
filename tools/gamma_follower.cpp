#include "tools/gamma_follower.h"

#include <algorithm>

namespace kv::tools {

GammaFollower::GammaFollower(platform::GammaRamps &display, Originals originals,
                             Clock::duration fade, KeptRamps *kept,
                             std::vector<std::string> outputs)
    : display_(display),
      originals_(originals),
      fade_(fade),
      kept_(kept),
      outputs_(std::move(outputs)) {}

bool DrivesOneOf(const platform::CrtcGamma &crtc, const std::vector<std::string> &outputs) {
  if (outputs.empty()) return true;
  return std::any_of(crtc.outputs.begin(), crtc.outputs.end(), [&](const std::string &name) {
    return std::find(outputs.begin(), outputs.end(), name) != outputs.end();
  });
}

GammaFollower::Scan GammaFollower::Rescan() {
  Scan scan;
  std::vector<Crtc> followed;
  std::vector<std::size_t> toWrite;  // places in `followed`
  for (const platform::CrtcGamma &found : display_.Crtcs()) {
    if (!DrivesOneOf(found, outputs_)) continue;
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
    // A ramp a kvgamma before this one left behind is never an original.
    const GammaRamp *keptOriginal = known == crtcs_.end() && kept_ != nullptr
                                        ? kept_->OriginalBehind(found.crtc, shown)
                                        : nullptr;
    GammaRamp original = keptOriginal != nullptr              ? *keptOriginal
                         : originals_ == Originals::kIdentity ? IdentityRamp(found.gammaSize)
                                                              : OriginalRamp(shown);
    toWrite.push_back(followed.size());
    followed.push_back({found.crtc, std::move(original), {}});
  }
  if (kept_ != nullptr)
    for (const Crtc &gone : crtcs_)
      if (std::none_of(followed.begin(), followed.end(),
                       [&](const Crtc &crtc) { return crtc.id == gone.id; }))
        kept_->Forget(gone.id);
  crtcs_ = std::move(followed);
  std::vector<Crtc *> fresh;
  for (const std::size_t place : toWrite) fresh.push_back(&crtcs_[place]);
  Write(fresh);
  scan.crtcs = crtcs_.size();
  return scan;
}

void GammaFollower::Follow(Warmth target, Clock::time_point now) {
  if (target == target_) return;
  target_ = target;
  if (fade_ <= Clock::duration::zero()) {
    fading_ = false;
    position_ = target;
    WriteAll();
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
  WriteAll();
}

void GammaFollower::Restore() {
  for (const Crtc &crtc : crtcs_) display_.WriteRamp(crtc.id, crtc.original);
  if (kept_ != nullptr) kept_->Remove();
}

void GammaFollower::WriteAll() {
  std::vector<Crtc *> all;
  for (Crtc &crtc : crtcs_) all.push_back(&crtc);
  Write(all);
}

void GammaFollower::Keep(const Crtc &crtc, std::vector<GammaRamp> ours) {
  std::erase_if(ours, [](const GammaRamp &ramp) { return ramp.size() == 0; });
  kept_->Keep(crtc.id, {crtc.original, std::move(ours)});
}

void GammaFollower::Write(const std::vector<Crtc *> &crtcs) {
  if (crtcs.empty()) return;
  std::vector<GammaRamp> ramps;
  for (const Crtc *crtc : crtcs) ramps.push_back(WarmedRamp(crtc->original, position_));
  // Kept before it is written: a kvgamma killed in between still knows either ramp as its own.
  if (kept_ != nullptr) {
    for (std::size_t i = 0; i < crtcs.size(); ++i) Keep(*crtcs[i], {crtcs[i]->written, ramps[i]});
    kept_->Save();
  }
  for (std::size_t i = 0; i < crtcs.size(); ++i) {
    Crtc &crtc = *crtcs[i];
    if (!display_.WriteRamp(crtc.id, ramps[i])) continue;
    // What the display reads back, in case it keeps fewer bits than it was given: a later
    // scan compares with this to tell whether someone else changed the ramp.
    GammaRamp shown;
    crtc.written = display_.ReadRamp(crtc.id, ramps[i].size(), shown) ? std::move(shown) : ramps[i];
  }
  // A display that reads back what it was given leaves the kept ramps true as they are:
  // the new ramp is kept already, the old one can no longer be there.
  bool readBackAsWritten = true;
  for (std::size_t i = 0; i < crtcs.size(); ++i)
    readBackAsWritten = readBackAsWritten && crtcs[i]->written == ramps[i];
  if (kept_ != nullptr && !readBackAsWritten) {
    for (std::size_t i = 0; i < crtcs.size(); ++i) Keep(*crtcs[i], {crtcs[i]->written, ramps[i]});
    kept_->Save();
  }
}

}  // namespace kv::tools
