#include "panel/profile_settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "panel/sun_times.h"
#include "platform/ascii_case.h"
#include "platform/profile_file.h"

namespace kv::panel {
namespace {

using kv::platform::ProfileFile;

constexpr std::size_t kModeIdBufferSize = 32;  // at most 31 characters are read
constexpr std::size_t kDegreesBufferSize = 32;
constexpr std::int32_t kScheduleStep = 15;
constexpr std::int32_t kLastMinute = 1439;

std::int32_t ModeIdOf(const char *text) {
  std::int32_t modeId = 0;
  for (std::int32_t row = 0; row < kPresetCount; ++row)
    if (platform::EqualsIgnoringAsciiCase(text, PresetTable[row].id)) modeId = row;
  return modeId;
}

// The running program's full path, however long; empty when it cannot be had.
std::string ProgramPath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size()) return {buffer.data(), buffer.data() + length};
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
    s.programDirectoryOwn =
        ::geteuid() != 0 &&
        ::faccessat(AT_FDCWD, s.programDirectory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  }
  return s;
}

std::string UserConfigProfilePath(const ProfileSurroundings &s) {
  std::string configHome;
  if (IsAbsolute(s.configHome)) configHome = s.configHome;
  else if (IsAbsolute(s.home)) configHome = Joined(s.home, ".config");
  else if (IsAbsolute(s.accountHome)) configHome = Joined(s.accountHome, ".config");
  else return {};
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
  s.On = ToggleOf(s.On);
  s.ModeId = std::clamp(s.ModeId, 0, kPresetCount - 1);
  s.Intensity = std::clamp(s.Intensity, 0, 100);
  s.Brightness = std::clamp(s.Brightness, 10, 100);
  s.Lang = ToggleOf(s.Lang);
  // Accepted stays as read: any non-zero value counts as confirmed.
  s.CustomR = std::clamp(s.CustomR, 1, 100);
  s.CustomG = std::clamp(s.CustomG, 1, 100);
  s.CustomB = std::clamp(s.CustomB, 1, 100);
  s.SchedOn = ToggleOf(s.SchedOn);
  s.SchedFrom = ScheduleMinute(s.SchedFrom);
  s.SchedTo = ScheduleMinute(s.SchedTo);
  s.SchedSun = ToggleOf(s.SchedSun);
  s.Latitude = InRange(s.Latitude, kLatitudeLimit);
  s.Longitude = InRange(s.Longitude, kLongitudeLimit);
}

void LoadSettings(const std::string &profilePath, PanelSettings &s) {
  // 1. Open; a profile that cannot be read leaves the fields as they are.
  if (const std::unique_ptr<ProfileFile> profile = ProfileFile::Open(profilePath)) {
    // 2. Every key, in this order, with the defaults of a new record.
    const PanelSettings defaults;
    const auto integer = [&](const char *key, std::int32_t fallback) {
      return profile->QueryInt(kProfileApplication, key, fallback);
    };
    s.On = integer("On", defaults.On);
    char modeId[kModeIdBufferSize];
    profile->QueryString(kProfileApplication, "ModeId", PresetTable[0].id, modeId, sizeof modeId);
    s.ModeId = ModeIdOf(modeId);
    s.Intensity = integer("Intensity", defaults.Intensity);
    s.Brightness = integer("Brightness", defaults.Brightness);
    s.Lang = integer("Lang", defaults.Lang);
    s.Accepted = integer("Accepted", defaults.Accepted);
    s.CustomR = integer("CustomR", defaults.CustomR);
    s.CustomG = integer("CustomG", defaults.CustomG);
    s.CustomB = integer("CustomB", defaults.CustomB);
    s.SchedOn = integer("SchedOn", defaults.SchedOn);
    s.SchedFrom = integer("SchedFrom", defaults.SchedFrom);
    s.SchedTo = integer("SchedTo", defaults.SchedTo);
    s.SchedSun = integer("SchedSun", defaults.SchedSun);
    s.Latitude = QueryDegrees(*profile, "Latitude", kLatitudeLimit);
    s.Longitude = QueryDegrees(*profile, "Longitude", kLongitudeLimit);
    // 3. Close: nothing was written, so nothing touches the file.
    profile->Close();
  }
  // 4. Normalise.
  NormaliseSettings(s);
}

bool SaveSettings(const std::string &profilePath, const PanelSettings &s) {
  // 1. Open; a profile that cannot be read is never replaced.
  const std::unique_ptr<ProfileFile> profile = OpenForSaving(profilePath);
  if (profile == nullptr) return false;
  // 2. All twelve keys, in this order, then those of the sun schedule.
  const auto integer = [&](const char *key, std::int32_t value) {
    profile->WriteString(kProfileApplication, key, std::to_string(value));
  };
  integer("On", s.On);
  profile->WriteString(kProfileApplication, "ModeId",
                       PresetTable[std::clamp(s.ModeId, 0, kPresetCount - 1)].id);
  integer("Intensity", s.Intensity);
  integer("Brightness", s.Brightness);
  integer("Lang", s.Lang);
  integer("Accepted", s.Accepted);
  integer("CustomR", s.CustomR);
  integer("CustomG", s.CustomG);
  integer("CustomB", s.CustomB);
  integer("SchedOn", s.SchedOn);
  integer("SchedFrom", s.SchedFrom);
  integer("SchedTo", s.SchedTo);
  // The sun schedule's keys join a profile once they are used, so that a profile without
  // them is saved as it always was. A coordinate that is unset is left as the file has
  // it: a mistyped one stays for the user to mend.
  if (s.SchedSun != 0 || HasKey(*profile, "SchedSun")) integer("SchedSun", s.SchedSun);
  if (s.Latitude) profile->WriteString(kProfileApplication, "Latitude", DegreesText(*s.Latitude));
  if (s.Longitude) profile->WriteString(kProfileApplication, "Longitude", DegreesText(*s.Longitude));
  // 3. Close, which replaces the file as a whole.
  return CloseSaved(*profile, profilePath);
}

bool SaveNightMode(const std::string &profilePath, std::int32_t on) {
  const std::unique_ptr<ProfileFile> profile = OpenForSaving(profilePath);
  if (profile == nullptr) return false;
  profile->WriteString(kProfileApplication, "On", std::to_string(ToggleOf(on)));
  return CloseSaved(*profile, profilePath);
}

}  // namespace kv::panel
