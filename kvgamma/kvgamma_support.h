// What every part of kvgamma uses: the exit codes, its one-line complaints, the filter
// bound (as a display chain of its own while it follows), the display taken and the
// ending signals.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/client_exports.h"
#include "desktop/ending_signals.h"
#include "kvgamma/gamma_backend.h"

namespace kv::kvgamma {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFilter = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDisplay = 3;
inline constexpr int kExitNoGamma = 4;
inline constexpr int kExitSystem = 5;

// The manager selections of an X display (`_KELVO_GAMMA_S<screen>`) that its kvgamma owns,
// whichever backend it serves the display with.
inline constexpr char kKvgammaSelection[] = "_KELVO_GAMMA";
// The session bus name that marks it where the desktop is reached over the bus.
inline constexpr char kKvgammaBusName[] = "org.kelvo.KvGamma";

// One line on stderr, after "kvgamma: ".
void Complain(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The filter's counter block, the library loaded by module name for good; with
// `asChain`, after initialising the filter as this process's display chain and binding
// its wait for changes into `waitConfig`. Null after saying why not.
const ULONG *BindFilter(bool asChain, PFN_KVWAITCONFIG *waitConfig = nullptr);

// One kvgamma per display: takes it for this kvgamma. Nothing when this kvgamma goes on;
// else its exit code: 0 when another kvgamma serves the display (said on stdout, and told
// to systemd as started and done), 5 when it cannot be taken.
std::optional<int> TakeDisplayFor(GammaBackend &display);

// SIGINT, SIGTERM and SIGHUP, kept until read for as long as the result lives; null
// after saying why they cannot be taken.
std::unique_ptr<desktop::EndingSignals> TakeEndingSignals();

// For displays whose outputs are driven by CRTCs: one line for each of these output names
// that no CRTC of the display drives.
void ReportOutputsWithoutCrtc(GammaBackend &display, const std::vector<std::string> &names);

inline const char *Plural(std::size_t count) { return count == 1 ? "" : "s"; }

}  // namespace kv::kvgamma
