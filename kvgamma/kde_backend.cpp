#include "kvgamma/kde_backend.h"

#include <algorithm>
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
// KConfig holds its lock for a moment; a lock held longer is tried again later rather than
// holding up the loop. With no later try (the end, --reset) it is waited for longer.
constexpr std::chrono::milliseconds kLockWait{250};
constexpr std::chrono::milliseconds kLastLockWait{2000};
// A fade's temperatures reach kwinrc (and KWin) once a second at most, the last always:
// each write is two replaces flushed to disk, the record's and kwinrc's.
constexpr std::chrono::seconds kLeastBetweenWrites{1};
// How often KWin is read back while it is awaited: each read is a call that blocks.
constexpr std::chrono::milliseconds kLookEvery{250};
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
  const Clock::time_point now = Clock::now();
  if (retrying_ && ramp != IdentityRamp(kRampSize) && now < nextTry_) return false;
  return Apply(now);
}

bool KdeBackend::TakeChanges(bool) {
  const Clock::time_point now = Clock::now();
  bool done = false;
  if (retrying_ && now >= nextTry_)
    done = Apply(now);
  else if (heldBack_ && now >= lastWrite_ + kLeastBetweenWrites)
    Apply(now);
  SayProblem();
  CheckKwinFollows(now);
  return done;
}

std::optional<KdeBackend::Clock::time_point> KdeBackend::nextDue() const {
  std::optional<Clock::time_point> due;
  const auto atTheLatest = [&due](Clock::time_point at) {
    if (!due || at < *due) due = at;
  };
  if (unsaid_) atTheLatest(Clock::time_point{});  // at once
  if (retrying_) atTheLatest(nextTry_);
  if (heldBack_) atTheLatest(lastWrite_ + kLeastBetweenWrites);
  if (awaited_) atTheLatest(std::min(nextLook_, awaited_->by));
  return due;
}

void KdeBackend::Release() {
  if (!retrying_ || !wanted_) return;
  lastTries_ = true;
  if (!Apply(Clock::now())) Complain("%s", givenBack_.c_str());
}

std::chrono::milliseconds KdeBackend::LockWait() const {
  return lastTries_ ? kLastLockWait : kLockWait;
}

bool KdeBackend::Apply(Clock::time_point now) {
  Problem problem;
  bool done = false;
  const bool givingBack = *wanted_ == IdentityRamp(kRampSize);
  heldBack_ = false;
  if (givingBack) {
    done = GiveBack(problem);
  } else {
    // Warmed from identity: entry 255 is identity[255 x pct], so the percentages show there.
    const auto percent = [](const std::vector<std::uint16_t> &channel) {
      return 100.0 * channel.back() / 65535.0;
    };
    const double r = percent(wanted_->red), g = percent(wanted_->green), b = percent(wanted_->blue);
    const unsigned kelvin = NearestTemperature(r, g, b);
    const bool changes = kelvin != setKelvin_;
    if (changes && setKelvin_ && !lastTries_ && now < lastWrite_ + kLeastBetweenWrites) {
      // Taken as written: the next pass that is due writes the newest temperature.
      heldBack_ = true;
      retrying_ = false;
      written_ = wanted_;
      return true;
    }
    done = SetTemperature(kelvin, problem);
    if (done && changes) {
      lastWrite_ = now;
      awaited_ = Awaited{kelvin, r, g, b, now + kKwinFollowsWithin};
      nextLook_ = now;
      CheckKwinFollows(now);
    }
  }
  if (!done) {
    retrying_ = true;
    nextTry_ = now + kRetryEvery;
    if (lastTries_) {
      unsaid_.reset();
      givenBack_ = "cannot " + std::string(givingBack ? "give back" : "set") +
                   " KDE Plasma's Night Color in kwinrc: " + problem.text +
                   ": left in kwinrc; the next kvgamma or kvgamma --reset gives it back";
    } else {
      // Said by the next pass, at once: a give-back that fails at the end is said only as
      // what is left for the next kvgamma.
      unsaid_ = problem;
    }
    return false;
  }
  retrying_ = false;
  unsaid_.reset();
  saidProblem_.clear();
  written_ = wanted_;
  return true;
}

void KdeBackend::SayProblem() {
  if (!unsaid_) return;
  if (unsaid_->text != saidProblem_)
    Complain(
        "cannot set KDE Plasma's Night Color in kwinrc: %s; %s", unsaid_->text.c_str(),
        unsaid_->leftAlone ? "left as it is; looked at again every 2 s" : "tried again every 2 s");
  saidProblem_ = unsaid_->text;
  unsaid_.reset();
}

bool KdeBackend::SetTemperature(unsigned kelvin, Problem &problem) {
  // A fade's steps that come to the same kelvin change nothing.
  if (kelvin == setKelvin_) return true;
  // The record is read and written under kwinrc's lock: the kvgammas of two sessions of one
  // user never overwrite each other's.
  KwinrcEdit edit(KwinrcPath(), LockWait());
  if (!edit.problem().empty()) {
    problem = {edit.problem(), edit.leftAlone()};
    return false;
  }
  KwinrcRecordFile recordFile(OldKeptPath());
  KwinrcRecord before;
  const KwinrcRecordFile::Found found = recordFile.Load(before, edit.values()[2]);
  if (found == KwinrcRecordFile::Found::kUnusable) {
    problem.text = recordFile.problem();
    return false;
  }
  const NightColorValues next = {"true", "Constant", std::to_string(kelvin)};
  // Recorded before the file is written: a kvgamma killed in between leaves only values
  // that the record knows.
  KwinrcRecord record = before;
  NoteBeforeWrite(record, edit.values(), next);
  if (!recordFile.Save(record)) {
    problem.text = "cannot record what kvgamma changes there: " + recordFile.problem();
    return false;
  }
  for (std::size_t i = 0; i < next.size(); ++i) edit.Set(i, next[i]);
  if (!edit.Commit()) {
    problem = {edit.problem(), edit.leftAlone()};
    // Values never written are not kvgamma's: a user who sets one later keeps it.
    if (found == KwinrcRecordFile::Found::kNone)
      recordFile.Remove();
    else
      recordFile.Save(before);
    return false;
  }
  if (!nightColor_.NotifyConfigChanged(kNightColorGroup, KeyNames())) {
    problem.text = "KWin was not told that kwinrc changed (the session bus did not take it)";
    return false;
  }
  setKelvin_ = kelvin;
  return true;
}

bool KdeBackend::GiveBack(Problem &problem) {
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
    KwinrcEdit edit(KwinrcPath(), LockWait());
    if (!edit.problem().empty()) {
      problem = {edit.problem(), edit.leftAlone()};
      return false;
    }
    KwinrcRecord record;
    switch (recordFile.Load(record, edit.values()[2])) {
      case KwinrcRecordFile::Found::kNone:
        setKelvin_.reset();
        givenBack_ = "nothing in kwinrc was kvgamma's to give back";
        return true;
      case KwinrcRecordFile::Found::kUnusable:
        problem.text = recordFile.problem();
        return false;
      case KwinrcRecordFile::Found::kRecord:
        break;
    }
    back = KeysToGiveBack(record, edit.values());
    for (std::size_t i = 0; i < back.size(); ++i)
      if (back[i]) edit.Set(i, record.keys[i].users);
    if (!edit.Commit()) {
      problem = {edit.problem(), edit.leftAlone()};
      return false;
    }
    // Told even when nothing changed now: a give-back whose notice was lost is told again.
    if (!nightColor_.NotifyConfigChanged(kNightColorGroup, KeyNames())) {
      problem.text = "KWin was not told that kwinrc changed (the session bus did not take it)";
      return false;
    }
    if (!recordFile.Remove()) {
      problem.text = recordFile.problem();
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
  if (!awaited_ || now < nextLook_) return;
  nextLook_ = now + kLookEvery;
  const std::optional<unsigned> target = nightColor_.TargetTemperature();
  if (target == awaited_->kelvin) {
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
    if (!target)
      Complain(
          "KWin does not answer on the session bus: whether its Night Color follows the %u K "
          "set in kwinrc is not known",
          awaited_->kelvin);
    else
      Complain("KWin's Night Color stays at %u K, not the %u K set in kwinrc: %s", *target,
               awaited_->kelvin,
               nightColor_.InhibitedByAnyone()
                   ? "another program keeps Night Color off"
                   : "kwinrc holds a later [NightColor] group or a locked ([$i]) key that KWin "
                     "reads instead");
    ignoredSaid_ = true;
  }
  awaited_.reset();
}

}  // namespace kv::kvgamma
