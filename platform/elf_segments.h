// Whether a library file holds every segment its program headers map. The dynamic loader
// maps segments without checking that the file is long enough: a library cut short (a
// broken copy, a full disk during an update) would end the loading process with SIGBUS at
// the first touch of a missing page, so the loader refuses such a file before opening it.
#pragma once

#include <string>

namespace kv::platform::detail {

// True when the file is an ELF file of this process's class whose program headers, or a
// loadable segment, reach beyond its end. Anything else (no ELF file, another class, a
// file that cannot be read) is left to the dynamic loader, which refuses it with a reason.
bool IsCutShortLibrary(const std::string &path);

}  // namespace kv::platform::detail
