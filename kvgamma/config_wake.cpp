#include "kvgamma/config_wake.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace kv::kvgamma {
namespace {

// Interrupts the thread's wait in the filter, which then returns early; installed without
// SA_RESTART so that the wait is not simply taken up again.
constexpr int kStopSignal = SIGUSR2;

void Interrupted(int) {}

}  // namespace

bool ConfigWake::Start(PFN_KVWAITCONFIG waitConfig) {
  struct sigaction action {};
  action.sa_handler = &Interrupted;
  sigemptyset(&action.sa_mask);
  fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd_ < 0 || ::sigaction(kStopSignal, &action, nullptr) != 0) return false;
  waitConfig_ = waitConfig;
  // The generation now, before Start returns: a change after it always wakes.
  seen_ = waitConfig(0, 0);
  started_ = ::pthread_create(&thread_, nullptr, &ConfigWake::Wait, this) == 0;
  return started_;
}

void *ConfigWake::Wait(void *self) {
  auto &wake = *static_cast<ConfigWake *>(self);
  while (!wake.stopping_.load()) {
    const ULONG now = wake.waitConfig_(wake.seen_, -1);
    if (now == wake.seen_) continue;
    wake.seen_ = now;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake.fd_, &one, sizeof one);
  }
  wake.stopped_.store(true);
  return nullptr;
}

void ConfigWake::Drain() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = ::read(fd_, &count, sizeof count);
}

ConfigWake::~ConfigWake() {
  if (started_) {
    stopping_.store(true);
    // A signal that comes just before the thread goes into its wait is lost; the next
    // one finds it waiting.
    while (!stopped_.load()) {
      ::pthread_kill(thread_, kStopSignal);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::pthread_join(thread_, nullptr);
  }
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace kv::kvgamma
