#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace kv::platform {
namespace {

// The process's file creation mask. /proc tells it without changing it; the umask()
// pair would clear it for a moment for every thread of the process.
mode_t CurrentUmask() {
  if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned long mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
      found = std::sscanf(line, "Umask: %lo", &mask) == 1;
    }
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string Failure(const char *what, const std::string &path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {  // no progress and no reason given
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

AtomicFile::AtomicFile(std::string path, mode_t newFileMode, Lasting lasting)
    : path_(std::move(path)), newFileMode_(newFileMode & 07777), lasting_(lasting) {}

AtomicFile::~AtomicFile() {
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

bool AtomicFile::Write(std::string_view contents) {
  if (!temporaryPath_.empty()) {  // an earlier Write's file is replaced by this one
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
  }
  error_.clear();

  const std::size_t slash = path_.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (nameStart == path_.size()) {
    error_ = "cannot replace \"" + path_ + "\": not a file name";
    return false;
  }
  std::string pattern = path_.substr(0, nameStart) + "." + path_.substr(nameStart) + ".XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    error_ = Failure("cannot create a temporary file beside", path_, errno);
    return false;
  }
  temporaryPath_ = pattern;

  // The new file takes the old one's permission bits, or what a newly created file gets.
  // Whatever else stands at the name (a link planted there, say) lends it nothing: the
  // rename replaces it, and a link's target is never looked at.
  mode_t mode = 0;
  struct stat old {};
  const char *step = "cannot write a temporary file beside";
  bool ok = true;
  if (::lstat(path_.c_str(), &old) == 0) {
    mode = S_ISREG(old.st_mode) ? old.st_mode & 07777 : newFileMode_ & ~CurrentUmask();
  } else if (errno == ENOENT) {
    mode = newFileMode_ & ~CurrentUmask();
  } else {
    step = "cannot examine";
    ok = false;
  }
  ok = ok && WriteAll(fd, contents) && ::fchmod(fd, mode) == 0 &&
       (lasting_ == Lasting::kThroughCrashes || ::fsync(fd) == 0);
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (ok && closed) return true;

  error_ = Failure(step, path_, ok ? errno : writeError);
  ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  return false;
}

bool AtomicFile::Commit() {
  if (temporaryPath_.empty()) {
    if (error_.empty()) error_ = "nothing was written to replace " + path_ + " with";
    return false;
  }
  if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    error_ = Failure("cannot replace", path_, errno);
    ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    return false;
  }
  temporaryPath_.clear();
  if (lasting_ == Lasting::kThroughCrashes) return true;

  // Flushing the directory makes the rename itself last through a crash. The file is
  // already replaced here, so a directory that cannot be flushed is not a failure.
  const std::size_t slash = path_.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : path_.substr(0, slash);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

}  // namespace kv::platform
