// Test main for programs that load the filter library: the library's shared state goes
// into a fresh private runtime directory, so tests running side by side never share it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string dir = "/tmp/kv-host-test-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return 1;  // mkdtemp makes it 0700
  ::setenv("KELVO_RUNTIME_DIR", dir.c_str(), 1);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return result;
}
