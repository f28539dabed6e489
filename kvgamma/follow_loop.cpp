#include "kvgamma/follow_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "kvgamma/kvgamma_support.h"

namespace kv::kvgamma {
namespace {

using Clock = GammaFollower::Clock;

// Outputs whose changes come back while a rescan reads the display are taken up at once,
// a few rounds at most, so that a display that keeps changing never holds the loop.
constexpr int kRescanRounds = 3;

// What the follower noted, one line each.
void SayNotes(GammaBackend &display, GammaFollower &follower) {
  const GammaFollower::Notes notes = follower.TakeNotes();
  for (const OutputId output : notes.setByAnother)
    Complain(
        "another program is setting the ramps of %s %lu on %s: each of its ramps is warmed "
        "once; run one night light at a time",
        display.outputWord(), output, display.shownName().c_str());
  if (!notes.keepProblem.empty())
    Complain(
        "cannot keep the original ramps (%s): a kvgamma that starts after this one is killed "
        "may take a calibrated display's warm ramps for originals",
        notes.keepProblem.c_str());
}

void PutBack(GammaBackend &display, GammaFollower &follower) {
  if (display.abilities().rampsOutliveProgram) follower.Restore();
  display.Release();
}

}  // namespace

bool TakeUpOutputs(GammaBackend &display, GammaFollower &follower, bool first,
                   std::size_t &outputs) {
  const bool refusalsSaid = display.ReportRefusals();
  const GammaFollower::Scan scan = follower.Rescan();
  SayNotes(display, follower);
  outputs = scan.outputs;
  for (const OutputId output : scan.withoutGamma)
    Complain("%s %lu has no gamma ramp (gamma size 0); left as it is", display.outputWord(),
             output);
  if (outputs > 0 || display.waiting() > 0) return true;
  if (!first && display.refused() == 0) return true;  // all unplugged: wait for one
  if (!refusalsSaid)
    Complain("%s has no %s with a gamma ramp", display.shownName().c_str(), display.outputWord());
  return false;
}

int FollowUntilEnded(GammaBackend &display, GammaFollower &follower, const LoopSources &sources) {
  const auto rescanEvery = display.abilities().rescanEvery;
  const bool rescans = rescanEvery > Clock::duration::zero();
  enum { kDisplay, kEnd, kConfig, kNightLight, kSources };
  pollfd fds[kSources] = {
      {display.fd(), POLLIN, 0},
      {sources.endFd, POLLIN, 0},
      {sources.configWake != nullptr ? sources.configWake->fd() : -1, POLLIN, 0},
      {-1, POLLIN, 0}};
  Clock::time_point nextRescan = Clock::now() + rescanEvery;
  for (;;) {
    int timeoutMs = -1;  // idle without rescans: only an event wakes it
    const auto until = [](Clock::time_point at) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
      return static_cast<int>(std::clamp<long>(left.count(), 0, std::numeric_limits<int>::max()));
    };
    if (follower.fading())
      timeoutMs = kFadeTickMs;
    else if (rescans)
      timeoutMs = until(nextRescan);
    // The backend's own deadline (a write to try again, a read-back): its pass is
    // TakeChanges, which every pass calls.
    if (const std::optional<Clock::time_point> due = display.nextDue())
      timeoutMs = timeoutMs < 0 ? until(*due) : std::min(timeoutMs, until(*due));
    // The night lights' bus is read after every pass: what came meanwhile is taken then.
    fds[kNightLight].fd = sources.nightLight != nullptr ? sources.nightLight->fd() : -1;
    const int ready = ::poll(fds, kSources, timeoutMs);
    if (ready < 0 && errno != EINTR) {
      Complain("poll failed: %s", std::strerror(errno));
      PutBack(display, follower);
      return kExitSystem;
    }
    if (ready > 0 && (fds[kEnd].revents & POLLIN) != 0) {
      PutBack(display, follower);
      return kExitOk;
    }
    if (ready > 0 && sources.configWake != nullptr && (fds[kConfig].revents & POLLIN) != 0)
      sources.configWake->Drain();
    // Outputs that came, went or changed; also a connection the display closed shows here.
    const bool changed = display.TakeChanges(ready > 0 && fds[kDisplay].revents != 0);
    if (display.lost()) {
      Complain("lost the connection to %s", display.shownName().c_str());
      return kExitDisplay;
    }
    if (changed || (rescans && Clock::now() >= nextRescan)) {
      for (int round = 0; round < kRescanRounds; ++round) {
        std::size_t outputs = 0;
        if (!TakeUpOutputs(display, follower, false, outputs)) {
          display.Release();
          return kExitNoGamma;
        }
        if (!display.TakeChanges(false)) break;
      }
      nextRescan = Clock::now() + rescanEvery;
    }
    if (sources.counters != nullptr)
      follower.FollowCounters(sources.counters, Clock::now());
    else
      follower.Step(Clock::now());
    SayNotes(display, follower);
    if (sources.nightLight != nullptr) sources.nightLight->Follow(follower.position() != Warmth{});
  }
}

}  // namespace kv::kvgamma
