#include "kvgamma/kde_backend.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "common/colour_temperature.h"
#include "kvgamma/kept_ramps.h"
#include "kvgamma/kvgamma_support.h"
#include "kvgamma/ramp_warming.h"
#include "platform/atomic_file.h"
#include "platform/profile_file.h"

namespace kv::kvgamma {
namespace {

constexpr char kGroup[] = "NightColor";
constexpr const char *kKeys[] = {"Active", "Mode", "NightTemperature"};
constexpr OutputId kNightColor = 1;
constexpr std::size_t kRampSize = 256;
constexpr char kKeptName[] = "kvgamma-kde-kwinrc.kept";
constexpr char kKeptHeader[] = "kvgamma-kwinrc 1";
// A kwinrc is a few KB; anything far larger is not read.
constexpr std::streamsize kMaxConfigBytes = 1 << 20;

std::string KwinrcPath() {
  const char *config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config == '/') return std::string(config) + "/kwinrc";
  const char *home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/kwinrc";
}

// The whole file; none when it is not there (or not a file of a config's size).
std::optional<std::string> WholeText(const std::string &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxConfigBytes) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  in.read(text.data(), size);
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string KeptPath() {
  std::string problem;
  const std::string directory = CheckedRuntimeDirectory(problem);
  return directory.empty() ? std::string() : directory + "/" + kKeptName;
}

// KConfig's own lock on a file it writes: "<file>.lock", made exclusively and holding the
// holder's pid, program and host (QLockFile's form); one left by a process that is gone
// is stale. Waited for 2 s at most.
class KconfigLock {
 public:
  explicit KconfigLock(const std::string &file) : path_(file + ".lock") {
    for (int tries = 0; tries < 200; ++tries) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        char host[256] = "";
        ::gethostname(host, sizeof host - 1);
        const std::string holder = std::to_string(::getpid()) + "\nkvgamma\n" + host + "\n";
        held_ = platform::WriteAll(fd, holder);
        ::close(fd);
        return;
      }
      if (errno != EEXIST) return;
      if (Stale()) ::unlink(path_.c_str());
      const timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  ~KconfigLock() {
    if (held_) ::unlink(path_.c_str());
  }
  KconfigLock(const KconfigLock &) = delete;
  KconfigLock &operator=(const KconfigLock &) = delete;
  bool held() const { return held_; }

 private:
  bool Stale() const {
    std::ifstream in(path_);
    long pid = 0;
    return (in >> pid) && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  }

  std::string path_;
  bool held_ = false;
};

// The user's kwinrc before kvgamma changed it: whether it was there and its text, and
// each key of [NightColor] or its absence.
struct KeptConfig {
  std::optional<std::string> text;
  std::optional<std::string> values[std::size(kKeys)];
};

std::string KeptText(const KeptConfig &kept) {
  std::ostringstream out;
  out << kKeptHeader << '\n';
  for (std::size_t i = 0; i < std::size(kKeys); ++i)
    out << (kept.values[i] ? "present " + *kept.values[i] : std::string("absent")) << '\n';
  out << (kept.text ? "present\n" + *kept.text : std::string("absent\n"));
  return out.str();
}

std::optional<KeptConfig> ParseKept(const std::string &text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kKeptHeader) return std::nullopt;
  KeptConfig kept;
  for (auto &value : kept.values) {
    if (!std::getline(in, line)) return std::nullopt;
    if (line.starts_with("present "))
      value = line.substr(8);
    else if (line != "absent")
      return std::nullopt;
  }
  if (!std::getline(in, line)) return std::nullopt;
  if (line == "present") {
    const std::size_t start = static_cast<std::size_t>(in.tellg());
    kept.text = text.substr(start);
  } else if (line != "absent") {
    return std::nullopt;
  }
  return kept;
}

// A key's value in a profile, none when it has no such key.
std::optional<std::string> KeyValue(const platform::ProfileFile &profile, const char *key) {
  char value[256];
  constexpr char kMissing[] = "\x01";
  profile.QueryString(kGroup, key, kMissing, value, sizeof value);
  if (std::string_view(value) == kMissing) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> KeyNames() { return {std::begin(kKeys), std::end(kKeys)}; }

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
    ramps.push_back(output.id == kNightColor && output.gammaSize == kRampSize
                        ? std::optional(written_.value_or(IdentityRamp(kRampSize)))
                        : std::nullopt);
  return ramps;
}

bool KdeBackend::WriteRamp(OutputId output, const GammaRamp &ramp) {
  if (output != kNightColor || ramp.size() != kRampSize || !ramp.whole()) return false;
  bool done = false;
  if (ramp == IdentityRamp(kRampSize)) {
    done = GiveBack();
  } else {
    // Warmed from identity: entry 255 is identity[255 x pct], so the percentages show there.
    const auto percent = [](const std::vector<std::uint16_t> &channel) {
      return 100.0 * channel.back() / 65535.0;
    };
    const double r = percent(ramp.red), g = percent(ramp.green), b = percent(ramp.blue);
    const unsigned kelvin = NearestTemperature(r, g, b);
    done = SetTemperature(kelvin);
    if (done && !said_) {
      std::printf(
          "kvgamma: KDE Plasma: following %s through Night Color at %u K (nearest to R %.0f%% "
          "G %.0f%% B %.0f%%)\n",
          kv::kFilterModuleName, kelvin, r, g, b);
      std::fflush(stdout);
      said_ = true;
    }
  }
  if (done) written_ = ramp;
  return done;
}

bool KdeBackend::SetTemperature(unsigned kelvin) {
  // A fade's steps that come to the same kelvin change nothing.
  if (kelvin == setKelvin_) return true;
  const std::string path = KwinrcPath();
  const std::string keptPath = KeptPath();
  if (keptPath.empty()) return false;
  const KconfigLock lock(path);
  if (!lock.held()) return false;
  const std::unique_ptr<platform::ProfileFile> profile = platform::ProfileFile::Open(path);
  if (profile == nullptr) return false;
  // The user's own configuration first, unless a kvgamma before this one kept it already.
  if (::access(keptPath.c_str(), F_OK) != 0) {
    KeptConfig kept{WholeText(path), {}};
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
      kept.values[i] = KeyValue(*profile, kKeys[i]);
    platform::AtomicFile file(keptPath, 0600, platform::AtomicFile::Lasting::kThroughCrashes);
    if (!file.Write(KeptText(kept)) || !file.Commit()) return false;
  }
  profile->WriteString(kGroup, "Active", "true");
  profile->WriteString(kGroup, "Mode", "Constant");
  profile->WriteString(kGroup, "NightTemperature", std::to_string(kelvin));
  if (!profile->Close()) return false;
  lastText_ = WholeText(path);
  if (!nightColor_.NotifyConfigChanged(kGroup, KeyNames())) return false;
  setKelvin_ = kelvin;
  return true;
}

bool KdeBackend::GiveBack() {
  const std::string keptPath = KeptPath();
  const std::optional<std::string> keptText = keptPath.empty() ? std::nullopt : WholeText(keptPath);
  if (!keptText) return true;  // nothing of the user's was changed
  const std::optional<KeptConfig> kept = ParseKept(*keptText);
  if (!kept) return false;  // left for the user to look at, never taken for theirs
  const std::string path = KwinrcPath();
  {
    const KconfigLock lock(path);
    if (!lock.held()) return false;
    if (lastText_ && WholeText(path) == lastText_) {
      // Nobody changed the file since kvgamma wrote it: the user's text, byte for byte.
      if (!kept->text) {
        ::unlink(path.c_str());
      } else {
        platform::AtomicFile file(path, 0600);
        if (!file.Write(*kept->text) || !file.Commit()) return false;
      }
    } else {
      // Changed meanwhile (or this kvgamma never wrote it): the user's keys alone.
      const std::unique_ptr<platform::ProfileFile> profile = platform::ProfileFile::Open(path);
      if (profile == nullptr) return false;
      for (std::size_t i = 0; i < std::size(kKeys); ++i)
        if (kept->values[i])
          profile->WriteString(kGroup, kKeys[i], *kept->values[i]);
        else
          profile->RemoveKey(kGroup, kKeys[i]);
      if (!profile->Close()) return false;
    }
  }
  ::unlink(keptPath.c_str());
  lastText_.reset();
  setKelvin_.reset();
  return nightColor_.NotifyConfigChanged(kGroup, KeyNames());
}

}  // namespace kv::kvgamma
