// Loading a library by module name and binding its exports by ordinal, with the
// return codes of the original platform's loader.
//
// A name containing '/' is a path. Otherwise "<name>.so" is looked for, letter case of
// the file name ignored, in the directories of KELVO_LIBPATH (colon-separated), then
// beside the running program, then in ../lib/kelvo relative to it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::platform {

inline constexpr std::uint32_t kLoadOk = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorInvalidOrdinal = 182;
inline constexpr std::uint32_t kErrorBadExeFormat = 193;

struct Module;

// On failure returns the code and writes the failing name (not found) or the loader's
// message (not loadable) into failName, NUL-terminated and cut to failNameSize bytes;
// *module is then null. Nothing is written when failNameSize is 0.
std::uint32_t LoadModule(char *failName, std::size_t failNameSize, const char *moduleName,
                         Module **module);

// Looks the ordinal up in the module's export table (module_exports.h).
std::uint32_t QueryProcAddr(Module *module, std::uint32_t ordinal, void **address);

// Unloads the module; programs normally keep their modules until they end.
void FreeModule(Module *module);

}  // namespace kv::platform
