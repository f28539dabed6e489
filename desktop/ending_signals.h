// The signals that end a resident program, taken as a file descriptor that poll() can wait
// on (a signalfd): they are blocked while the object lives, so one that arrives at any
// moment is kept until the program reads it and ends in order, putting things back.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace kv::desktop {

class EndingSignals {
 public:
  explicit EndingSignals(std::initializer_list<int> endingSignals);
  // Takes the signals that arrived, closes the descriptor and unblocks the signals.
  ~EndingSignals();
  EndingSignals(const EndingSignals &) = delete;
  EndingSignals &operator=(const EndingSignals &) = delete;

  // Readable once one of the signals has arrived; -1 when they could not be taken.
  int fd() const { return fd_; }
  // Takes the arrived signal, which would otherwise strike once unblocked again.
  void Consume() const;

 private:
  sigset_t set_{}, previous_{};
  int fd_ = -1;
};

}  // namespace kv::desktop
