#include "kvgamma/kwinrc_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "platform/atomic_file.h"

namespace kv::kvgamma {
namespace {

// QLockFile's stale time as KConfig sets it: a lock this old is left over.
constexpr std::chrono::seconds kStaleLockAge{20};

std::string DirectoryOf(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ModeText(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why the directory may not hold a file that kvgamma writes through a link, or "".
std::string FolderProblem(const std::string &directory, bool closedToOthers) {
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0)
    return directory + " cannot be examined (" + std::strerror(errno) + ")";
  if (status.st_uid != ::geteuid()) return directory + " is not your folder";
  if (closedToOthers && (status.st_mode & 022) != 0)
    return directory + " is open to other users' writes (mode " + ModeText(status.st_mode) + ")";
  return {};
}

std::string HostName() {
  char host[256] = "";
  ::gethostname(host, sizeof host - 1);
  return host;
}

// The holder as QLockFile writes it: its pid, its program and its host, a line each.
struct LockHolder {
  long pid = 0;
  std::string host;
};

LockHolder ReadHolder(const std::string &lockPath) {
  std::ifstream in(lockPath);
  LockHolder holder;
  std::string program;
  if (in >> holder.pid) {
    in.ignore(1);
    std::getline(in, program);
    std::getline(in, holder.host);
  }
  if (holder.pid < 0) holder.pid = 0;
  return holder;
}

// A lock left over, as QLockFile takes it: its holder, on this host, is gone, or it is
// older than KConfig's stale time (a holder on another host cannot be asked). `seen` is
// the lock as looked at, so that only that one is removed.
bool Stale(const std::string &lockPath, struct stat &seen) {
  if (::lstat(lockPath.c_str(), &seen) != 0) return false;
  const LockHolder holder = ReadHolder(lockPath);
  if (holder.pid > 0 && holder.host == HostName() &&
      ::kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno == ESRCH)
    return true;
  return std::chrono::seconds(std::time(nullptr) - seen.st_mtime) > kStaleLockAge;
}

// Removes the stale lock unless another program replaced it since it was looked at.
void RemoveStale(const std::string &lockPath, const struct stat &seen) {
  struct stat now {};
  if (::lstat(lockPath.c_str(), &now) == 0 && now.st_dev == seen.st_dev &&
      now.st_ino == seen.st_ino && now.st_mtim.tv_sec == seen.st_mtim.tv_sec &&
      now.st_mtim.tv_nsec == seen.st_mtim.tv_nsec)
    ::unlink(lockPath.c_str());
}

}  // namespace

std::string KwinrcPath() {
  const char *config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config == '/') return std::string(config) + "/kwinrc";
  const char *home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/kwinrc";
}

std::string FileBehind(const std::string &path, std::string &problem) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno == ENOENT) return path;  // made at the first write, as KConfig does
    problem = path + " cannot be examined (" + std::strerror(errno) + ")";
    return {};
  }
  if (!S_ISLNK(link.st_mode)) return path;
  if (link.st_uid != ::geteuid()) {
    problem = path + " is a link that is not yours";
    return {};
  }
  if (problem = FolderProblem(DirectoryOf(path), false); !problem.empty()) return {};
  char *resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    problem = path + " is a link that leads to no file (" + std::strerror(errno) + ")";
    return {};
  }
  const std::string file = resolved;
  std::free(resolved);
  struct stat target {};
  if (::stat(file.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) {
    problem = path + " is a link to " + file + ", which is not a file";
    return {};
  }
  if (target.st_uid != ::geteuid()) {
    problem = path + " is a link to " + file + ", which is not yours";
    return {};
  }
  // The file is replaced by renaming in its folder: nobody else may change that folder.
  if (problem = FolderProblem(DirectoryOf(file), true); !problem.empty()) return {};
  return file;
}

KwinrcEdit::KwinrcEdit(const std::string &path, std::chrono::milliseconds lockWait) {
  file_ = FileBehind(path, problem_);
  if (file_.empty()) return;
  struct stat status {};
  if (::stat(file_.c_str(), &status) == 0) {
    if (status.st_uid != ::geteuid())
      problem_ = file_ + " is not yours";
    else if ((status.st_mode & S_IWUSR) == 0)
      problem_ = file_ + " is read-only (mode " + ModeText(status.st_mode) + ")";
    else if (static_cast<std::size_t>(status.st_size) > kMaxKwinrcBytes)
      problem_ = file_ + " is larger than 16 MiB";
    leftAlone_ = !problem_.empty();
    if (leftAlone_) return;
  }
  lockPath_ = file_ + ".lock";
  const auto deadline = std::chrono::steady_clock::now() + lockWait;
  for (;;) {
    const int fd = ::open(lockPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const std::string holder = std::to_string(::getpid()) + "\nkvgamma\n" + HostName() + "\n";
      locked_ = platform::WriteAll(fd, holder);
      ::close(fd);
      if (!locked_) {
        ::unlink(lockPath_.c_str());
        problem_ = "cannot write " + lockPath_;
        return;
      }
      break;
    }
    if (errno != EEXIST) {
      problem_ = "cannot create " + lockPath_ + " (" + std::strerror(errno) + ")";
      return;
    }
    if (struct stat seen{}; Stale(lockPath_, seen)) {
      RemoveStale(lockPath_, seen);
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      const long holder = ReadHolder(lockPath_).pid;
      problem_ = lockPath_ + " is held by another program" +
                 (holder > 0 ? " (pid " + std::to_string(holder) + ")" : std::string());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  profile_ = platform::ProfileFile::Open(file_, kMaxKwinrcBytes);
  if (profile_ == nullptr)
    problem_ = file_ + " cannot be read as a configuration file (unreadable, or holding NUL bytes)";
}

KwinrcEdit::~KwinrcEdit() {
  if (locked_) ::unlink(lockPath_.c_str());
}

NightColorValues KwinrcEdit::values() const {
  NightColorValues values;
  if (profile_ == nullptr) return values;
  for (std::size_t i = 0; i < kNightColorKeys.size(); ++i)
    values[i] = profile_->Value(kNightColorGroup, kNightColorKeys[i]);
  return values;
}

void KwinrcEdit::Set(std::size_t key, const std::optional<std::string> &value) {
  if (profile_ == nullptr) return;
  if (value) {
    profile_->WriteString(kNightColorGroup, kNightColorKeys[key], *value);
    return;
  }
  profile_->RemoveKey(kNightColorGroup, kNightColorKeys[key]);
  // A group that kvgamma added goes with its last key; KConfig never keeps an empty one.
  profile_->RemoveEmptyApplication(kNightColorGroup);
}

bool KwinrcEdit::Commit() {
  if (profile_ == nullptr) return false;
  if (profile_->Close()) return true;
  problem_ = profile_->error();
  return false;
}

}  // namespace kv::kvgamma
