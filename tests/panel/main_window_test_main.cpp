// Test main for the window tests: Qt's offscreen platform (no display needed) and a
// private runtime directory for the filter's shared state.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string dir = "/tmp/kv-panel-test-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) return 1;
  ::setenv("KELVO_RUNTIME_DIR", dir.c_str(), 1);
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return result;
}
