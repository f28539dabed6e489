// Programs run as child processes by the tests: to the end with their output collected,
// or kept running and talked to line by line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

// This process's environment with some variables replaced: a null value removes one, and
// the last change of a variable is the one that counts.
using EnvironmentChanges = std::vector<std::pair<std::string, const char *>>;
std::vector<std::string> EnvironmentWith(const EnvironmentChanges &changes);

// True when the program can be found along PATH.
bool OnPath(const std::string &program);
// Its path as found along PATH; empty when it is not there.
std::string PathOf(const std::string &program);

struct ProgramResult {
  int exitCode;  // 128 + signal number when a signal ended it
  std::string out, err;
};

// Runs argv[0] (a path) with these arguments and environment to its end.
ProgramResult RunProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env);

// Where a running child's stderr goes: to the test's own, nowhere, or into a text the
// test reads once the child has ended.
enum class ChildErrors { kShown, kDiscarded, kCollected };

// A running child with a pipe to its stdin and one from its stdout. argv[0] is looked up
// along PATH.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env,
               ChildErrors errors = ChildErrors::kShown);
  ~ChildProcess();  // ends a child that still runs with SIGKILL
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  void WriteLine(const std::string &line);
  // The next line of its stdout without '\n'; nothing when none comes within the time or
  // the child has closed its stdout.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Writes the line and reads the answer line.
  std::optional<std::string> Ask(const std::string &line);
  // Sends the signal and waits for the end; returns the exit code as RunProgram's.
  int Stop(int signal);
  // Closes its stdin and waits for the end.
  int Finish();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Its whole stderr once it has ended, when collected.
  const std::string &errors() const { return errors_; }

 private:
  int Wait();

  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  int errorsFromChild_ = -1;
  std::string pending_;  // read from stdout, not yet handed out as a line
  std::string errors_;
};

// Closes the child's stdin, waits for its end and expects exit code 0; returns its
// collected stderr.
std::string FinishExpectingSuccess(ChildProcess &child);

}  // namespace kv::test
