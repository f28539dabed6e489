// A system-wide named lock that marks a process for its whole life: the first creator
// holds it, a second creator fails at once, and it dies with its holder, also when the
// holder is killed. A lock file in the runtime directory ("<name>.lock"), held with flock.
#pragma once

#include <cstdint>
#include <string>

namespace kv::platform {

// The original platform's code for a name that another process holds.
inline constexpr std::uint32_t kErrorDuplicateName = 285;

class NamedLock {
 public:
  NamedLock() = default;
  ~NamedLock();  // lets go of the lock
  NamedLock(const NamedLock &) = delete;
  NamedLock &operator=(const NamedLock &) = delete;

  // 0 once held; kErrorDuplicateName when another process holds it; otherwise the
  // system's error code, with the reason in problem().
  std::uint32_t Create(const std::string &name);

  // Holds the name again when its lock file was removed or replaced (the runtime
  // directory deleted under the running holder): false when another process holds the
  // name now, so the caller should give way. True while the lock stands as it was.
  bool Reassert();

  bool held() const { return fd_ >= 0; }
  const std::string &problem() const { return problem_; }

 private:
  int fd_ = -1;
  std::string name_;
  std::string problem_;
};

}  // namespace kv::platform
