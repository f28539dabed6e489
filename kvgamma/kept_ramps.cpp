/*
 * Carries each output's original gamma ramp, and the ramps written over it, from one run to the
 * next in a text file. Load reads that file through Parse into outputs_, and Save writes the Text
 * of the same map through an AtomicFile. The lookups see just what is in memory, so RunKvgamma
 * calls Load before it hands the object on. Load and Save leave the reason for a failure in
 * problem_.
 */
#include "kvgamma/kept_ramps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/runtime_dir.h"

namespace kv::kvgamma {
namespace {

constexpr char kHeader[] = "kvgamma-ramps 1";
// Bounds a malformed file cannot pass: no display's ramps are larger than
// desktop::kMaxGammaSize.
constexpr std::size_t kMaxOurs = 4;
// Far above what any real display's ramps take (a few MB for 16 CRTCs of 4096 entries).
constexpr off_t kMaxFileBytes = off_t{32} << 20;
// Keeps "<name>.lock" and the kept ramps' file within a file name's 255 bytes.
constexpr std::size_t kMaxDisplayNameLength = 128;

// Red, green, blue is also the order ReadRamp takes them back in, so change both together.
void WriteRamp(std::ostringstream &out, const GammaRamp &ramp) {
  const char *separator = "";
  for (const auto *channel : {&ramp.red, &ramp.green, &ramp.blue})
    for (const std::uint16_t level : *channel) {
      out << separator << level;
      separator = " ";
    }
  out << '\n';
}

bool ReadRamp(std::istream &in, std::size_t size, GammaRamp &ramp) {
  for (auto *channel : {&ramp.red, &ramp.green, &ramp.blue}) {
    channel->resize(size);
    for (std::uint16_t &level : *channel) {
      unsigned long value = 0;
      // The wider type lets 65536 be seen and refused; cast straight to 16 bits it would become 0.
      if (!(in >> value) || value > 0xFFFF) return false;
      level = static_cast<std::uint16_t>(value);
    }
  }
  return true;
}

}  // namespace

std::string CheckedRuntimeDirectory(std::string &problem) {
  const std::string path = platform::RuntimeDirectoryPath();
  // Opening the directory is the check itself. On failure problem holds the bare reason, and the
  // path is put in front of it.
  const int fd = platform::detail::OpenRuntimeDirectory(path, problem);
  if (fd < 0) {
    problem = "runtime directory " + path + " " + problem;
    return {};
  }
  ::close(fd);
  return path;
}

KeptRamps::KeptRamps(std::string fileName) : fileName_(std::move(fileName)) {}

void KeptRamps::Load() {
  outputs_.clear();
  problem_.clear();
  if (fileName_.empty()) return;
  const std::string directory = CheckedRuntimeDirectory(problem_);
  if (directory.empty()) return;
  const std::string path = directory + "/" + fileName_;
  // O_NOFOLLOW refuses a symbolic link in the file's place, and O_NONBLOCK keeps the open from
  // hanging on a FIFO before fstat can reject it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) problem_ = path + ": " + std::strerror(errno);
    return;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxFileBytes) {
    ::close(fd);
    problem_ = path + ": not a file of kept ramps (a regular file of at most 32 MiB); ignored";
    return;
  }
  std::string text;
  char buffer[65536];
  // The size is counted again here, since the file may grow after fstat. The loop overshoots the
  // limit by at most one buffer, and the test after it then refuses the text.
  for (ssize_t got; text.size() <= static_cast<std::size_t>(kMaxFileBytes) &&
                    (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  if (text.size() > static_cast<std::size_t>(kMaxFileBytes) || !Parse(text, outputs_)) {
    // Parse may have stored some outputs before it met the bad part; none of them may be used.
    outputs_.clear();
    problem_ = path + ": not a file of kept ramps; ignored";
  }
}

bool KeptRamps::Save() {
  if (fileName_.empty()) return true;
  const std::string directory = CheckedRuntimeDirectory(problem_);
  if (directory.empty()) return false;
  // Ramps last no longer than the session, so the file need not outlive a power loss.
  platform::AtomicFile file(directory + "/" + fileName_, 0600,
                            platform::AtomicFile::Lasting::kThroughCrashes);
  if (!file.Write(Text()) || !file.Commit()) {
    problem_ = file.error();
    return false;
  }
  return true;
}

void KeptRamps::Remove() {
  outputs_.clear();
  if (fileName_.empty()) return;
  std::string problem;
  const std::string directory = CheckedRuntimeDirectory(problem);
  if (!directory.empty()) ::unlink((directory + "/" + fileName_).c_str());
}

const GammaRamp *KeptRamps::OriginalBehind(OutputId crtc, const GammaRamp &shown) const {
  const auto found = outputs_.find(crtc);
  if (found == outputs_.end()) return nullptr;
  const std::vector<GammaRamp> &ours = found->second.ours;
  // A ramp that equals none of ours was set by something else and gives null. The pointer leads
  // into outputs_, so it is good until Forget, Remove or the next Load.
  return std::find(ours.begin(), ours.end(), shown) != ours.end() ? &found->second.original
                                                                  : nullptr;
}

const GammaRamp *KeptRamps::Original(OutputId crtc, std::size_t gammaSize) const {
  const auto found = outputs_.find(crtc);
  return found != outputs_.end() && found->second.original.size() == gammaSize
             ? &found->second.original
             : nullptr;
}

std::string KeptRamps::Text() const {
  std::ostringstream out;
  out << kHeader << '\n';
  for (const auto &[crtc, kept] : outputs_) {
    // With 256 entries per channel and two ramps of ours this writes "crtc 63 256 2", then three
    // lines of 768 numbers, the original first.
    out << "crtc " << crtc << ' ' << kept.original.size() << ' ' << kept.ours.size() << '\n';
    WriteRamp(out, kept.original);
    for (const GammaRamp &ramp : kept.ours) WriteRamp(out, ramp);
  }
  return out.str();
}

bool KeptRamps::Parse(const std::string &text, std::map<OutputId, KeptOutput> &crtcs) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  std::string word;
  while (in >> word) {
    OutputId crtc = 0;
    std::size_t size = 0, ours = 0;
    // The limits are tested before anything is resized, so a damaged count cannot ask for huge
    // memory.
    if (word != "crtc" || !(in >> crtc >> size >> ours) || size == 0 ||
        size > desktop::kMaxGammaSize || ours > kMaxOurs)
      return false;
    KeptOutput kept;
    if (!ReadRamp(in, size, kept.original)) return false;
    kept.ours.resize(ours);
    for (GammaRamp &ramp : kept.ours)
      if (!ReadRamp(in, size, ramp)) return false;
    crtcs[crtc] = std::move(kept);
  }
  // The loop stops when no further word can be read, which must be the end of the text. A header
  // alone is valid and keeps nothing.
  return in.eof();
}

std::string DisplayInstanceName(const std::string &backend, const std::string &display) {
  // For x11, "unix:0.1" becomes "unix:0", then ":0", and ends as "kvgamma-x11-:0".
  std::string name = display;
  // ":0.1" and ":0" are one display; a dot before the last ':' belongs to a host name.
  if (const std::size_t colon = name.rfind(':'); colon != std::string::npos)
    if (const std::size_t dot = name.find('.', colon); dot != std::string::npos) name.resize(dot);
  // "unix:0" is ":0" spelt out.
  if (name.starts_with("unix:")) name.erase(0, 4);
  name.resize(std::min(name.size(), kMaxDisplayNameLength));
  for (char &c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return "kvgamma-" + backend + "-" + name;
}

}  // namespace kv::kvgamma
