#include "platform/module_search.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/ascii_case.h"

namespace kv::platform::detail {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> SearchDirectories() {
  std::vector<fs::path> directories;
  if (const char *libPath = std::getenv("KELVO_LIBPATH")) {
    std::string_view rest = libPath;
    while (!rest.empty()) {
      const std::size_t colon = std::min(rest.find(':'), rest.size());
      if (colon > 0) directories.emplace_back(rest.substr(0, colon));
      rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
  }
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    directories.push_back(program.parent_path());
    directories.push_back(program.parent_path() / ".." / "lib" / "kelvo");
  }
  return directories;
}

// The entry of `directory` whose name equals `fileName` but for letter case. An exact
// match wins; among other spellings the smallest name, so the choice never depends on
// the order the directory happens to list them in.
std::string FindIgnoringCase(const fs::path &directory, const std::string &fileName) {
  const std::string wanted = AsciiLower(fileName);
  std::string best;
  std::error_code error;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (entry == fileName) return it->path().string();
    if (AsciiLower(entry) == wanted && (best.empty() || entry < best)) best = entry;
  }
  return best.empty() ? best : (directory / best).string();
}

}  // namespace

std::string FindModuleFile(const char *moduleName) {
  const std::string name = moduleName;
  if (name.find('/') != std::string::npos) {
    std::error_code error;
    return fs::exists(name, error) ? name : std::string();
  }
  for (const fs::path &directory : SearchDirectories()) {
    std::string path = FindIgnoringCase(directory, name + ".so");
    if (!path.empty()) return path;
  }
  return {};
}

}  // namespace kv::platform::detail
