/*
 * Diverts the listed signals from their usual action to a non-blocking signalfd, and on
 * destruction drains it before putting the earlier signal mask back.
 */
#include "desktop/ending_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace kv::desktop {

EndingSignals::EndingSignals(std::initializer_list<int> endingSignals) {
  sigemptyset(&set_);
  for (const int signal : endingSignals) sigaddset(&set_, signal);
  // Blocking comes first: an unblocked signal would take its ordinary action instead of waiting
  // for the descriptor.
  if (::sigprocmask(SIG_BLOCK, &set_, &previous_) == 0)
    fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
}

EndingSignals::~EndingSignals() {
  if (fd_ < 0) return;
  // Signals that arrived were answered by ending: taken here, none strikes once unblocked.
  signalfd_siginfo info{};
  while (::read(fd_, &info, sizeof info) > 0 || errno == EINTR) {
  }
  ::close(fd_);
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void EndingSignals::Consume() const {
  signalfd_siginfo info{};
  while (::read(fd_, &info, sizeof info) < 0 && errno == EINTR) {
  }
}

}  // namespace kv::desktop
