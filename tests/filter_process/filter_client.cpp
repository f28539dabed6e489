// Loads the filter library by module name (argv[1], default KELVO023), as a client
// program does, and obeys one command a line on stdin, answering each on stdout:
//   set <on> <r> <g> <b>   -> KVSetConfig, "ok"
//   init [gid]             -> GHI_CMD_INIT as that gid (default 1) with a driver that does
//                             nothing; its result
//   caps <gid>             -> GHI_CMD_QUERYCAPS as that gid: its result and the class name
//                             answered, "-" for none
//   word <index>           -> counter block word
//   wait <seen> <ms>       -> KVWaitConfig: the configuration generation once it is no
//                             longer <seen> or the time (ms, -1: none) is up
//   forkswitch             -> a thread switches to 1 20 30 40; once it waits in its
//                             writer's turn for another process's lock, a child is forked
//                             that switches to 1 50 60 70: "forking" as the fork begins
//                             (before the library's fork handlers; "not waiting" before it
//                             when the thread did not wait within 5 s), then "ended" once the
//                             child has switched, or "stuck" when it did not end within 5 s
//   exit, or end of input  -> ends, unloading the library
// The first line out is "loaded" or "load failed rc=<code>".
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "client/filter_binding.h"
#include "common/client_exports.h"
#include "common/counter_words.h"
#include "common/gradd.h"

namespace {

ULONG IdleDriver(ULONG, ULONG, void *, void *) { return RC_SUCCESS; }

// Whether the thread `tid` of this process sleeps in a system call now.
bool Sleeping(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  file >> number;
  return number == SYS_nanosleep || number == SYS_clock_nanosleep;
}

// Says "forking" as a fork of ForkDuringSwitch begins. Registered after the library was
// loaded, so it runs before the library's own fork handlers.
bool gAnnounceFork = false;
void AnnounceFork() {
  constexpr char kLine[] = "forking\n";
  if (gAnnounceFork) (void)!::write(STDOUT_FILENO, kLine, sizeof kLine - 1);
}

// A thread of this process switches the configuration; once it waits in its turn (the only
// sleep of a switch: the writers' lock is tried again every few milliseconds), a child is
// forked that switches it in turn and ends. Whether the child ended within 5 s; one that
// did not is killed.
bool ForkDuringSwitch(PFN_KVSETCONFIG setConfig) {
  static const bool announcing = ::pthread_atfork(&AnnounceFork, nullptr, nullptr) == 0;
  std::atomic<pid_t> writerTid{0};
  std::atomic<bool> writerDone{false};
  std::thread writer([&] {
    writerTid = ::gettid();
    setConfig(1, 20, 30, 40);
    writerDone = true;
  });
  bool waiting = false;
  for (int waited = 0; waited < 5000 && !waiting && !writerDone; ++waited) {
    waiting = writerTid != 0 && Sleeping(writerTid);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!waiting || !announcing) std::cout << "not waiting" << std::endl;
  gAnnounceFork = true;
  const pid_t child = ::fork();
  gAnnounceFork = false;
  if (child == 0) {
    setConfig(1, 50, 60, 70);
    ::_exit(0);
  }
  bool ended = false;
  for (int waited = 0; child > 0 && waited < 5000 && !ended; ++waited) {
    ended = ::waitpid(child, nullptr, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (child > 0 && !ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  writer.join();
  return ended;
}

}  // namespace

int main(int argc, char **argv) {
  ::alarm(60);  // a client that a broken test forgets still ends
  const char *moduleName = argc > 1 ? argv[1] : kv::kFilterModuleName;
  const kv::client::FilterBinding filter = kv::client::BindFilterModule(moduleName);
  if (!filter.loaded()) {
    std::cout << "load failed rc=" << filter.loadRc << std::endl;
    return 1;
  }
  const PFNHWENTRY hwEntry = filter.hwEntry.function;
  const PFN_KVGETCOUNTERS getCounters = filter.getCounters.function;
  const PFN_KVSETCONFIG setConfig = filter.setConfig.function;
  const PFN_KVWAITCONFIG waitConfig = filter.waitConfig.function;
  std::cout << "loaded" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream command(line);
    std::string verb;
    command >> verb;
    ULONG on = 0, r = 0, g = 0, b = 0, index = 0;
    LONG timeoutMs = 0;
    if (verb == "exit") break;
    if (verb == "set" && command >> on >> r >> g >> b) {
      setConfig(on, r, g, b);
      std::cout << "ok" << std::endl;
    } else if (verb == "init") {
      ULONG gid = 1;
      command >> gid;
      GDDINITIN in{sizeof(GDDINITIN), &IdleDriver};
      GDDINITOUT out{sizeof(GDDINITOUT), 0};
      std::cout << hwEntry(gid, GHI_CMD_INIT, &in, &out) << std::endl;
    } else if (verb == "caps" && command >> index) {
      CAPSINFO caps{sizeof(CAPSINFO), nullptr, 0};
      const ULONG answer = hwEntry(index, GHI_CMD_QUERYCAPS, nullptr, &caps);
      std::cout << answer << " " << (caps.pszFunctionClassID ? caps.pszFunctionClassID : "-")
                << std::endl;
    } else if (verb == "wait" && command >> index >> timeoutMs) {
      std::cout << waitConfig(index, timeoutMs) << std::endl;
    } else if (verb == "forkswitch") {
      std::cout << (ForkDuringSwitch(setConfig) ? "ended" : "stuck") << std::endl;
    } else if (verb == "word" && command >> index && index < kv::counter::kWords) {
      std::cout << getCounters()[index] << std::endl;
    } else {
      std::cout << "error" << std::endl;
    }
  }
  return 0;
}
