// Waiting for a 32-bit word of shared memory to change, and waking those who wait: a
// futex on the word's address, so waiters in other processes that map the same file are
// woken too. The word itself is read and written by the caller with atomic stores.
#pragma once

#include <cstdint>

namespace kv::platform {

// Waits while `word` still holds `seen`, for at most `timeoutMs` milliseconds (negative:
// no limit). Returns at once when the word differs already; may also return early.
void WaitWhileEqual(const std::uint32_t *word, std::uint32_t seen, int timeoutMs);

// Wakes every process and thread waiting on `word`.
void WakeAllWaiting(const std::uint32_t *word);

}  // namespace kv::platform
