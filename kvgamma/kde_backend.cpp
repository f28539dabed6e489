#include "kvgamma/kde_backend.h"

#include <cstdio>

#include "common/colour_temperature.h"
#include "kvgamma/kept_ramps.h"
#include "kvgamma/kvgamma_support.h"
#include "kvgamma/kwinrc_file.h"
#include "kvgamma/kwinrc_record.h"
#include "kvgamma/ramp_warming.h"

namespace kv::kvgamma {
namespace {

constexpr OutputId kNightColor = 1;
constexpr std::size_t kRampSize = 256;
// KConfig holds its lock for a moment; a lock held longer is tried again at the next
// rescan rather than holding up the loop.
constexpr std::chrono::milliseconds kLockWait{250};
// KWin takes a new temperature as its target at once (and moves there in about two
// seconds); one that has not become its target by then is ignored.
constexpr std::chrono::seconds kKwinFollowsWithin{3};

// Where a kvgamma that kept the user's [NightColor] in the runtime directory left it: a
// kvgamma killed before an upgrade. Empty when the runtime directory will not do.
std::string OldKeptPath() {
  std::string problem;
  const std::string directory = CheckedRuntimeDirectory(problem);
  return directory.empty() ? std::string() : directory + "/" + kOldKeptName;
}

std::vector<std::string> KeyNames() { return {kNightColorKeys.begin(), kNightColorKeys.end()}; }

// "Active, Mode and NightTemperature".
std::string KeyList(const std::array<bool, kNightColorKeys.size()> &chosen) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < chosen.size(); ++i)
    if (chosen[i]) names.emplace_back(kNightColorKeys[i]);
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return list;
}

}  // namespace

std::string KdeBackend::instanceName() const { return DisplayInstanceName("kde", "session"); }

GammaBackend::Taken KdeBackend::TakeDisplay(std::string &) {
  return nightColor_.TakeName(kKvgammaBusName) ? Taken::kTaken : Taken::kTakenByAnother;
}

std::vector<GammaOutput> KdeBackend::Outputs() {
  return {{kNightColor, kRampSize, {"Night Color"}}};
}

std::vector<std::optional<GammaRamp>> KdeBackend::ReadRamps(
    const std::vector<GammaOutput> &outputs) {
  std::vector<std::optional<GammaRamp>> ramps;
  for (const GammaOutput &output : outputs)
    ramps.push_back(output.id == kNightColor && output.gammaSize == kRampSize && !retrying_
                        ? std::optional(written_.value_or(IdentityRamp(kRampSize)))
                        : std::nullopt);
  return ramps;
}

bool KdeBackend::WriteRamp(OutputId output, const GammaRamp &ramp) {
  if (output != kNightColor || ramp.size() != kRampSize || !ramp.whole()) return false;
  wanted_ = ramp;
  // While kwinrc cannot be written, a fade's temperatures wait for the next try instead
  // of each waiting for the lock; giving back is tried at once.
  if (retrying_ && ramp != IdentityRamp(kRampSize) && Clock::now() < nextTry_) return false;
  return Apply();
}

bool KdeBackend::TakeChanges(bool) {
  const Clock::time_point now = Clock::now();
  const bool done = retrying_ && now >= nextTry_ && Apply();
  CheckKwinFollows(now);
  return done;
}

bool KdeBackend::Apply() {
  std::string problem;
  bool done = false;
  if (*wanted_ == IdentityRamp(kRampSize)) {
    done = GiveBack(problem);
  } else {
    // Warmed from identity: entry 255 is identity[255 x pct], so the percentages show there.
    const auto percent = [](const std::vector<std::uint16_t> &channel) {
      return 100.0 * channel.back() / 65535.0;
    };
    const double r = percent(wanted_->red), g = percent(wanted_->green), b = percent(wanted_->blue);
    const unsigned kelvin = NearestTemperature(r, g, b);
    const bool changes = kelvin != setKelvin_;
    done = SetTemperature(kelvin, problem);
    if (done && changes) {
      awaited_ = Awaited{kelvin, r, g, b, Clock::now() + kKwinFollowsWithin};
      CheckKwinFollows(Clock::now());
    }
  }
  if (!done) {
    retrying_ = true;
    nextTry_ = Clock::now() + kRetryEvery;
    if (problem != saidProblem_)
      Complain("cannot set KDE Plasma's Night Color in kwinrc: %s; tried again every 2 s",
               problem.c_str());
    saidProblem_ = problem;
    return false;
  }
  retrying_ = false;
  saidProblem_.clear();
  written_ = wanted_;
  return true;
}

bool KdeBackend::SetTemperature(unsigned kelvin, std::string &problem) {
  // A fade's steps that come to the same kelvin change nothing.
  if (kelvin == setKelvin_) return true;
  // The record is read and written under kwinrc's lock: the kvgammas of two sessions of one
  // user never overwrite each other's.
  KwinrcEdit edit(KwinrcPath(), kLockWait);
  if (!edit.problem().empty()) {
    problem = edit.problem();
    return false;
  }
  KwinrcRecordFile recordFile(OldKeptPath());
  KwinrcRecord before;
  const KwinrcRecordFile::Found found = recordFile.Load(before, edit.values()[2]);
  if (found == KwinrcRecordFile::Found::kUnusable) {
    problem = recordFile.problem();
    return false;
  }
  const NightColorValues next = {"true", "Constant", std::to_string(kelvin)};
  // Recorded before the file is written: a kvgamma killed in between leaves only values
  // that the record knows.
  KwinrcRecord record = before;
  NoteBeforeWrite(record, edit.values(), next);
  if (!recordFile.Save(record)) {
    problem = "cannot record what kvgamma changes there: " + recordFile.problem();
    return false;
  }
  for (std::size_t i = 0; i < next.size(); ++i) edit.Set(i, next[i]);
  if (!edit.Commit()) {
    problem = edit.problem();
    // Values never written are not kvgamma's: a user who sets one later keeps it.
    if (found == KwinrcRecordFile::Found::kNone)
      recordFile.Remove();
    else
      recordFile.Save(before);
    return false;
  }
  if (!nightColor_.NotifyConfigChanged(kNightColorGroup, KeyNames())) {
    problem = "KWin was not told that kwinrc changed (the session bus did not take it)";
    return false;
  }
  setKelvin_ = kelvin;
  return true;
}

bool KdeBackend::GiveBack(std::string &problem) {
  awaited_.reset();
  KwinrcRecordFile recordFile(OldKeptPath());
  // Nothing recorded: kwinrc's lock is not even taken.
  if (!recordFile.Exists()) {
    setKelvin_.reset();
    givenBack_ = "nothing in kwinrc was kvgamma's to give back";
    return true;
  }
  std::array<bool, kNightColorKeys.size()> back{};
  {
    KwinrcEdit edit(KwinrcPath(), kLockWait);
    if (!edit.problem().empty()) {
      problem = edit.problem();
      return false;
    }
    KwinrcRecord record;
    switch (recordFile.Load(record, edit.values()[2])) {
      case KwinrcRecordFile::Found::kNone:
        setKelvin_.reset();
        givenBack_ = "nothing in kwinrc was kvgamma's to give back";
        return true;
      case KwinrcRecordFile::Found::kUnusable:
        problem = recordFile.problem();
        return false;
      case KwinrcRecordFile::Found::kRecord:
        break;
    }
    back = KeysToGiveBack(record, edit.values());
    for (std::size_t i = 0; i < back.size(); ++i)
      if (back[i]) edit.Set(i, record.keys[i].users);
    if (!edit.Commit()) {
      problem = edit.problem();
      return false;
    }
    // Told even when nothing changed now: a give-back whose notice was lost is told again.
    if (!nightColor_.NotifyConfigChanged(kNightColorGroup, KeyNames())) {
      problem = "KWin was not told that kwinrc changed (the session bus did not take it)";
      return false;
    }
    if (!recordFile.Remove()) {
      problem = recordFile.problem();
      return false;
    }
  }
  setKelvin_.reset();
  std::array<bool, kNightColorKeys.size()> left{};
  for (std::size_t i = 0; i < back.size(); ++i) left[i] = !back[i];
  const std::string given = KeyList(back), kept = KeyList(left);
  givenBack_ = given.empty() ? "nothing in kwinrc was kvgamma's to give back"
                             : "gave back " + given + " of kwinrc's [NightColor]";
  if (!given.empty() && !kept.empty()) givenBack_ += " (" + kept + " changed since, left as is)";
  if (given.empty() && !kept.empty()) givenBack_ += ": " + kept + " changed since, left as is";
  return true;
}

void KdeBackend::CheckKwinFollows(Clock::time_point now) {
  if (!awaited_) return;
  if (nightColor_.TargetTemperature() == awaited_->kelvin) {
    if (!followingSaid_) {
      std::printf(
          "kvgamma: KDE Plasma: following %s through Night Color at %u K (nearest to R %.0f%% "
          "G %.0f%% B %.0f%%)\n",
          kv::kFilterModuleName, awaited_->kelvin, awaited_->r, awaited_->g, awaited_->b);
      std::fflush(stdout);
      followingSaid_ = true;
    }
    ignoredSaid_ = false;
    awaited_.reset();
    return;
  }
  if (now < awaited_->by) return;
  if (!ignoredSaid_) {
    const std::optional<unsigned> target = nightColor_.TargetTemperature();
    const std::string where = target ? std::to_string(*target) + " K" : "an unknown temperature";
    const std::string why =
        nightColor_.InhibitedByAnyone()
            ? "another program keeps Night Color off"
            : "kwinrc holds a later [NightColor] group or a locked ([$i]) key that KWin reads "
              "instead";
    Complain("KWin's Night Color stays at %s, not the %u K set in kwinrc: %s", where.c_str(),
             awaited_->kelvin, why.c_str());
    ignoredSaid_ = true;
  }
  awaited_.reset();
}

}  // namespace kv::kvgamma
