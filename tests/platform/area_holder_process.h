// Runs kv_area_holder as a child process and talks to it through pipes, so that the
// shared-area tests hold areas from several processes at once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class AreaHolderProcess {
 public:
  // Returns once the holder has attached, so holders started one after the other
  // attach in that order. `words`: the size of its area in 32-bit words.
  explicit AreaHolderProcess(std::size_t words = 4);
  ~AreaHolderProcess();  // ends the holder as Exit() does, when still running
  AreaHolderProcess(const AreaHolderProcess &) = delete;
  AreaHolderProcess &operator=(const AreaHolderProcess &) = delete;

  bool shared() const { return shared_; }
  std::uint32_t Read(std::size_t word);
  void Write(std::size_t word, std::uint32_t value);

  // Ends the holder as at the end of its input: it lets go of the area. Returns what it
  // wrote on stderr.
  std::string Exit();
  // Ends the holder with SIGKILL: it lets go of nothing itself.
  void Kill();

 private:
  std::string Ask(const std::string &command);
  std::string ReadLine();
  void CloseAll();

  pid_t pid_ = -1;
  int toHolder_ = -1;
  int fromHolder_ = -1;
  int holderErrors_ = -1;
  bool shared_ = false;
};
