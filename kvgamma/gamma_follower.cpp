#include "kvgamma/gamma_follower.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kv::kvgamma {
namespace {

// Originals replaced in one run that are still recognised under ramps made from them.
constexpr std::size_t kEarlierOriginals = 4;

// A second ramp of another program on one output: it keeps setting them.
constexpr int kOthersRampsToNote = 2;

// A read-back this close to what was written is the display keeping fewer bits than it was
// given (less than one step of an 8-bit table); anything else was set meanwhile by
// another program.
constexpr int kReadBackTolerance = 256;

bool ReadBackOf(const GammaRamp &shown, const GammaRamp &written) {
  if (shown.size() != written.size() || !shown.whole()) return false;
  const auto close = [](const std::vector<std::uint16_t> &a, const std::vector<std::uint16_t> &b) {
    for (std::size_t k = 0; k < a.size(); ++k)
      if (std::abs(int{a[k]} - int{b[k]}) > kReadBackTolerance) return false;
    return true;
  };
  return close(shown.red, written.red) && close(shown.green, written.green) &&
         close(shown.blue, written.blue);
}

}  // namespace

GammaFollower::GammaFollower(GammaBackend &display, Originals originals, Clock::duration fade,
                             KeptRamps *kept, std::vector<std::string> names)
    : display_(display),
      originals_(originals),
      fade_(fade),
      kept_(kept),
      names_(std::move(names)) {}

bool NamedOneOf(const GammaOutput &output, const std::vector<std::string> &names) {
  if (names.empty()) return true;
  return std::any_of(output.names.begin(), output.names.end(), [&](const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  });
}

GammaFollower::Scan GammaFollower::Rescan() {
  Scan scan;
  std::vector<GammaOutput> found;
  for (GammaOutput &output : display_.Outputs()) {
    if (!NamedOneOf(output, names_)) continue;
    if (output.gammaSize > 0) {
      found.push_back(std::move(output));
    } else if (reportedWithoutGamma_.insert(output.id).second) {
      scan.withoutGamma.push_back(output.id);
    }
  }
  std::vector<std::optional<GammaRamp>> shown = display_.ReadRamps(found);
  std::vector<Output> followed;
  std::vector<std::size_t> toWrite;  // places in `followed`
  for (std::size_t i = 0; i < found.size(); ++i) {
    const auto known = std::find_if(outputs_.begin(), outputs_.end(),
                                    [&](const Output &output) { return output.id == found[i].id; });
    const bool sameSize = known != outputs_.end() && known->original.size() == found[i].gammaSize;
    if (!shown[i]) {
      // Unreadable for now: a known output keeps what was saved, and its warmed ramp is
      // never taken for an original; a new one waits for the next scan.
      if (sameSize) followed.push_back(std::move(*known));
      continue;
    }
    if (sameSize && *shown[i] == known->written) {
      followed.push_back(std::move(*known));
      continue;
    }
    if (sameSize) {
      // Changed by someone else. A ramp kvgamma made gets the original it was made from;
      // another program's ramp becomes the new original.
      Output output = std::move(*known);
      if (const GammaRamp *madeFrom = MadeFrom(output, *shown[i])) {
        // The original itself again, where it is another program's ramp: that program
        // setting it once more.
        if (output.othersRamps > 0 && *shown[i] == output.original &&
            ++output.othersRamps == kOthersRampsToNote)
          notes_.setByAnother.push_back(output.id);
        if (madeFrom != &output.original) {
          GammaRamp original = *madeFrom;
          std::erase(output.earlier, original);
          output.earlier.push_back(std::move(output.original));
          output.original = std::move(original);
        }
      } else {
        output.earlier.push_back(std::move(output.original));
        output.original = OriginalRamp(*shown[i]);
        if (++output.othersRamps == kOthersRampsToNote) notes_.setByAnother.push_back(output.id);
      }
      if (output.earlier.size() > kEarlierOriginals) output.earlier.erase(output.earlier.begin());
      toWrite.push_back(followed.size());
      followed.push_back(std::move(output));
      continue;
    }
    // A ramp a kvgamma before this one left behind is never an original.
    const GammaRamp *keptOriginal =
        kept_ != nullptr ? kept_->OriginalBehind(found[i].id, *shown[i]) : nullptr;
    // Without a kept one, identity warmed exactly as night mode stands now is what a
    // kvgamma killed without its file (or that could not keep one) left there.
    const GammaRamp identity = IdentityRamp(found[i].gammaSize);
    const bool identityWarmedNow =
        target_ != Warmth{} && *shown[i] == WarmedRamp(identity, target_);
    GammaRamp original = keptOriginal != nullptr ? OriginalRamp(*keptOriginal)
                         : originals_ == Originals::kIdentity || identityWarmedNow
                             ? identity
                             : OriginalRamp(*shown[i]);
    toWrite.push_back(followed.size());
    followed.push_back({found[i].id, std::move(original), {}, {}, 0});
  }
  if (kept_ != nullptr)
    for (const Output &gone : outputs_)
      if (std::none_of(followed.begin(), followed.end(),
                       [&](const Output &output) { return output.id == gone.id; }))
        kept_->Forget(gone.id);
  outputs_ = std::move(followed);
  std::vector<Output *> fresh;
  for (const std::size_t place : toWrite) fresh.push_back(&outputs_[place]);
  Write(fresh);
  scan.outputs = outputs_.size();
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
  bool allBack = true;
  for (const Output &output : outputs_)
    if (display_.WriteRamp(output.id, output.original)) {
      if (kept_ != nullptr) kept_->Forget(output.id);
    } else {
      allBack = false;
    }
  // An original that could not go back stays kept: the next kvgamma, or --reset, puts it back.
  if (kept_ == nullptr) return;
  if (allBack)
    kept_->Remove();
  else
    kept_->Save();
}

void GammaFollower::WriteAll() {
  std::vector<Output *> all;
  for (Output &output : outputs_) all.push_back(&output);
  Write(all);
}

GammaFollower::Notes GammaFollower::TakeNotes() { return std::exchange(notes_, {}); }

const GammaRamp *GammaFollower::MadeFrom(const Output &output, const GammaRamp &shown) const {
  if (used_.Made(output.original, shown)) return &output.original;
  for (auto earlier = output.earlier.rbegin(); earlier != output.earlier.rend(); ++earlier)
    if (used_.Made(*earlier, shown)) return &*earlier;
  return nullptr;
}

void GammaFollower::KeepSaved() {
  if (kept_->Save() || keepProblemNoted_) return;
  keepProblemNoted_ = true;
  notes_.keepProblem = kept_->problem();
}

void GammaFollower::Keep(const Output &output, std::vector<GammaRamp> ours) {
  std::erase_if(ours, [](const GammaRamp &ramp) { return ramp.size() == 0; });
  kept_->Keep(output.id, {output.original, std::move(ours)});
}

void GammaFollower::Write(const std::vector<Output *> &outputs) {
  if (outputs.empty()) return;
  std::vector<GammaRamp> ramps;
  for (const Output *output : outputs) ramps.push_back(WarmedRamp(output->original, position_));
  used_.Add(position_);
  // Kept before it is written: a kvgamma killed in between still knows either ramp as its own.
  if (kept_ != nullptr) {
    for (std::size_t i = 0; i < outputs.size(); ++i)
      Keep(*outputs[i], {outputs[i]->written, ramps[i]});
    KeepSaved();
  }
  std::vector<GammaOutput> written;
  std::vector<std::size_t> places;  // in `outputs`
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (!display_.WriteRamp(outputs[i]->id, ramps[i])) continue;
    written.push_back({outputs[i]->id, ramps[i].size()});
    places.push_back(i);
  }
  // What the display reads back, in case it keeps fewer bits than it was given: a later
  // scan compares with this to tell whether someone else changed the ramp. A ramp another
  // program set in between is not kvgamma's: the next scan looks at it again.
  std::vector<std::optional<GammaRamp>> shown = display_.ReadRamps(written);
  for (std::size_t k = 0; k < places.size(); ++k) {
    const std::size_t i = places[k];
    const bool ours = shown[k] && ReadBackOf(*shown[k], ramps[i]);
    outputs[i]->written = ours ? std::move(*shown[k]) : ramps[i];
  }
  // A display that reads back what it was given leaves the kept ramps true as they are:
  // the new ramp is kept already, the old one can no longer be there.
  bool readBackAsWritten = true;
  for (std::size_t i = 0; i < outputs.size(); ++i)
    readBackAsWritten = readBackAsWritten && outputs[i]->written == ramps[i];
  if (kept_ != nullptr && !readBackAsWritten) {
    for (std::size_t i = 0; i < outputs.size(); ++i)
      Keep(*outputs[i], {outputs[i]->written, ramps[i]});
    KeepSaved();
  }
}

}  // namespace kv::kvgamma
