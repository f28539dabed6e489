// What kvgamma costs while nothing changes: one idle wake-up of its loop, which comes ten
// times a second. poll() on the X connection and the signalfd (here an eventfd and a
// signalfd that stay quiet), the four night-mode words read and their warmth compared
// with the target, and the follower's step with no fade under way.
//   IdleWakeUp           the work after poll() has returned
//   IdleWakeUpAsleep/N   the same with a real sleep of N ms in poll(), so the CPU time
//                        also holds the timer's wake-up and the switches in and out
// CPU time per hour at ten wake-ups a second: the CPU time per iteration x 36000.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>

#include "common/counter_words.h"
#include "tools/gamma_follower.h"

namespace {

using kv::tools::GammaFollower;

constexpr double kWakeUpsPerHour = 10.0 * 3600;

// A display that is never asked anything: an idle wake-up writes no ramp.
class SilentDisplay : public kv::platform::GammaRamps {
 public:
  std::vector<kv::platform::CrtcGamma> Crtcs() override { return {}; }
  bool ReadRamp(kv::platform::CrtcId, std::size_t, kv::platform::GammaRamp &) override {
    return false;
  }
  bool WriteRamp(kv::platform::CrtcId, const kv::platform::GammaRamp &) override { return false; }
};

class IdleLoop {
 public:
  IdleLoop() : follower_(display_, GammaFollower::Originals::kAsFound, {}) {
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGHUP);
    fds_[0] = {::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), POLLIN, 0};
    fds_[1] = {::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK), POLLIN, 0};
    counters_[kv::counter::kCfgEnabled] = 1;
    counters_[kv::counter::kCfgR] = 100;
    counters_[kv::counter::kCfgG] = 85;
    counters_[kv::counter::kCfgB] = 65;
    follower_.FollowCounters(counters_.data(), GammaFollower::Clock::now());
  }
  ~IdleLoop() {
    ::close(fds_[0].fd);
    ::close(fds_[1].fd);
  }

  // One pass of kvgamma's loop; true when it found something to do.
  bool WakeUp(int timeoutMs) {
    const int ready = ::poll(fds_.data(), fds_.size(), timeoutMs);
    if (ready > 0) return true;
    follower_.FollowCounters(counters_.data(), GammaFollower::Clock::now());
    return follower_.fading();
  }

 private:
  SilentDisplay display_;
  GammaFollower follower_;
  std::array<pollfd, 2> fds_{};
  std::array<ULONG, kv::counter::kWords> counters_{};
};

void Report(benchmark::State &state) {
  // CPU seconds an hour at ten wake-ups a second: the CPU time per iteration x 36000
  // (an inverted rate divides the CPU time by iterations x the value).
  state.counters["cpu_s_per_hour"] =
      benchmark::Counter(1 / kWakeUpsPerHour, benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}

void IdleWakeUp(benchmark::State &state) {
  IdleLoop loop;
  for (auto _ : state) benchmark::DoNotOptimize(loop.WakeUp(0));
  Report(state);
}
BENCHMARK(IdleWakeUp);

// The argument is the sleep in milliseconds; 100 is kvgamma's own, where each wake-up
// finds its caches and the processor colder than after 1 ms.
void IdleWakeUpAsleep(benchmark::State &state) {
  IdleLoop loop;
  for (auto _ : state) benchmark::DoNotOptimize(loop.WakeUp(static_cast<int>(state.range(0))));
  Report(state);
}
BENCHMARK(IdleWakeUpAsleep)->Arg(1);
BENCHMARK(IdleWakeUpAsleep)->Arg(100)->Iterations(50);

}  // namespace
