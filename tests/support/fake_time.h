// libfaketime itself rather than the faketime program, which would stand between the test
// and the program under test and take its signals: set LD_PRELOAD to it and FAKETIME to
// "@YYYY-MM-DD hh:mm:ss", with " x60" for a clock that runs sixty times as fast (poll's and
// the timers' waits shrink alike).
#pragma once

#include <filesystem>
#include <string>

namespace kv::test {

// Its path; empty when faketime is not installed.
inline std::string FakeTimeLibrary() {
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator("/usr/lib", error)) {
    const std::filesystem::path library = entry.path() / "faketime/libfaketime.so.1";
    if (std::filesystem::exists(library, error)) return library.string();
  }
  return {};
}

}  // namespace kv::test
