#include "tests/platform/area_holder_process.h"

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

// Pipes are close-on-exec, so a holder never keeps another holder's input open (which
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

AreaHolderProcess::AreaHolderProcess(std::size_t words) {
  std::signal(SIGPIPE, SIG_IGN);  // a holder that died must fail the test, not end it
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
  std::string program = KV_AREA_HOLDER_PATH;
  std::string size = std::to_string(words);
  char *argv[] = {program.data(), size.data(), nullptr};
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  ::close(errors[1]);
  toHolder_ = input[1];
  fromHolder_ = output[0];
  holderErrors_ = errors[0];
  if (spawned != 0) {
    pid_ = -1;
    CloseAll();
    throw std::runtime_error("cannot start " + program);
  }
  const std::string greeting = ReadLine();
  EXPECT_TRUE(greeting == "attached shared" || greeting == "attached private") << greeting;
  shared_ = greeting == "attached shared";
}

AreaHolderProcess::~AreaHolderProcess() {
  if (pid_ > 0) Exit();
}

std::uint32_t AreaHolderProcess::Read(std::size_t word) {
  const std::string answer = Ask("read " + std::to_string(word));
  EXPECT_FALSE(answer.empty() || answer == "error") << "read " << word;
  return static_cast<std::uint32_t>(std::strtoul(answer.c_str(), nullptr, 10));
}

void AreaHolderProcess::Write(std::size_t word, std::uint32_t value) {
  EXPECT_EQ(Ask("write " + std::to_string(word) + " " + std::to_string(value)), "ok");
}

std::string AreaHolderProcess::Exit() {
  ::close(toHolder_);
  toHolder_ = -1;
  // The holder's stderr reaches its end when the holder ends.
  const std::string errors = ReadAll(holderErrors_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  CloseAll();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
  return errors;
}

void AreaHolderProcess::Kill() {
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  CloseAll();
}

std::string AreaHolderProcess::Ask(const std::string &command) {
  const std::string line = command + "\n";
  EXPECT_EQ(::write(toHolder_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  return ReadLine();
}

// A line from the holder without its '\n'; "" when the holder has ended.
std::string AreaHolderProcess::ReadLine() {
  std::string line;
  char c = 0;
  for (;;) {
    const ssize_t got = ::read(fromHolder_, &c, 1);
    if (got == 1 && c != '\n') {
      line += c;
    } else if (got == 1 || got == 0 || errno != EINTR) {
      return line;
    }
  }
}

void AreaHolderProcess::CloseAll() {
  for (int *fd : {&toHolder_, &fromHolder_, &holderErrors_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}
