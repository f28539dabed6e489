/*
 * Runs Xvfb as a child process and takes the display number from the first line it prints, so a
 * constructed object already has a display that accepts clients.
 */
#include "tests/support/xvfb_server.h"

#include <csignal>
#include <stdexcept>

namespace kv::test {

bool XvfbServer::Available() { return OnPath("Xvfb"); }

XvfbServer::XvfbServer() : XvfbServer(std::vector<std::string>{}) {}

XvfbServer::XvfbServer(const std::vector<std::string> &moreArguments) {
  // -displayfd: Xvfb takes the first free display number and writes it once it is ready.
  std::vector<std::string> argv{"Xvfb", "-displayfd", "1", "-nolisten",
                                "tcp",  "-screen",    "0", "640x480x24"};
  // They follow the defaults, so a further -screen 1 joins screen 0.
  argv.insert(argv.end(), moreArguments.begin(), moreArguments.end());
  process_ = std::make_unique<ChildProcess>(argv, EnvironmentWith({}), ChildErrors::kDiscarded);
  const std::optional<std::string> number = process_->ReadLine(std::chrono::seconds(20));
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
  // Xvfb writes the bare number: 99 becomes ":99", the form that DISPLAY takes.
  display_ = ":" + *number;
}

XvfbServer::~XvfbServer() { Stop(); }

void XvfbServer::Stop() { process_->Stop(SIGTERM); }

}  // namespace kv::test
