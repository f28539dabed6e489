// A program started by a test, ended (SIGTERM) and reaped when the object goes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

extern char **environ;

namespace kv::host::test {

class ChildProcess {
 public:
  // env: "NAME=value" entries replacing or adding to this process's environment; a bare
  // "NAME" removes it. stdoutPath, when given, receives the program's standard output.
  ChildProcess(const std::vector<std::string> &argv, const std::vector<std::string> &env,
               const std::string &workDir = "", const std::string &stdoutPath = "") {
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
      const std::string variable = *entry;
      bool replaced = false;
      for (const std::string &change : env)
        replaced = replaced || variable.substr(0, variable.find('=')) == change.substr(0, change.find('='));
      if (!replaced) environment.push_back(variable);
    }
    for (const std::string &change : env)
      if (change.find('=') != std::string::npos) environment.push_back(change);

    std::vector<char *> args, envp;
    for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    for (const std::string &variable : environment) envp.push_back(const_cast<char *>(variable.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    if (!stdoutPath.empty())
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    Wait();
  }
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  bool started() const { return pid_ > 0; }

  // The exit code, or -1 when it ended by a signal.
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace kv::host::test
