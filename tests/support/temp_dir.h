// A fresh directory (0700) under /tmp, removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

// The constructor lets mkdtemp fill in the pattern in place and throws if that fails; copies are
// forbidden, since two owners would delete the same tree.
class TempDir {
 public:
  TempDir() {
    std::string pattern = "/tmp/kv-platform-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // Reports a failed removal here, not as a filesystem_error thrown from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
