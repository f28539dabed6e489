#include "tests/support/xvfb_server.h"

#include <csignal>
#include <stdexcept>

namespace kv::test {

bool XvfbServer::Available() { return OnPath("Xvfb"); }

XvfbServer::XvfbServer() {
  // -displayfd: Xvfb takes the first free display number and writes it once it is ready.
  process_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                               "640x480x24"},
      EnvironmentWith({}), ChildErrors::kDiscarded);
  const std::optional<std::string> number = process_->ReadLine(std::chrono::seconds(20));
  if (!number || number->empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + *number;
}

XvfbServer::~XvfbServer() { Stop(); }

void XvfbServer::Stop() { process_->Stop(SIGTERM); }

}  // namespace kv::test
