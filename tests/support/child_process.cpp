/*
 * Starts programs with posix_spawn and talks to them through pipes. RunProgram takes a program to
 * its end and drains its stdout and stderr together, while ChildProcess keeps one alive and trades
 * lines with it. Stop and Finish both lead to Wait, which reads collected stderr to its end, reaps
 * the child and sets pid_ to -1; after that they return -1 without signalling or waiting for a
 * process.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char **environ;

namespace kv::test {
namespace {

// Pipes are close-on-exec, so no child keeps another child's pipe open.
void MakePipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// Leaves -1 behind, so a second call does nothing, and cleanup may pass descriptors that were
// never opened, such as err when stderr is not collected.
void CloseFd(int &fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The pointers borrow the strings' own storage, so texts must outlive the result and stay
// unchanged. The closing null marks the end of the array for posix_spawn.
std::vector<char *> CStrings(const std::vector<std::string> &texts) {
  std::vector<char *> pointers;
  for (const std::string &text : texts) pointers.push_back(const_cast<char *>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
            posix_spawn_file_actions_t &actions, bool searchPath) {
  std::vector<char *> args = CStrings(argv);
  std::vector<char *> vars = CStrings(env);
  pid_t pid = -1;
  const auto spawn = searchPath ? &::posix_spawnp : &::posix_spawn;
  // The spawn functions return the error number instead of setting errno, so the message is built
  // from that value.
  const int failed = spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data());
  if (failed != 0)
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
  return pid;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return text;
    }
  }
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by SIGKILL (9) gives 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::vector<std::string> EnvironmentWith(const EnvironmentChanges &changes) {
  std::vector<std::string> env;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool changed = false;
    // The '=' belongs to the prefix compared, so a change of HOME leaves an entry such as
    // HOME_DIR=/x alone.
    for (const auto &[name, value] : changes) changed = changed || text.starts_with(name + "=");
    if (!changed) env.push_back(text);
  }
  // A later change of the same variable replaces an earlier one: the C library reads
  // the first of two entries with one name, so both must never reach the child.
  for (auto change = changes.begin(); change != changes.end(); ++change) {
    const bool replacedLater =
        std::any_of(std::next(change), changes.end(),
                    [&](const auto &later) { return later.first == change->first; });
    // A null value adds nothing, and the loop above has already dropped the inherited entry, so
    // the variable is gone. A null that follows an earlier value removes it too, since that
    // earlier change counts as replaced.
    if (change->second != nullptr && !replacedLater)
      env.push_back(change->first + "=" + change->second);
  }
  return env;
}

std::string PathOf(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    // Without a colon find gives npos, which min cuts to the rest's length. For "/a:/b" the first
    // pass tries /a and drops 3 characters; the second tries /b and drops min(3, 2) = 2, which
    // ends the loop.
    const std::size_t colon = std::min(rest.find(':'), rest.size());
    const std::string candidate = std::string(rest.substr(0, colon)) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  return "";
}

bool OnPath(const std::string &program) { return !PathOf(program).empty(); }

ProgramResult RunProgram(const std::vector<std::string> &argv,
                         const std::vector<std::string> &env) {
  std::signal(SIGPIPE, SIG_IGN);
  int out[2], err[2];
  MakePipe(out);
  MakePipe(err);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The program meets the end of input at once instead of reading the test's own stdin.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  try {
    pid = Spawn(argv, env, actions, false);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    for (int *fd : {&out[0], &out[1], &err[0], &err[1]}) CloseFd(*fd);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must go before the loop: while one stays open, read never reports the
  // end of that pipe and the loop would not finish.
  CloseFd(out[1]);
  CloseFd(err[1]);

  // Both pipes are drained together, so a child that fills one never blocks on it.
  ProgramResult result{0, {}, {}};
  pollfd fds[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string *texts[] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up sets revents as well, so a closed pipe is read too, and the 0 that read returns
      // then retires it.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe stays in the array without waking
        // it again.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  result.exitCode = WaitFor(pid);
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string> &argv,
                           const std::vector<std::string> &env, ChildErrors errors) {
  std::signal(SIGPIPE, SIG_IGN);  // a child that died must fail the test, not end it
  int in[2], out[2], err[2] = {-1, -1};
  MakePipe(in);
  MakePipe(out);
  if (errors == ChildErrors::kCollected) MakePipe(err);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (errors == ChildErrors::kDiscarded)
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // For kShown neither branch applies, and the child inherits the test's stderr.
  if (errors == ChildErrors::kCollected) posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  toChild_ = in[1];
  fromChild_ = out[0];
  errorsFromChild_ = err[0];
  try {
    pid_ = Spawn(argv, env, actions, true);
  } catch (...) {
    posix_spawn_file_actions_destroy(&actions);
    // A constructor that throws gets no destructor call, so both ends of the pipes are closed
    // here, through the local variables.
    for (int *fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) CloseFd(*fd);
    throw;
  }
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's copies of the child's ends closed, ReadLine can see the end of stdout, and
  // writing to a dead child fails instead of filling the pipe.
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Stop(SIGKILL);
  CloseFd(toChild_);
  CloseFd(fromChild_);
  CloseFd(errorsFromChild_);
}

void ChildProcess::WriteLine(const std::string &line) {
  const std::string text = line + "\n";
  if (::write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("child does not take input");
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  // Fixed once, so output that arrives in pieces does not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // One read may bring several lines: after "a\nb\n" this call returns "a", and the next returns
    // "b" from pending_ without polling, even if the child has closed its stdout.
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fromChild_ < 0) return std::nullopt;
    pollfd fd{fromChild_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t got = ::read(fromChild_, chunk, sizeof chunk);
    if (got > 0) {
      pending_.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // Sets fromChild_ to -1, so the next pass returns nothing; text without a final '\n' stays
      // in pending_.
      CloseFd(fromChild_);
    }
  }
}

std::optional<std::string> ChildProcess::Ask(const std::string &line) {
  WriteLine(line);
  return ReadLine();
}

int ChildProcess::Stop(int signal) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  return Wait();
}

int ChildProcess::Finish() {
  CloseFd(toChild_);
  return Wait();
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  // Collected stderr reaches its end when the child ends.
  if (errorsFromChild_ >= 0) {
    // Read before waitpid: a child with more stderr than the pipe holds would block on it and
    // never end.
    errors_ = ReadToEnd(errorsFromChild_);
    CloseFd(errorsFromChild_);
  }
  const int code = WaitFor(pid_);
  // The system may give the number to another process once the child is reaped, so it must not be
  // signalled again.
  pid_ = -1;
  return code;
}

std::string FinishExpectingSuccess(ChildProcess &child) {
  EXPECT_EQ(child.Finish(), 0) << child.errors();
  return child.errors();
}

}  // namespace kv::test
