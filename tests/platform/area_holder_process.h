// Runs kv_area_holder as a child process, so that the shared-area tests hold areas from
// several processes at once.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/child_process.h"

class AreaHolderProcess {
 public:
  // Returns once the holder has attached, so holders started one after the other
  // attach in that order. `words`: the size of its area in 32-bit words.
  explicit AreaHolderProcess(std::size_t words = 4);
  ~AreaHolderProcess() {
    if (process_.running()) Exit();
  }

  bool shared() const { return shared_; }
  std::uint32_t Read(std::size_t word);
  void Write(std::size_t word, std::uint32_t value);

  // Ends the holder as at the end of its input: it lets go of the area. Returns what it
  // wrote on stderr.
  std::string Exit() { return kv::test::FinishExpectingSuccess(process_); }
  // Ends the holder with SIGKILL: it lets go of nothing itself.
  void Kill() { process_.Stop(SIGKILL); }

 private:
  kv::test::ChildProcess process_;
  bool shared_ = false;
};
