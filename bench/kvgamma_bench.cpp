// kvgamma as it runs for a user, on an Xvfb server of the benchmark's own, following the
// filter's configuration:
//   ChangeToRamp   from a KVSetConfig call (what kvctl and the panel make) to the CRTC's
//                  ramp read back warmed as the call said; p50 and p99 over all changes
//   IdleWakeUps    how often kvgamma wakes while nothing changes, per minute: the runs of
//                  50 ms spans in which the kernel counted context switches of its threads,
//                  and the voluntary switches themselves (a rescan's wake-up sleeps once
//                  more, while the X server answers its requests, all sent together)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "client/filter_binding.h"
#include "common/client_exports.h"
#include "tests/support/child_process.h"
#include "tests/support/gamma_probe.h"
#include "tests/support/xvfb_server.h"
#include "kvgamma/ramp_warming.h"

namespace {

using namespace std::chrono_literals;
using kv::desktop::GammaRamp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kGammaSize = 256;

// The server, the probe that sets the ramps first (Xvfb forgets them once their first
// setter has gone), the filter loaded in this process and kvgamma following it. The
// runtime directory lies in memory, as a session's XDG_RUNTIME_DIR does.
class Setting {
 public:
  Setting() {
    char pattern[] = "/dev/shm/kvgamma-bench-XXXXXX";
    runtimeDir_ = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    ::setenv("KELVO_RUNTIME_DIR", (runtimeDir_ + "/run").c_str(), 1);
    server_ = std::make_unique<kv::test::XvfbServer>();
    probe_ = kv::test::GammaProbe::Open(server_->display());
    crtc_ = probe_->Crtcs().front();
    probe_->Write(crtc_, kv::kvgamma::IdentityRamp(kGammaSize));
    setConfig_ = kv::client::BindFilterModule(KV_FILTER_LIBRARY_PATH).setConfig.function;
    setConfig_(0, 100, 85, 65);
    kvgamma_ = std::make_unique<kv::test::ChildProcess>(
        std::vector<std::string>{KV_KVGAMMA_PATH},
        kv::test::EnvironmentWith(
            {{"DISPLAY", server_->display().c_str()}, {"KELVO_LIBPATH", nullptr}}),
        kv::test::ChildErrors::kShown);
    kvgamma_->ReadLine();  // "following ..."
  }
  ~Setting() {
    kvgamma_->Stop(SIGTERM);
    if (runtimeDir_ != "/tmp") std::filesystem::remove_all(runtimeDir_);
  }

  // Switches night mode and waits until the ramp shows it.
  Clock::duration Change(ULONG r, ULONG g, ULONG b) {
    const GammaRamp expected = kv::kvgamma::WarmedRamp(kv::kvgamma::IdentityRamp(kGammaSize),
                                                       kv::kvgamma::WarmthOf(1, r, g, b));
    const Clock::time_point start = Clock::now();
    setConfig_(1, r, g, b);
    // Looked at every 100 us, leaving the two cores to kvgamma and the server.
    while (probe_->Read(crtc_) != expected && Clock::now() - start < 5s)
      std::this_thread::sleep_for(100us);
    return Clock::now() - start;
  }

  // Context switches of all of kvgamma's threads so far: all of them, and the voluntary
  // ones (the thread slept).
  struct SwitchCount {
    long all = 0, voluntary = 0;
  };
  SwitchCount Switches() const {
    SwitchCount total;
    const std::string tasks = "/proc/" + std::to_string(kvgamma_->pid()) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks)) {
      std::ifstream status(task.path() / "status");
      std::string key;
      long value = 0;
      while (status >> key)
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
          status >> value;
          total.all += value;
          if (key == "voluntary_ctxt_switches:") total.voluntary += value;
        }
    }
    return total;
  }

 private:
  std::string runtimeDir_;
  std::unique_ptr<kv::test::XvfbServer> server_;
  std::unique_ptr<kv::test::GammaProbe> probe_;
  unsigned long crtc_ = 0;
  PFN_KVSETCONFIG setConfig_ = nullptr;
  std::unique_ptr<kv::test::ChildProcess> kvgamma_;
};

void ChangeToRamp(benchmark::State &state) {
  Setting setting;
  std::vector<double> micros;
  bool warmer = false;
  for (auto _ : state) {
    warmer = !warmer;
    const Clock::duration took = warmer ? setting.Change(100, 70, 40) : setting.Change(100, 85, 65);
    const double seconds = std::chrono::duration<double>(took).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
  }
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double quantile) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(
                                                  quantile * static_cast<double>(micros.size())))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["goal_p99_us"] = 5000;
}
BENCHMARK(ChangeToRamp)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

void IdleWakeUps(benchmark::State &state) {
  Setting setting;
  std::this_thread::sleep_for(1s);  // past the start
  constexpr auto kSpan = 50ms;
  const auto seconds = static_cast<double>(state.range(0));
  long wakeUps = 0, switches = 0, voluntary = 0;
  for (auto _ : state) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(state.range(0));
    Setting::SwitchCount last = setting.Switches();
    const Setting::SwitchCount first = last;
    bool busy = false;
    while (Clock::now() < end) {
      std::this_thread::sleep_for(kSpan);
      const Setting::SwitchCount now = setting.Switches();
      if (now.all != last.all && !busy) ++wakeUps;
      busy = now.all != last.all;
      last = now;
    }
    switches = last.all - first.all;
    voluntary = last.voluntary - first.voluntary;
  }
  // One rescan every two seconds: one wake-up, in which it sleeps once more while the
  // server answers all its requests.
  state.counters["wakeups_per_min"] = static_cast<double>(wakeUps) * 60 / seconds;
  state.counters["goal_wakeups_at_most"] = 30;
  state.counters["voluntary_switches_per_min"] = static_cast<double>(voluntary) * 60 / seconds;
  state.counters["switches_per_min"] = static_cast<double>(switches) * 60 / seconds;
}
BENCHMARK(IdleWakeUps)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
