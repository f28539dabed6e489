#include "platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtime_dir.h"
#include "platform/shared_area.h"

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
  problem_.clear();
  return 0;
}

}  // namespace kv::platform
