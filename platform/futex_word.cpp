#include "platform/futex_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace kv::platform {
namespace {

// Not FUTEX_PRIVATE_FLAG: the word lies in a mapping that other processes share.
long Futex(const std::uint32_t *word, int op, std::uint32_t value, const timespec *timeout) {
  return ::syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

}  // namespace

void WaitWhileEqual(const std::uint32_t *word, std::uint32_t seen, int timeoutMs) {
  timespec timeout{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  Futex(word, FUTEX_WAIT, seen, timeoutMs < 0 ? nullptr : &timeout);
}

void WakeAllWaiting(const std::uint32_t *word) { Futex(word, FUTEX_WAKE, INT_MAX, nullptr); }

}  // namespace kv::platform
