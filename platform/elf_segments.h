// Whether a library file can be handed to the dynamic loader. The dynamic loader opens
// what it is given blocking (a FIFO in the library path would hang it for ever) and maps
// segments without checking that the file is long enough: a library cut short (a broken
// copy, a full disk during an update) would end the loading process with SIGBUS at the
// first touch of a missing page. The loader refuses such files before opening them.
#pragma once

#include <string>

namespace kv::platform::detail {

// Why the file must not be loaded: "not a regular file" (a FIFO, a device, a directory),
// or "file is cut short" (an ELF file of this process's class whose program headers, or
// a loadable segment, reach beyond its end); empty when it may. Anything else (no ELF
// file, another class, a file that cannot be read) is left to the dynamic loader, which
// refuses it with a reason.
std::string LibraryFileProblem(const std::string &path);

}  // namespace kv::platform::detail
