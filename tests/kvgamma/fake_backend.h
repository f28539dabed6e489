// A display of the test's own making behind kvgamma's backend interface: outputs with a
// gamma size each (0: no ramp) and the ramps they show, and an event descriptor that the
// test makes readable when it changed the outputs.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kvgamma/gamma_backend.h"

namespace kv::test {

using kv::kvgamma::GammaBackend;
using kv::kvgamma::GammaOutput;
using kv::kvgamma::GammaRamp;
using kv::kvgamma::OutputId;

class FakeBackend : public GammaBackend {
 public:
  FakeBackend() : events_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~FakeBackend() override { ::close(events_); }
  FakeBackend(const FakeBackend &) = delete;
  FakeBackend &operator=(const FakeBackend &) = delete;

  Abilities abilities() const override { return kind; }
  std::string shownName() const override { return "the fake display"; }
  const char *outputWord() const override { return "output"; }
  std::string instanceName() const override { return "kvgamma-fake"; }
  Taken TakeDisplay(std::string &) override { return Taken::kTaken; }
  void ReportUnknownOutputs(const std::vector<std::string> &) override {}
  void Claim(const std::vector<std::string> &) override {}

  std::vector<GammaOutput> Outputs() override {
    const std::lock_guard lock(mutex);
    std::vector<GammaOutput> found;
    if (lostNow) return found;
    for (const auto &[output, size] : sizes) found.push_back({output, size, names[output]});
    return found;
  }
  std::vector<std::optional<GammaRamp>> ReadRamps(
      const std::vector<GammaOutput> &outputs) override {
    const std::lock_guard lock(mutex);
    ++readRounds;
    std::vector<std::optional<GammaRamp>> ramps;
    for (const GammaOutput &output : outputs) {
      const bool readable =
          !lostNow && sizes.contains(output.id) && sizes[output.id] == output.gammaSize;
      ramps.push_back(readable ? std::optional(shown[output.id]) : std::nullopt);
    }
    return ramps;
  }
  bool WriteRamp(OutputId output, const GammaRamp &ramp) override {
    if (beforeWrite) beforeWrite();
    const std::lock_guard lock(mutex);
    ++attempts[output];
    if (lostNow || refuseWrites || !sizes.contains(output) || sizes[output] != ramp.size())
      return false;
    shown[output] = ramp;
    ++writes;
    if (afterWrite) afterWrite();
    return true;
  }

  int fd() const override { return events_; }
  bool TakeChanges(bool readable) override {
    {
      const std::lock_guard lock(mutex);
      ++passes;
      // A deadline is served by the first pass at or after it.
      if (due && std::chrono::steady_clock::now() >= *due) {
        due.reset();
        ++deadlinesServed;
      }
    }
    std::uint64_t count = 0;
    return readable && ::read(events_, &count, sizeof count) == sizeof count;
  }
  std::optional<std::chrono::steady_clock::time_point> nextDue() const override {
    const std::lock_guard lock(mutex);
    return due;
  }
  bool ReportRefusals() override { return false; }
  std::size_t waiting() const override { return 0; }
  std::size_t refused() const override { return refusedNow; }
  bool lost() const override {
    const std::lock_guard lock(mutex);
    return lostNow;
  }
  void Release() override {
    const std::lock_guard lock(mutex);
    released = true;
  }

  void Plug(OutputId output, const GammaRamp &ramp) {
    sizes[output] = ramp.size();
    shown[output] = ramp;
  }
  // Tells a waiting loop that the outputs changed.
  void Announce() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(events_, &one, sizeof one);
  }

  // Held by every call above, and by a test that looks or changes while a loop runs.
  mutable std::mutex mutex;
  Abilities kind{.readsRamps = true, .rampsOutliveProgram = true, .rescanEvery = {}};
  std::map<OutputId, std::size_t> sizes;
  std::map<OutputId, GammaRamp> shown;
  std::map<OutputId, std::vector<std::string>> names;
  bool refuseWrites = false;
  bool lostNow = false;
  std::size_t refusedNow = 0;
  bool released = false;
  int readRounds = 0;
  int writes = 0;
  std::map<OutputId, int> attempts;
  std::optional<std::chrono::steady_clock::time_point> due;  // the backend's own deadline
  int passes = 0;                                            // calls of TakeChanges
  int deadlinesServed = 0;
  std::function<void()> beforeWrite;
  std::function<void()> afterWrite;  // called with the mutex held

 private:
  int events_;
};

}  // namespace kv::test
