// Runs a test program as a child process that takes one command a line on stdin and
// answers each with a line on stdout, so a test can hold state in several processes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class CommandProcess {
 public:
  CommandProcess(const std::string &program, const std::vector<std::string> &arguments);
  ~CommandProcess();  // ends the process as Exit() does, when still running
  CommandProcess(const CommandProcess &) = delete;
  CommandProcess &operator=(const CommandProcess &) = delete;

  // Sends one command line and returns the answer line.
  std::string Ask(const std::string &command);
  // A line from the process without its '\n'; "" when the process has ended.
  std::string ReadLine();

  // Closes the process's input, waits for it to end and expects exit code 0. Returns
  // what it wrote on stderr.
  std::string Exit();
  // Ends the process with SIGKILL: it lets go of nothing itself.
  void Kill();

 private:
  void CloseAll();

  pid_t pid_ = -1;
  int toProcess_ = -1;
  int fromProcess_ = -1;
  int processErrors_ = -1;
};
