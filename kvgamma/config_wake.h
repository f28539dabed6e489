// The filter's configuration changes as a file descriptor that poll() can wait on: a
// thread of its own waits on the filter's configuration generation and makes the
// descriptor readable each time the generation moves. Nothing runs while nothing changes.
#pragma once

#include <pthread.h>

#include <atomic>

#include "common/client_exports.h"

namespace kv::kvgamma {

class ConfigWake {
 public:
  ConfigWake() = default;
  ~ConfigWake();  // stops the thread before the filter it waits in can go away
  ConfigWake(const ConfigWake &) = delete;
  ConfigWake &operator=(const ConfigWake &) = delete;

  // Starts the waiting thread; false when no descriptor or thread could be had.
  bool Start(PFN_KVWAITCONFIG waitConfig);

  // Readable after a change; -1 before Start.
  int fd() const { return fd_; }
  // Takes the changes that made it readable.
  void Drain();

 private:
  static void *Wait(void *self);

  PFN_KVWAITCONFIG waitConfig_ = nullptr;
  ULONG seen_ = 0;
  int fd_ = -1;
  pthread_t thread_{};
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> stopped_{false};
};

}  // namespace kv::kvgamma
