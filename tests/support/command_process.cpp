/*
 * Runs one program with pipes on its stdin, stdout and stderr, and blocks on its answers without a
 * time limit. Ask writes a command and takes the next line of output as its answer, so commands
 * and answers must stay in step. Exit and Kill both reap the process, close the pipes and set pid_
 * to -1, which leaves the destructor nothing to do.
 */
#include "tests/support/command_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

extern char **environ;

namespace {

// Pipes are close-on-exec, so a process never keeps another one's input open (which
// would keep that one from seeing the end of its input).
void MakePipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

std::string ReadAll(int fd) {
  std::string text;
  char chunk[512];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

}  // namespace

CommandProcess::CommandProcess(const std::string &program,
                               const std::vector<std::string> &arguments) {
  std::signal(SIGPIPE, SIG_IGN);  // a process that died must fail the test, not end it
  int input[2];
  int output[2];
  int errors[2];
  MakePipe(input);
  MakePipe(output);
  MakePipe(errors);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  // argv points into words, which must not change until posix_spawn has returned.
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // No search along PATH happens here, so program has to be a path.
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  ::close(errors[1]);
  toProcess_ = input[1];
  fromProcess_ = output[0];
  processErrors_ = errors[0];
  if (spawned != 0) {
    pid_ = -1;
    // The destructor does not run when the constructor throws, so the parent's three ends are
    // closed here.
    CloseAll();
    throw std::runtime_error("cannot start " + program);
  }
}

CommandProcess::~CommandProcess() {
  if (pid_ > 0) Exit();
}

std::string CommandProcess::Exit() {
  ::close(toProcess_);
  // Keeps CloseAll from closing the same number again, which could by then belong to another file.
  toProcess_ = -1;
  // Its stderr reaches its end when the process ends.
  const std::string errors = ReadAll(processErrors_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  CloseAll();
  // An end by signal fails the expectation as well, and the collected stderr becomes the failure
  // message.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
  return errors;
}

void CommandProcess::Kill() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  CloseAll();
}

std::string CommandProcess::Ask(const std::string &command) {
  const std::string line = command + "\n";
  EXPECT_EQ(::write(toProcess_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  return ReadLine();
}

std::string CommandProcess::ReadLine() {
  std::string line;
  char c = 0;
  for (;;) {
    // One byte at a time, so nothing beyond the '\n' is taken from the pipe and no buffer has to
    // survive between calls.
    const ssize_t got = ::read(fromProcess_, &c, 1);
    if (got == 1 && c != '\n') {
      line += c;
    } else if (got == 1 || got == 0 || errno != EINTR) {
      return line;
    }
  }
}

void CommandProcess::CloseAll() {
  for (int *fd : {&toProcess_, &fromProcess_, &processErrors_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}
