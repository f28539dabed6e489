#include "platform/shared_area.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/runtime_dir.h"

// How processes share an area: every holder keeps a shared flock on "<name>.area" and
// its mapping. An exclusive flock that succeeds therefore proves that no process holds
// the area: an attacher then creates a fresh copy, a detacher removes the file. Both
// happen while holding "<name>.lock" exclusively, so attaches and detaches of all
// processes take turns, and a process that dies simply loses its flocks.

namespace kv::platform {
namespace {

using FillFunction = void (*)(void *base);

// Repeats a system call that a signal interrupted.
template <typename Call>
int RetryOnSignal(Call call) {
  int result = 0;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

int Lock(int fd, int operation) {
  return RetryOnSignal([&] { return ::flock(fd, operation); });
}

// Tries the lock again and again for kLongestWaitMs: a holder that never lets go (a
// stopped process) holds nobody up for longer.
constexpr int kRetryPauseUs = 5000;

template <typename Try>
bool WithinLongestWait(Try attempt) {
  for (int waited = 0;; waited += kRetryPauseUs / 1000) {
    if (attempt() == 0) return true;
    if (errno != EWOULDBLOCK && errno != EAGAIN && errno != EACCES) return false;
    if (waited >= kLongestWaitMs) return false;
    const timespec pause{0, kRetryPauseUs * 1000L};
    ::nanosleep(&pause, nullptr);  // safe in a forked child too
  }
}

bool LockWithinLongestWait(int fd, int operation) {
  return WithinLongestWait([&] { return Lock(fd, operation | LOCK_NB); });
}

// Sizes the file with every block allocated (posix_fallocate); sets errno, for RetryOnSignal.
int ReserveBlocks(int fd, std::size_t size) {
  const int error = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (error == 0) return 0;
  errno = error;
  return -1;
}

std::string WithErrno(const char *what) {
  return std::string(what) + " (" + std::strerror(errno) + ")";
}

// The runtime directory, open, and its path for messages.
struct Directory {
  int fd;
  const std::string &path;

  std::string PathOf(const std::string &fileName) const { return path + "/" + fileName; }
};

// Opens one of the area's files in the directory, creating it 0600. Anything but a regular
// file of this user closed to others is refused: -1, with the reason in `problem`.
int OpenOwnFile(const Directory &directory, const std::string &fileName, std::string &problem) {
  const std::string path = directory.PathOf(fileName);
  const int fd = RetryOnSignal([&] {
    return ::openat(directory.fd, fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                    0600);
  });
  if (fd < 0) {
    problem = "file " + path + " " + WithErrno("cannot be opened");
    return -1;
  }
  struct stat status {};
  std::string why;
  if (::fstat(fd, &status) != 0) {
    why = WithErrno("cannot be examined");
  } else if (!S_ISREG(status.st_mode)) {
    why = "is not a regular file";
  } else {
    why = detail::OwnerOnlyProblem(status);
  }
  if (!why.empty()) {
    ::close(fd);
    problem = "file " + path + " " + why;
    return -1;
  }
  return fd;
}

// Maps the area file, creating a new copy when no other process holds it; runs during
// this process's turn on the .lock file. On success the process holds a shared flock on
// the file for as long as dataFd stays open.
void *MapAreaFile(int dataFd, const std::string &path, std::size_t size, FillFunction fillInitial,
                  std::string &problem) {
  const bool creating = Lock(dataFd, LOCK_EX | LOCK_NB) == 0;
  if (creating) {
    // Whatever the file still holds was left by a process that died: start from zeroes.
    // Every block is reserved now: a page of a sparse file that a full file system cannot
    // back would end the process with SIGBUS at its first write.
    if (RetryOnSignal([&] { return ::ftruncate(dataFd, 0); }) != 0 ||
        RetryOnSignal([&] { return ReserveBlocks(dataFd, size); }) != 0) {
      problem = "file " + path + " " + WithErrno("cannot be sized");
      return nullptr;
    }
  } else {
    if (errno != EWOULDBLOCK || Lock(dataFd, LOCK_SH) != 0) {
      problem = "file " + path + " " + WithErrno("cannot be locked");
      return nullptr;
    }
    struct stat status {};
    if (::fstat(dataFd, &status) != 0) {
      problem = "file " + path + " " + WithErrno("cannot be examined");
      return nullptr;
    }
    if (static_cast<std::size_t>(status.st_size) != size) {
      problem = "file " + path + " holds " + std::to_string(status.st_size) + " bytes where " +
                std::to_string(size) + " are expected (held by a different version)";
      return nullptr;
    }
  }
  void *base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, dataFd, 0);
  if (base == MAP_FAILED) {
    problem = "file " + path + " " + WithErrno("cannot be mapped");
    return nullptr;
  }
  if (creating) {
    fillInitial(base);
    // Linux drops the exclusive flock before taking the shared one; no other process
    // can step in between, as it is still our turn on the .lock file.
    if (Lock(dataFd, LOCK_SH) != 0) {
      problem = "file " + path + " " + WithErrno("cannot be locked");
      ::munmap(base, size);
      return nullptr;
    }
  }
  return base;
}

std::optional<SharedArea> AttachFile(const Directory &directory, const std::string &name,
                                     std::size_t size, FillFunction fillInitial,
                                     std::string &problem) {
  const std::string lockName = name + ".lock";
  const int lockFd = OpenOwnFile(directory, lockName, problem);
  if (lockFd < 0) return std::nullopt;
  if (!LockWithinLongestWait(lockFd, LOCK_EX)) {
    problem = "file " + directory.PathOf(lockName) + " " +
              (errno == EWOULDBLOCK ? std::string("is held by a process that does not let go")
                                    : WithErrno("cannot be locked"));
    ::close(lockFd);
    return std::nullopt;
  }
  const std::string dataName = name + ".area";
  const int dataFd = OpenOwnFile(directory, dataName, problem);
  void *base = dataFd < 0
                   ? nullptr
                   : MapAreaFile(dataFd, directory.PathOf(dataName), size, fillInitial, problem);
  if (base == nullptr) {
    if (dataFd >= 0) ::close(dataFd);
    ::close(lockFd);  // also ends our turn
    return std::nullopt;
  }
  Lock(lockFd, LOCK_UN);
  SharedArea area{base, size, true, lockFd, dataFd, directory.fd, ::getpid()};
  // openat has accepted the name, so it fits unless it holds a '/'; a name cut short
  // matches no file of ours, and RemoveAreaFile's identity check then removes nothing.
  std::snprintf(area.dataFileName, sizeof area.dataFileName, "%s", dataName.c_str());
  return area;
}

SharedArea PrivateCopy(const char *name, std::size_t size, FillFunction fillInitial,
                       const std::string &problem) {
  std::fprintf(stderr, "kelvo: %s; using a private copy of shared area %s\n", problem.c_str(),
               name);
  void *base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) {
    const int error = errno;
    std::fprintf(stderr, "kelvo: cannot map %zu bytes for shared area %s (%s)\n", size, name,
                 std::strerror(error));
    std::abort();
  }
  fillInitial(base);
  return SharedArea{base, size, false, -1, -1};
}

// Removes the area's file from the runtime directory. The identity check spares a file
// put there by anything else.
void RemoveAreaFile(const SharedArea &area) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(area.dataFd, &opened) == 0 &&
      ::fstatat(area.directoryFd, area.dataFileName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
    ::unlinkat(area.directoryFd, area.dataFileName, 0);
  }
}

}  // namespace

SharedArea AttachSharedArea(const char *name, std::size_t size, FillFunction fillInitial) {
  const std::string path = RuntimeDirectoryPath();
  std::string problem;
  const Directory directory{detail::OpenRuntimeDirectory(path, problem), path};
  if (directory.fd < 0) {
    return PrivateCopy(name, size, fillInitial, "runtime directory " + path + " " + problem);
  }
  if (std::optional<SharedArea> area = AttachFile(directory, name, size, fillInitial, problem)) {
    return *area;
  }
  ::close(directory.fd);
  return PrivateCopy(name, size, fillInitial, problem);
}

// The writers' lock is an open-file-description lock on the byte just past the data, so it
// belongs to this process's description of the area file, is independent of the holders'
// flocks, and goes with the process. A forked child shares its parent's descriptions until
// it opens its own: a lock taken through a shared one is the parent's lock too, so both
// could write at once, the lock would outlive the child, and the parent's flocks would
// look like the child's own.
namespace {

// The path /proc/self/fd/<fd>, built by hand: no stdio in a forked child.
struct DescriptorPath {
  char text[32] = "/proc/self/fd/";

  explicit DescriptorPath(int fd) {
    char digits[12];
    int count = 0;
    for (unsigned rest = static_cast<unsigned>(fd); count == 0 || rest != 0; rest /= 10)
      digits[count++] = static_cast<char>('0' + rest % 10);
    char *end = text + std::strlen(text);
    while (count > 0) *end++ = digits[--count];
    *end = '\0';
  }
};

// Gives fd a description of this process's own of the same file (opening /proc/self/fd/N
// opens the file anew), with a shared flock taken on it first when `shareLock`.
bool ReopenOwn(int fd, bool shareLock) {
  const int own = ::open(DescriptorPath(fd).text, O_RDWR | O_CLOEXEC);
  if (own < 0) return false;
  const bool placed = (!shareLock || LockWithinLongestWait(own, LOCK_SH)) && ::dup2(own, fd) >= 0;
  ::close(own);
  // dup2 clears close-on-exec on the copy; the area's descriptors keep it.
  if (placed) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return placed;
}

// Makes the area's files reached through descriptions of this process's own, unless they
// are already: the data file with a shared flock that counts this process as a holder,
// as the inherited one did, and the lock file for the attachers' turns. One thread claims
// the opening (descriptionOwner -self) and the others wait for it: no lock, as a process
// forked meanwhile finds a claim of its parent's and makes its own. Only system calls that
// are safe in a forked child.
bool OwnDescription(SharedArea &area) {
  const pid_t self = ::getpid();
  std::atomic_ref<pid_t> owner(area.descriptionOwner);
  pid_t seen = owner.load(std::memory_order_acquire);
  for (;;) {
    if (seen == self) return true;
    if (seen == -self) {  // another thread of ours opens them
      const timespec pause{0, kRetryPauseUs * 1000L};
      ::nanosleep(&pause, nullptr);
      seen = owner.load(std::memory_order_acquire);
    } else if (owner.compare_exchange_weak(seen, -self, std::memory_order_acquire)) {
      break;
    }
  }
  const bool owned = ReopenOwn(area.dataFd, true) && ReopenOwn(area.lockFd, false);
  // Unowned again after a failure: the next caller tries in its turn.
  owner.store(owned ? self : seen, std::memory_order_release);
  return owned;
}

bool WriterLock(const SharedArea &area, short type, bool wait) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(area.size);
  range.l_len = 1;
  const auto attempt = [&] {
    return RetryOnSignal([&] { return ::fcntl(area.dataFd, F_OFD_SETLK, &range); });
  };
  return wait ? WithinLongestWait(attempt) : attempt() == 0;
}

}  // namespace

bool OtherHoldersOfSharedArea(SharedArea &area) {
  if (!area.shared) return false;
  // Through a description shared with a parent, the parent's flock would look like ours.
  if (!OwnDescription(area)) return true;
  // In our turn, so that no attacher finds the area without holders while our shared
  // flock is briefly turned into an exclusive one and back.
  if (!LockWithinLongestWait(area.lockFd, LOCK_EX)) return true;
  const bool alone = Lock(area.dataFd, LOCK_EX | LOCK_NB) == 0;
  Lock(area.dataFd, LOCK_SH);
  Lock(area.lockFd, LOCK_UN);
  return !alone;
}

bool LockSharedAreaForWriting(SharedArea &area, bool wait) {
  return !area.shared || (OwnDescription(area) && WriterLock(area, F_WRLCK, wait));
}

void UnlockSharedAreaForWriting(const SharedArea &area) {
  if (area.shared) WriterLock(area, F_UNLCK, false);
}

void OwnSharedAreaDescriptionInChild(SharedArea &area) {
  if (area.shared) OwnDescription(area);
}

void DetachSharedArea(SharedArea &area) {
  if (area.base == nullptr) return;
  ::munmap(area.base, area.size);
  if (area.shared) {
    // Finding no other holder during our turn means nobody can join before the file is
    // gone. Without a turn the file stays; the next attacher starts it afresh anyway.
    // Through descriptions shared with a parent, the parent's flocks would look like ours.
    const bool ourTurn = OwnDescription(area) && LockWithinLongestWait(area.lockFd, LOCK_EX);
    if (ourTurn && Lock(area.dataFd, LOCK_EX | LOCK_NB) == 0) RemoveAreaFile(area);
    ::close(area.dataFd);
    ::close(area.lockFd);  // also ends our turn
    ::close(area.directoryFd);
  }
  area = SharedArea{};
}

}  // namespace kv::platform
