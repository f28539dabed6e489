// Shared data of a library: one copy for every process of the same user that has the
// library loaded. The first holder creates it from its initial values, the copy lives
// while any process holds it, and it is gone once the last holder has let go, also when
// a holder dies without letting go.
//
// The copy is a file mapping in the runtime directory (RuntimeDirectoryPath in
// platform/runtime_dir.h); directory 0700, files 0600. A directory or file owned by
// another user or open to others is refused with a message on stderr, and the caller
// then gets a private copy, filled the same way, instead.
#pragma once

#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <string>

namespace kv::platform {

struct SharedArea {
  void *base = nullptr;
  std::size_t size = 0;
  bool shared = false;  // false: a private copy of this process only
  int lockFd = -1;
  int dataFd = -1;
  int directoryFd = -1;  // the runtime directory, through which its files are reached
  // The process whose own descriptions of the area's files dataFd and lockFd are; a forked
  // child inherits its parent's until it opens its own. Minus that process while one of its
  // threads opens them. Read and written atomically only.
  pid_t descriptionOwner = 0;
  // A plain array: an area may be let go of after the static destructors have run.
  char dataFileName[NAME_MAX + 1] = "";
};

// Maps the area `name` of `size` bytes. fillInitial(base) runs exactly when a new copy is
// created (zero-filled before), under a lock, so no process sees a half-filled copy.
// If no mapping at all can be had, the process ends with a message: its caller cannot
// work without its data.
SharedArea AttachSharedArea(const char *name, std::size_t size, void (*fillInitial)(void *base));

// Lets go of the area; the last holder's release removes the copy.
void DetachSharedArea(SharedArea &area);

// Whether another process holds the area now (false for a private copy).
bool OtherHoldersOfSharedArea(SharedArea &area);

// Writers of an area take turns across processes: a lock that its holder lets go of, or
// loses when it dies. With `wait` false, false at once when another process holds it;
// with `wait`, false once kLongestWaitMs have passed (a holder that was stopped).
// A private copy has no other writer: always true.
bool LockSharedAreaForWriting(SharedArea &area, bool wait);
void UnlockSharedAreaForWriting(const SharedArea &area);

// No wait for another process lasts longer: attaching, detaching, asking for other holders
// and a writer's turn then go on without it (a private copy, the file left, "others hold
// it", a lone writer).
inline constexpr int kLongestWaitMs = 2000;

// In a child just forked from a holder: the area's files reached through file
// descriptions of the child's own, so that the writers' lock it takes belongs to it and
// ends with it, never shared with the parent, and its holders' flock counts it as a holder
// of its own. Only system calls that are safe in a forked child.
// Detaching, asking for other holders and a writer's turn do the same first in a process
// that still shares its parent's descriptions (a fork that ran no fork handlers, or one
// whose handler could not open the files); when they cannot, the area is left in place,
// "others hold it", and the turn is not had. There one thread opens them while any other
// that needs them waits: a second opening would put its own over them and drop the lock
// of a writer's turn taken through the first.
void OwnSharedAreaDescriptionInChild(SharedArea &area);

}  // namespace kv::platform
