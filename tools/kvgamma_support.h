// What kvgamma shares between its two kinds of display: the exit codes, its one-line
// complaints, the filter bound (as a display chain of its own while it follows) and the
// ending signals.
#pragma once

#include <cstddef>
#include <memory>

#include "common/client_exports.h"
#include "platform/ending_signals.h"

namespace kv::tools::kvgamma {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFilter = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDisplay = 3;
inline constexpr int kExitNoGamma = 4;
inline constexpr int kExitSystem = 5;

// A fade takes 25 steps a second.
inline constexpr int kFadeTickMs = 40;

// One line on stderr, after "kvgamma: ".
void Complain(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The filter's counter block, the library loaded by module name for good; with
// `asChain`, after initialising the filter as this process's display chain and binding
// its wait for changes into `waitConfig`. Null after saying why not.
const ULONG *BindFilter(bool asChain, PFN_KVWAITCONFIG *waitConfig = nullptr);

// SIGINT, SIGTERM and SIGHUP, kept until read for as long as the result lives; null
// after saying why they cannot be taken.
std::unique_ptr<platform::EndingSignals> TakeEndingSignals();

inline const char *Plural(std::size_t count) { return count == 1 ? "" : "s"; }

}  // namespace kv::tools::kvgamma
