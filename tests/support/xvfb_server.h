// A virtual X server of the test's own, on a display number that Xvfb picks free, so
// that tests running side by side never share a display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace kv::test {

class XvfbServer {
 public:
  // False when Xvfb is not installed: the caller skips its test.
  static bool Available();

  // Starts the server and waits until it accepts clients; throws when it does not start.
  XvfbServer();
  // The same with more of the server's options: another screen ("-screen", "1",
  // "320x240x24"), an extension switched off ("-extension", "RANDR").
  explicit XvfbServer(const std::vector<std::string> &moreArguments);
  ~XvfbServer();  // stops it, when still running
  XvfbServer(const XvfbServer &) = delete;
  XvfbServer &operator=(const XvfbServer &) = delete;

  const std::string &display() const { return display_; }  // ":N"
  // Ends the server now, closing every client's connection.
  void Stop();

 private:
  std::unique_ptr<ChildProcess> process_;
  std::string display_;
};

}  // namespace kv::test
