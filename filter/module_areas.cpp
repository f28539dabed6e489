// Gives the loaded library its state: the shared block, attached when the library is
// loaded into a process and let go when it is unloaded, and this process's own chain. The
// shared block is named after the library file, so each build under its own name keeps
// its own state.
#include <dlfcn.h>
#include <pthread.h>

#include <mutex>
#include <string>

#include "common/client_exports.h"
#include "filter/config_rebuild.h"
#include "filter/export.h"
#include "filter/shared_state.h"
#include "platform/ascii_case.h"
#include "platform/shared_area.h"

namespace {

kv::platform::SharedArea gArea;

// Zero at load; its staging pages are only mapped in once this process draws through them.
kv::ChainData gOwnChain;

void FillInitial(void *base) { kv::FillInitialSharedBlock(*static_cast<kv::SharedBlock *>(base)); }

// A writer's turn: first among this process's threads (the area lock belongs to the
// process, so it would not keep two of its threads apart), then among processes.
std::mutex gWriterInProcess;

bool TakeWriterTurn(bool wait) {
  if (wait)
    gWriterInProcess.lock();
  else if (!gWriterInProcess.try_lock())
    return false;
  if (kv::platform::LockSharedAreaForWriting(gArea, wait)) return true;
  gWriterInProcess.unlock();
  return false;
}

void GiveWriterTurn() {
  kv::platform::UnlockSharedAreaForWriting(gArea);
  gWriterInProcess.unlock();
}

// "KELVO023" for /any/dir/KELVO023.so; letter case folded, as the loader ignores it.
std::string AreaName(const void *addressInLibrary) {
  Dl_info info{};
  std::string name = "kelvo";
  if (dladdr(addressInLibrary, &info) != 0 && info.dli_fname != nullptr) {
    name = info.dli_fname;
    name = name.substr(name.find_last_of('/') + 1);
    if (name.ends_with(".so")) name.resize(name.size() - 3);
  }
  return kv::platform::AsciiLower(name);
}

// A fork waits for a writer's turn that another thread holds and keeps it until both
// sides go on: a child that inherited the turn taken would wait for a thread it does not
// have. A fork in a host process can therefore wait as long as a turn lasts: while another
// thread waits for a writer in another process, up to the longest wait for the lock
// (kLongestWaitMs, 2 s) and its rewrite after it. A fork from inside a writer's turn on the
// same thread (a signal handler that forks while its thread rewrites) waits for itself,
// for ever.
void HoldTurnAcrossFork() { gWriterInProcess.lock(); }
void LetGoOfTurnInParent() { gWriterInProcess.unlock(); }

// A child forked from this process takes its writers' turns on a file description of its
// own, so that a child killed in the middle of a rewrite leaves no turn held for ever.
void LetGoOfTurnInChild() {
  gWriterInProcess.unlock();
  kv::platform::OwnSharedAreaDescriptionInChild(gArea);
}

__attribute__((constructor)) void AttachAreasAtLoad() {
  const std::string name = AreaName(reinterpret_cast<const void *>(&AttachAreasAtLoad));
  gArea = kv::platform::AttachSharedArea(name.c_str(), sizeof(kv::SharedBlock), &FillInitial);
  ::pthread_atfork(&HoldTurnAcrossFork, &LetGoOfTurnInParent, &LetGoOfTurnInChild);
  kv::FillInitialChainData(gOwnChain);
  kv::BindFilterData(static_cast<kv::SharedBlock *>(gArea.base), &gOwnChain,
                     {&TakeWriterTurn, &GiveWriterTurn});
  // A writer that died while rewriting the configuration leaves it to whoever comes next.
  kv::FinishInterruptedRewrite();
}

__attribute__((destructor)) void DetachAreasAtUnload() {
  kv::BindFilterData(nullptr, nullptr);
  kv::platform::DetachSharedArea(gArea);
}

}  // namespace

extern "C" KV_EXPORT ULONG KVStateSharing(void) {
  if (!gArea.shared) return kv::kStatePrivate;
  return kv::platform::OtherHoldersOfSharedArea(gArea) ? kv::kStateShared : kv::kStateAlone;
}
