#include "panel/profile_settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "panel/night_fade.h"
#include "panel/sun_times.h"
#include "platform/ascii_case.h"
#include "platform/profile_file.h"

namespace kv::panel {
namespace {

using kv::platform::ProfileFile;

constexpr std::size_t kModeIdBufferSize = 32;  // at most 31 characters are read
constexpr std::size_t kDegreesBufferSize = 32;
constexpr std::size_t kNumberBufferSize = 24;  // any 64-bit number with its sign
constexpr std::int32_t kScheduleStep = 15;
constexpr std::int32_t kLastMinute = 1439;

std::int32_t ModeIdOf(const char *text) {
  std::int32_t modeId = 0;
  for (std::int32_t row = 0; row < kPresetCount; ++row)
    if (platform::EqualsIgnoringAsciiCase(text, PresetTable[row].id)) modeId = row;
  return modeId;
}

const char *PresetIdOf(std::int32_t modeId) {
  return PresetTable[std::clamp(modeId, 0, kPresetCount - 1)].id;
}

// How a key's value is brought into its range.
enum class KeyRange {
  kToggle,       // any non-zero value is 1
  kClamped,      // first..last
  kQuarterHour,  // a minute of the day, down to its quarter of an hour
  kAsRead,       // kept as it is
};

// How a key's value is written.
enum class KeyText { kNumber, kPresetId };

// When a key is saved.
enum class KeySave {
  kAlways,
  // Once used: when not 0, or when the profile has the key already, so that a profile
  // that never used it is saved as it always was.
  kOnceUsed,
};

struct ProfileKey {
  const char *name;
  std::int32_t PanelSettings::*field;  // its default is the field's initial value
  KeyRange range;
  std::int32_t first = 0, last = 0;  // kClamped
  KeyText text = KeyText::kNumber;
  KeySave save = KeySave::kAlways;
};

// The integer keys, in the order they are read and written: the twelve of every profile,
// then the sun schedule's switch. Latitude and Longitude follow them.
constexpr ProfileKey kProfileKeys[] = {
    {"On", &PanelSettings::On, KeyRange::kToggle},
    {"ModeId", &PanelSettings::ModeId, KeyRange::kClamped, 0, kPresetCount - 1, KeyText::kPresetId},
    {"Intensity", &PanelSettings::Intensity, KeyRange::kClamped, 0, 100},
    {"Brightness", &PanelSettings::Brightness, KeyRange::kClamped, 10, 100},
    {"Lang", &PanelSettings::Lang, KeyRange::kToggle},
    // Any non-zero value counts as confirmed.
    {"Accepted", &PanelSettings::Accepted, KeyRange::kAsRead},
    {"CustomR", &PanelSettings::CustomR, KeyRange::kClamped, 1, 100},
    {"CustomG", &PanelSettings::CustomG, KeyRange::kClamped, 1, 100},
    {"CustomB", &PanelSettings::CustomB, KeyRange::kClamped, 1, 100},
    {"SchedOn", &PanelSettings::SchedOn, KeyRange::kToggle},
    {"SchedFrom", &PanelSettings::SchedFrom, KeyRange::kQuarterHour},
    {"SchedTo", &PanelSettings::SchedTo, KeyRange::kQuarterHour},
    {"SchedSun", &PanelSettings::SchedSun, KeyRange::kToggle, 0, 0, KeyText::kNumber,
     KeySave::kOnceUsed},
};

// The running program's full path, however long; empty when it cannot be had.
std::string ProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size())
      return {buffer.data(), buffer.data() + length};
    buffer.resize(buffer.size() * 2);
  }
}

bool IsAbsolute(const std::string &path) { return !path.empty() && path.front() == '/'; }

// folder/name with one '/' between them, whatever the folder ends with.
std::string Joined(std::string folder, const std::string &name) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/" + name;
}

std::string EnvironmentValue(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string AccountHome() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  passwd entry{};
  passwd *found = nullptr;
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  return found != nullptr && found->pw_dir != nullptr ? found->pw_dir : "";
}

// The part of the surroundings that says where the user's configuration folder is.
ProfileSurroundings HomeSurroundings() {
  ProfileSurroundings s;
  s.configHome = EnvironmentValue("XDG_CONFIG_HOME");
  s.home = EnvironmentValue("HOME");
  if (!IsAbsolute(s.home)) s.accountHome = AccountHome();  // asked only when HOME will not do
  return s;
}

// Every missing folder along the path, 0700 as the XDG rules ask; folders already there
// stay as they are. What fails shows when the save itself fails.
void MakeMissingFolders(const std::string &folder) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    ::mkdir(folder.substr(0, slash).c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

std::int32_t ToggleOf(std::int32_t value) { return value != 0 ? 1 : 0; }

// A coordinate key: unset when missing, not a decimal number or beyond the limit.
std::optional<double> QueryDegrees(const ProfileFile &profile, const char *key, double limit) {
  char text[kDegreesBufferSize];
  const std::size_t length = profile.QueryString(kProfileApplication, key, "", text, sizeof text);
  if (length + 1 >= sizeof text) return std::nullopt;  // cut: longer than any coordinate
  return ParseDegrees(std::string_view(text, length), limit);
}

// A whole number key: unset when missing or not one.
std::optional<std::int64_t> QueryWholeNumber(const ProfileFile &profile, const char *key) {
  char text[kNumberBufferSize];
  const std::size_t length = profile.QueryString(kProfileApplication, key, "", text, sizeof text);
  if (length == 0 || length + 1 >= sizeof text) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text, text + length, value);
  if (error != std::errc() || end != text + length) return std::nullopt;
  return value;
}

// The transition's minutes, clamped into 0..kLongestTransition as the other numbers are.
std::optional<std::int32_t> QueryTransition(const ProfileFile &profile) {
  const std::optional<std::int64_t> minutes = QueryWholeNumber(profile, "Transition");
  if (!minutes) return std::nullopt;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(*minutes, 0, kLongestTransition));
}

// A pause's end as the file has it, or its absence, written over the file's.
void WritePausedUntil(ProfileFile &profile, std::optional<std::int64_t> pausedUntil) {
  if (pausedUntil)
    profile.WriteString(kProfileApplication, "PausedUntil", std::to_string(*pausedUntil));
  else
    profile.RemoveKey(kProfileApplication, "PausedUntil");
}

std::optional<double> InRange(std::optional<double> degrees, double limit) {
  if (degrees && !(std::fabs(*degrees) <= limit)) return std::nullopt;
  return degrees;
}

bool HasKey(const ProfileFile &profile, const char *key) {
  char probe[2];
  return profile.QueryString(kProfileApplication, key, nullptr, probe, sizeof probe) > 0 ||
         profile.QueryString(kProfileApplication, key, "?", probe, sizeof probe) == 0;
}

std::int32_t ScheduleMinute(std::int32_t value) {
  const std::int32_t minute = std::clamp(value, 0, kLastMinute);
  return minute - minute % kScheduleStep;
}

std::int32_t InKeyRange(const ProfileKey &key, std::int32_t value) {
  switch (key.range) {
    case KeyRange::kToggle:
      return ToggleOf(value);
    case KeyRange::kClamped:
      return std::clamp(value, key.first, key.last);
    case KeyRange::kQuarterHour:
      return ScheduleMinute(value);
    case KeyRange::kAsRead:
      break;
  }
  return value;
}

// A key's value, or the fallback when the profile lacks it.
std::int32_t QueryKey(const ProfileFile &profile, const ProfileKey &key, std::int32_t fallback) {
  if (key.text == KeyText::kNumber)
    return profile.QueryInt(kProfileApplication, key.name, fallback);
  char text[kModeIdBufferSize];
  profile.QueryString(kProfileApplication, key.name, PresetIdOf(fallback), text, sizeof text);
  return ModeIdOf(text);
}

void WriteKey(ProfileFile &profile, const ProfileKey &key, std::int32_t value) {
  if (key.save == KeySave::kOnceUsed && value == 0 && !HasKey(profile, key.name)) return;
  if (key.text == KeyText::kPresetId)
    profile.WriteString(kProfileApplication, key.name, PresetIdOf(value));
  else
    profile.WriteString(kProfileApplication, key.name, std::to_string(value));
}

// The profile, ready for writes: the user's configuration folder comes with the first
// save. Null, and said on stderr, when it cannot be read: it is never replaced then.
std::unique_ptr<ProfileFile> OpenForSaving(const std::string &profilePath) {
  if (profilePath == UserConfigProfilePath(HomeSurroundings()))
    MakeMissingFolders(profilePath.substr(0, profilePath.rfind('/')));
  std::unique_ptr<ProfileFile> profile = ProfileFile::Open(profilePath);
  if (profile == nullptr)
    std::fprintf(stderr, "kelvo2: settings not saved: %s cannot be read as a profile\n",
                 profilePath.c_str());
  return profile;
}

// One save of the profile at a time, across processes: a lock on the profile's folder
// (the file itself is replaced by each save), dropped with the process. A holder that
// never lets go (a stopped process) is waited for a few seconds; then the save goes on.
class ProfileTurn {
 public:
  explicit ProfileTurn(const std::string &profilePath) {
    const std::size_t slash = profilePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : profilePath.substr(0, slash + 1);
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int tries = 0; fd_ >= 0 && tries < kTries; ++tries) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      ::usleep(kPauseMicroseconds);
    }
  }
  ~ProfileTurn() {
    if (fd_ >= 0) ::close(fd_);  // the lock goes with it
  }
  ProfileTurn(const ProfileTurn &) = delete;
  ProfileTurn &operator=(const ProfileTurn &) = delete;

 private:
  static constexpr int kTries = 300;
  static constexpr useconds_t kPauseMicroseconds = 10000;  // 3 s in all
  int fd_ = -1;
};

bool CloseSaved(ProfileFile &profile, const std::string &profilePath) {
  if (profile.Close()) return true;
  std::fprintf(stderr, "kelvo2: settings not saved to %s\n", profilePath.c_str());
  return false;
}

}  // namespace

ProfileSurroundings CurrentProfileSurroundings() {
  ProfileSurroundings s = HomeSurroundings();
  s.chosenProfile = EnvironmentValue("KELVO2_PROFILE");
  const std::string program = ProgramPath();
  if (const std::size_t separator = program.rfind('/'); separator != std::string::npos) {
    s.programDirectory = program.substr(0, separator + 1);
    struct stat status {};
    s.profileBesideProgram = ::lstat((s.programDirectory + kProfileFileName).c_str(), &status) == 0;
    // Root may write anywhere, so writing says nothing of whose folder it is.
    s.programDirectoryOwn = ::geteuid() != 0 && ::faccessat(AT_FDCWD, s.programDirectory.c_str(),
                                                            W_OK | X_OK, AT_EACCESS) == 0;
  }
  return s;
}

std::string UserConfigProfilePath(const ProfileSurroundings &s) {
  std::string configHome;
  if (IsAbsolute(s.configHome))
    configHome = s.configHome;
  else if (IsAbsolute(s.home))
    configHome = Joined(s.home, ".config");
  else if (IsAbsolute(s.accountHome))
    configHome = Joined(s.accountHome, ".config");
  else
    return {};
  return Joined(configHome, "kelvo") + "/" + kProfileFileName;
}

std::string ChooseProfilePath(const ProfileSurroundings &s) {
  if (!s.chosenProfile.empty()) return s.chosenProfile;
  const std::string beside = s.programDirectory + kProfileFileName;
  if (!s.programDirectory.empty() && (s.profileBesideProgram || s.programDirectoryOwn))
    return beside;
  std::string inConfigFolder = UserConfigProfilePath(s);
  return inConfigFolder.empty() ? beside : inConfigFolder;
}

std::string BuildProfilePath() { return ChooseProfilePath(CurrentProfileSurroundings()); }

void NormaliseSettings(PanelSettings &s) {
  for (const ProfileKey &key : kProfileKeys) s.*key.field = InKeyRange(key, s.*key.field);
  s.Latitude = InRange(s.Latitude, kLatitudeLimit);
  s.Longitude = InRange(s.Longitude, kLongitudeLimit);
  if (s.Transition) s.Transition = std::clamp(*s.Transition, 0, kLongestTransition);
}

void LoadSettings(const std::string &profilePath, PanelSettings &s) {
  // 1. Open; a profile that cannot be read leaves the fields as they are.
  if (const std::unique_ptr<ProfileFile> profile = ProfileFile::Open(profilePath)) {
    // 2. Every key, in this order, with the defaults of a new record.
    const PanelSettings defaults;
    for (const ProfileKey &key : kProfileKeys)
      s.*key.field = QueryKey(*profile, key, defaults.*key.field);
    s.Latitude = QueryDegrees(*profile, "Latitude", kLatitudeLimit);
    s.Longitude = QueryDegrees(*profile, "Longitude", kLongitudeLimit);
    s.Transition = QueryTransition(*profile);
    s.PausedUntil = QueryWholeNumber(*profile, "PausedUntil");
    // 3. Close: nothing was written, so nothing touches the file.
    profile->Close();
  }
  // 4. Normalise.
  NormaliseSettings(s);
}

bool SaveSettings(const std::string &profilePath, const PanelSettings &s,
                  PanelSettings *lastSaved) {
  // 1. Open; a profile that cannot be read is never replaced.
  const ProfileTurn turn(profilePath);
  const std::unique_ptr<ProfileFile> profile = OpenForSaving(profilePath);
  if (profile == nullptr) return false;
  // Left as the file has it: a key this process has not changed since its last save.
  const auto keptAsFiled = [&](const char *name, const auto field) {
    return lastSaved != nullptr && s.*field == lastSaved->*field && HasKey(*profile, name);
  };
  // 2. All twelve keys, in this order, then those of the sun schedule as they are used.
  for (const ProfileKey &key : kProfileKeys)
    if (!keptAsFiled(key.name, key.field)) WriteKey(*profile, key, s.*key.field);
  // A coordinate that is unset is left as the file has it: a mistyped one stays for the
  // user to mend.
  if (s.Latitude && !keptAsFiled("Latitude", &PanelSettings::Latitude))
    profile->WriteString(kProfileApplication, "Latitude", DegreesText(*s.Latitude));
  if (s.Longitude && !keptAsFiled("Longitude", &PanelSettings::Longitude))
    profile->WriteString(kProfileApplication, "Longitude", DegreesText(*s.Longitude));
  if (s.Transition && !keptAsFiled("Transition", &PanelSettings::Transition))
    profile->WriteString(kProfileApplication, "Transition", std::to_string(*s.Transition));
  // A pause this process has not touched stays as the file has it, set or not: the
  // keeper that ended it may have removed it meanwhile.
  if (lastSaved == nullptr || s.PausedUntil != lastSaved->PausedUntil)
    WritePausedUntil(*profile, s.PausedUntil);
  // 3. Close, which replaces the file as a whole.
  if (!CloseSaved(*profile, profilePath)) return false;
  if (lastSaved != nullptr) *lastSaved = s;
  return true;
}

bool SaveNightMode(const std::string &profilePath, std::int32_t on,
                   std::optional<std::int64_t> pausedUntil) {
  const ProfileTurn turn(profilePath);
  const std::unique_ptr<ProfileFile> profile = OpenForSaving(profilePath);
  if (profile == nullptr) return false;
  profile->WriteString(kProfileApplication, "On", std::to_string(ToggleOf(on)));
  WritePausedUntil(*profile, pausedUntil);
  return CloseSaved(*profile, profilePath);
}

}  // namespace kv::panel
