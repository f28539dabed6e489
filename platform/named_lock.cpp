#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtime_dir.h"

namespace kv::platform {

NamedLock::~NamedLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint32_t NamedLock::Create(const std::string &name) {
  if (fd_ >= 0) return kErrorDuplicateName;
  const std::string path = RuntimeDirectoryPath();
  const int directory = detail::OpenRuntimeDirectory(path, problem_);
  if (directory < 0) {
    problem_ = "runtime directory " + path + " " + problem_;
    return EACCES;
  }
  // The file stays when its holder ends; only the lock on it marks the holder.
  const std::string fileName = name + ".lock";
  const int fd = ::openat(directory, fileName.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  const int openError = errno;
  ::close(directory);
  if (fd < 0) {
    problem_ = path + "/" + fileName + ": " + std::strerror(openError);
    return static_cast<std::uint32_t>(openError);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    ::close(fd);
    if (lockError == EWOULDBLOCK) {
      problem_ = name + " is held by another process";
      return kErrorDuplicateName;
    }
    problem_ = path + "/" + fileName + ": " + std::strerror(lockError);
    return static_cast<std::uint32_t>(lockError);
  }
  fd_ = fd;
  name_ = name;
  problem_.clear();
  return 0;
}

bool NamedLock::Reassert() {
  if (fd_ < 0) return true;
  struct stat held {};
  struct stat named {};
  const std::string path = RuntimeDirectoryPath() + "/" + name_ + ".lock";
  if (::fstat(fd_, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    return true;
  // Our file is gone: take the name anew, unless another process has it already.
  const int old = fd_;
  fd_ = -1;
  const std::uint32_t rc = Create(name_);
  if (rc == 0 || rc != kErrorDuplicateName) {
    if (fd_ < 0)
      fd_ = old;  // cannot take it anew (no directory): keep the old hold
    else
      ::close(old);
    return true;
  }
  ::close(old);
  return false;
}

}  // namespace kv::platform
